// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one WAV file carries, as the details view shows it: the row every
// window shows (windowlogic/WaveRow.h), read on a worker thread and shown
// later, with its texts as Qt strings.

#include "windowlogic/WaveRow.h"

#include <QString>

#include <cstdint>
#include <string>

using TWaveDetails = TWaveRow;

// One header walk through the core's reader; no audio is read.
inline TWaveDetails ReadWaveDetails(const std::string& path)
{
    return ReadWaveRow(path);
}

// Reads details for the engine's files in flight. The reader itself opens
// nothing but a regular file, so what the search calls a file is read.
struct TDetailsWorker {
    using TResult = TWaveDetails;
    TWaveDetails operator()(const std::string& path, bool) const { return ReadWaveDetails(path); }
};

// The texts of the details view's columns, as WaveCellText words them. Each
// is empty where the file carries nothing to show.
QString LengthText(const TWaveDetails& details); // "m:ss.mmm"
QString FormatText(const TWaveDetails& details); // "44.1 kHz 24-bit stereo"
QString ModeText(const TWaveDetails& details);   // "One Shot", "Loop", "Disk-Based"
QString BeatsText(const TWaveDetails& details);
QString RootNoteText(const TWaveDetails& details); // "C" to "B", octave added outside 60 to 71
QString TempoText(const TWaveDetails& details);    // beats per minute, as few decimals as needed

// Length in milliseconds, for sorting.
std::uint64_t LengthMs(const TWaveDetails& details);
