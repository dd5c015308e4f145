// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the details view, as any window shows it: what a listed WAV
// file carries, read on a worker from its headers, and the texts of its
// columns. The row keeps values; the texts are made when a row is drawn.

#include "acid/AcidChunkData.h"
#include "acid/AcidSettings.h"
#include "acid/FileIo.h"
#include "acid/FileValues.h"
#include "acid/WaveLayout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TWaveRow {
    bool Read = false; // false until the file has been read (or read again after a run)
    std::optional<TWaveFormat> Format;
    bool HasAcid = false;
    TAcidChunkData Acid{};
    // Empty, or why a stamp would leave the file as it is ("read-only").
    std::string Status;
    // The same with "Keep existing ACID properties" ticked.
    std::string StatusIfKept;
};

// One header walk through the core's reader; no audio is read.
TWaveRow ReadWaveRow(const std::string& path, TFileIo& io = TFileIo::System());

enum class TWaveColumn : int { Name, Folder, Length, Format, Mode, Beats, RootNote, Tempo, WillWrite, Status, Count };

// "Name", "Folder", "Length"... "Will write", "Status".
std::string_view WaveColumnTitle(TWaveColumn column);
// Numbers are right-aligned and sorted as numbers.
bool WaveColumnIsNumber(TWaveColumn column);

// What a stamp with these settings would do to the file, as the details'
// "Will write" column says it: "loop, 8 beats, F#", or "not changed: no
// tempo in the name". Empty until the row is read.
struct TWavePlan {
    TAcidSettings Settings{};
    TValueChoices Choices{};
    bool KeepExisting = false;
};
std::string WillWriteText(const TWaveRow& row, const std::string& path, const TWavePlan& plan);

// The text of a column other than Name, Folder and Will write, which need
// the path and the plan: length "m:ss.mmm", format "44.1 kHz 24-bit
// stereo", mode "One Shot", beats, root note, tempo, and the status with
// keep-existing applied. Empty where the file carries nothing to show.
std::string WaveCellText(const TWaveRow& row, TWaveColumn column, bool keepExisting);
// The value a numeric column sorts by.
double WaveSortNumber(const TWaveRow& row, TWaveColumn column);
