// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rule that turns the user's settings into a chunk body. Shared by the
// window and the command-line tool.

#include "acid/AcidChunkData.h"

#include <array>
#include <optional>
#include <string_view>

enum TAcidModeValue : int { AcidModeOneShot = 1, AcidModeLoop = 2, AcidModeDiskBased = 3 };

inline constexpr int BeatsMin = 1;
inline constexpr int BeatsMax = 10000;
inline constexpr int TempoMin = 60;
inline constexpr int TempoMax = 240;

// Items of the root-note box, index 0 to 12.
inline constexpr std::array<std::string_view, 13> RootNoteItems = {
    "Don't Transpose", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

struct TAcidSettings {
    int AcidMode = AcidModeOneShot;
    int Beats = 4;
    int RootNoteIndex = 0; // -1 when no item is selected
    bool UseTempo = false;
    int Tempo = 120;
};

// MIDI note number for a root-note index; 0 for no selection (-1 or out of range).
std::uint16_t RootNoteNumber(int rootNoteIndex);

// Fills a cleared body. Beats and tempo are expected within their ranges, as the
// spin boxes deliver them; anything outside is brought into range as they would.
void BuildAcidChunkData(const TAcidSettings& settings, TAcidChunkData& data);
