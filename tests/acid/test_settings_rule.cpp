// SPDX-License-Identifier: GPL-3.0-or-later
// The rule that turns the settings into the 24-byte body.

#include "acid/AcidChunkApi.h"
#include "acid/AcidSettings.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

namespace {

// Checks how a set of dialog-like settings becomes the 24-byte chunk body. Each table row pairs
// settings with the expected bytes as text; the parameterized test builds the body, encodes it and
// compares the two as hex. A separate test pins the note list and the note numbers that the loop
// rows rely on.
struct TRuleCase {
    const char* Name;
    TAcidSettings Settings;
    // Must match the output of Hex() character for character, including upper case and single
    // spaces.
    const char* Hex;
};

TAcidSettings Settings(int mode, int beats, int note, bool useTempo, int tempo)
{
    TAcidSettings s;
    s.AcidMode = mode;
    s.Beats = beats;
    s.RootNoteIndex = note;
    s.UseTempo = useTempo;
    s.Tempo = tempo;
    return s;
}

// Multi-byte fields are little-endian: flags at byte 0, root note at 4, beats at 12, tempo as a
// 32-bit float at 20. So 10000 beats reads 10 27, and tempo 140 (0x430C0000) reads 00 00 0C 43.
// Rows also set values their mode must ignore, to show these leave no trace.
const TRuleCase RuleCases[] = {
    {"OneShotIgnoresEverythingElse", Settings(1, 16, 8, true, 140),
     "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"LoopFourBeatsDontTranspose", Settings(2, 4, 0, false, 120),
     "16 00 00 00 3C 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00"},
    {"LoopC", Settings(2, 4, 1, false, 120), "16 00 00 00 3C 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00"},
    {"LoopEightBeatsA", Settings(2, 8, 10, false, 120),
     "16 00 00 00 45 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00"},
    {"LoopEightBeatsB", Settings(2, 8, 12, false, 120),
     "16 00 00 00 47 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00"},
    {"LoopNoNoteSelected", Settings(2, 4, -1, false, 120),
     "16 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00"},
    {"LoopIgnoresCheckedTempo", Settings(2, 10000, 2, true, 140),
     "16 00 00 00 3D 00 00 00 00 00 00 00 10 27 00 00 00 00 00 00 00 00 00 00"},
    {"DiskBasedWithoutTempo", Settings(3, 16, 8, false, 140),
     "1A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"DiskBasedTempo140", Settings(3, 16, 8, true, 140),
     "1E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0C 43"},
    {"DiskBasedTempo60", Settings(3, 4, 0, true, 60),
     "1E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 70 42"},
};

class SettingsRule : public ::testing::TestWithParam<TRuleCase> {};

TEST_P(SettingsRule, BuildsTheBody)
{
    TAcidRiffChunk chunk;
    chunk.Clear();
    BuildAcidChunkData(GetParam().Settings, chunk.AcidData);
    const TAcidBodyBytes body = EncodeAcidChunkData(chunk.AcidData);
    EXPECT_EQ(Hex(TBytes(body.begin(), body.end())), GetParam().Hex);
}

// Name becomes part of the test's name, so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsRule, ::testing::ValuesIn(RuleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SettingsRule, RootNoteTable)
{
    // Stops the test here on a wrong size, before the loop indexes up to 12.
    ASSERT_EQ(RootNoteItems.size(), 13u);
    EXPECT_EQ(RootNoteItems[0], "Don't Transpose");
    EXPECT_EQ(RootNoteNumber(0), 60);
    const struct {
        const char* Name;
        int Midi;
    } notes[] = {{"C", 60},  {"C#", 61}, {"D", 62},  {"D#", 63}, {"E", 64},  {"F", 65},
                 {"F#", 66}, {"G", 67},  {"G#", 68}, {"A", 69},  {"A#", 70}, {"B", 71}};
    // The notes array has no entry for index 0, hence i - 1: index 10 checks notes[9], A, 69.
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(RootNoteItems[static_cast<std::size_t>(i)], notes[i - 1].Name);
        EXPECT_EQ(RootNoteNumber(i), notes[i - 1].Midi) << notes[i - 1].Name;
    }
    // An index outside the list gives 0, not the 60 of index 0.
    EXPECT_EQ(RootNoteNumber(-1), 0);
    EXPECT_EQ(RootNoteNumber(13), 0);
}

} // namespace
