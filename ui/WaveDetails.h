// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one WAV file carries, as the details view shows it: length and format
// from its fmt and data chunks, ACID properties from its "acid" chunk, and why
// Beatstamp would leave it unchanged. Read on a worker thread, shown later.

#include "acid/AcidChunkData.h"
#include "acid/WaveLayout.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

struct TWaveDetails {
    bool Read = false; // false until the file has been read (or read again after a run)

    std::optional<TWaveFormat> Format;

    bool HasAcid = false;
    TAcidChunkData Acid{};

    // Empty, or why a stamp would leave the file as it is ("read-only",
    // "damaged fmt chunk"...), or how the last run failed on it.
    std::string Status;
    // The same with "Keep existing ACID properties" ticked: a file that
    // carries an "acid" chunk is then left too.
    std::string StatusIfKept;
};

// One header walk through the core's reader; no audio is read.
TWaveDetails ReadWaveDetails(const std::string& path);

// Reads details for the engine's files in flight. The reader itself opens
// nothing but a regular file, so what the search calls a file is read.
struct TDetailsWorker {
    using TResult = TWaveDetails;
    TWaveDetails operator()(const std::string& path, bool) const { return ReadWaveDetails(path); }
};

// The texts of the details view's columns. Each is empty where the file
// carries nothing to show. Length and format are worded as the command line
// words them.
QString LengthText(const TWaveDetails& details); // "m:ss.mmm"
QString FormatText(const TWaveDetails& details); // "44.1 kHz 24-bit stereo"
QString ModeText(const TWaveDetails& details);   // "One Shot", "Loop", "Disk-Based"
QString BeatsText(const TWaveDetails& details);
QString RootNoteText(const TWaveDetails& details); // "C" to "B", octave added outside 60 to 71
QString TempoText(const TWaveDetails& details);    // beats per minute, as few decimals as needed

// Length in milliseconds, for sorting and for LengthText.
std::uint64_t LengthMs(const TWaveDetails& details);
