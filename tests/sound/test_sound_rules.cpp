// SPDX-License-Identifier: GPL-3.0-or-later
// The rules that turn tempo readings into a whole beat count and pitch
// measurements into a root note, pinned over made-up numbers.

#include "sound/SoundRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds made-up numbers to the rules and checks their choices, with no audio involved. The first
// two tests cover ChooseBeatCount, which weighs a length against tempo readings and optional pulse
// strengths. The rest follow the path to a root note: frequency to pitch class, frames to a pitch
// summary, chroma to a key, and finally ChooseRootNote, which decides between pitch and key. That
// last test writes its summaries and keys by hand, so it does not depend on the steps before it.
TEST(SoundRules, WholeBeatCountAmongTheReadings)
{
    // A reading implies seconds * bpm / 60 beats. Over 4 s, 120 bpm gives 8 and 117.5 gives 7.83,
    // which still lands on 8. Over 16 s, 122.5 bpm gives 32.67, yet 32 is expected over the nearer
    // 33 because it is a multiple of 4. Over 4.3 s, 120 bpm gives 8.6, too far from both 8 and 9.
    const struct {
        const char* What;
        double Seconds;
        // Each reading is a tempo and its weight. At 5.333333 s the readings 90, 180 and 45 bpm
        // imply 8, 16 and 4 beats, so the outer two support 8 as its double and half.
        std::vector<TTempoReading> Readings;
        std::uint32_t Beats; // 0: no clear tempo
        // Each entry is a beat count followed by strengths for the onsets, for kick and bass, and
        // for the hats; negative values speak against the count. Trailing values left out keep
        // their defaults. The octave rows set 8 against 16: 87 or 174 bpm over 5.517 s, 75 or 150
        // over 6.4 s.
        std::vector<TPulseStrength> Pulses = {};
    } cases[] = {
        {"the reading itself", 4.0, {{120.0, 1.0}}, 8},
        {"a reading slightly off still lands on the count", 4.0, {{117.5, 1.0}}, 8},
        {"an octave nearer 120 bpm over the reading itself", 4.0, {{60.0, 1.0}}, 8},
        {"above the range: taken at half", 4.0, {{240.0, 1.0}}, 8},
        {"below the range: taken at double", 4.8, {{50.0, 1.0}}, 8},
        {"two readings at double and half add up for the count between",
         5.333333,
         {{90.0, 0.4}, {180.0, 0.5}, {45.0, 0.3}},
         8},
        {"a multiple of 4 over a nearer odd count", 16.0, {{122.5, 1.0}}, 32},
        {"an odd count when the reading leaves no other", 1.5, {{120.0, 1.0}}, 3},
        {"a count of 6 (two bars of 3/4) whose double is out of range", 3.0, {{120.0, 1.0}}, 6},
        {"4 bars over 3 bars a stronger reading gives", 8.0, {{90.0, 1.0}, {120.0, 0.8}}, 16},
        {"3 bars where the readings give no other", 6.0, {{120.0, 1.0}}, 12},
        {"a length 4.6% off every reading: no clear tempo", 4.3, {{120.0, 1.0}}, 0},
        {"a second at 300 bpm fits no count in range", 1.0, {{300.0, 1.0}}, 0},
        {"the octave the reading is at, when the pulses do not say otherwise", 5.517, {{87.0, 1.0}}, 8},
        {"the faster octave where the onsets repeat at its beat and bar",
         5.517,
         {{87.0, 1.0}},
         16,
         {{8, 0.3}, {16, 0.9}}},
        {"the slower octave where the onsets repeat only at its own beat",
         6.4,
         {{75.0, 1.0}},
         8,
         {{8, 0.8}, {16, 0.2}}},
        {"the faster octave where kick and bass repeat at its beat but not its half beat",
         5.517,
         {{87.0, 1.0}},
         16,
         {{8, 0.0, -0.05, 0.0}, {16, 0.0, 0.6, 0.0}}},
        {"the slower octave where the hats play its half beats but not its quarters",
         6.4,
         {{150.0, 1.0}},
         8,
         {{8, 0.0, 0.0, 1.0}, {16, 0.0, 0.0, -0.9}}},
        {"a band that speaks against a count takes nothing from it", 4.0, {{120.0, 1.0}}, 8, {{8, 0.0, -1.0, -1.0}}},
        {"a reading outweighs a pulse alone at another count", 8.0, {{120.0, 1.0}}, 16, {{20, 0.8}}},
        {"a reading only a weak ratio fits: no clear tempo", 4.0, {{40.0, 1.0}}, 0},
        {"... however strongly the onsets repeat at a count", 4.0, {{40.0, 1.0}}, 0, {{8, 0.9}}},
        {"no readings", 4.0, {}, 0},
        {"pulses alone: no clear tempo", 4.0, {}, 0, {{8, 1.0, 1.0, 1.0}}},
        {"readings without weight", 4.0, {{120.0, 0.0}}, 0},
        {"no length", 0.0, {{120.0, 1.0}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TBeatChoice choice = ChooseBeatCount(c.Seconds, c.Readings, c.Pulses);
        // Rows without a clear tempo end here, as the checks below dereference the count.
        if (c.Beats == 0) {
            EXPECT_FALSE(choice.Beats);
            continue;
        }
        ASSERT_TRUE(choice.Beats);
        EXPECT_EQ(*choice.Beats, c.Beats);
        // The tempo is worked back from the whole count, not taken from the reading: 117.5 bpm
        // over 4 s must come out as 120.
        EXPECT_NEAR(choice.Bpm, 60.0 * c.Beats / c.Seconds, 1e-9);
        EXPECT_GT(choice.Sureness, 0.0);
        EXPECT_LE(choice.Sureness, 1.0);
    }
}

TEST(SoundRules, ReadingsThatAgreeAreSurerThanReadingsThatDoNot)
{
    // Over 4 s, 120 and 120.5 bpm both point to 8 beats, while 90 bpm in the second set points to
    // 6. Both sets must still choose 8, so that just the sureness differs.
    const std::vector<TTempoReading> agree = {{120.0, 1.0}, {120.5, 1.0}};
    const std::vector<TTempoReading> split = {{120.0, 1.0}, {90.0, 0.9}};
    const TBeatChoice a = ChooseBeatCount(4.0, agree);
    const TBeatChoice b = ChooseBeatCount(4.0, split);
    ASSERT_TRUE(a.Beats && b.Beats);
    EXPECT_EQ(*a.Beats, 8u);
    EXPECT_EQ(*b.Beats, 8u);
    EXPECT_GT(a.Sureness, b.Sureness);
}

TEST(SoundRules, PitchClasses)
{
    // 440 Hz is MIDI note 69, and 69 mod 12 is 9, an A. 255 and 269 Hz lie at about 59.56 and
    // 60.48, almost half a semitone either side of middle C, so both must round to 60; cutting off
    // the fraction would turn the first into a B.
    const struct {
        double Hz;
        int Class;
    } cases[] = {{440.0, 9}, {261.63, 0}, {55.0, 9}, {98.0, 7}, {466.16, 10}, {255.0, 0}, {269.0, 0}, {30.87, 11}};
    for (const auto& c : cases)
        EXPECT_EQ(PitchClassOfMidi(MidiOfFrequency(c.Hz)), c.Class) << c.Hz;
}

TEST(SoundRules, PitchTrackSummary)
{
    // Each frame holds whether it sounds, its MIDI pitch and the confidence in it. 43.1 rounds to
    // 43, and 43 and 55 both leave 7 when divided by 12, so octaves pool into one class.
    std::vector<TPitchFrame> frames;
    for (int i = 0; i < 6; ++i)
        frames.push_back({true, 43.1, 0.95}); // G2
    frames.push_back({true, 55.0, 0.9});      // G3: the same class
    frames.push_back({true, 50.0, 0.9});      // D3
    frames.push_back({true, 60.0, 0.3});      // not confident
    frames.push_back({true, 0.0, 0.0});       // no pitch
    frames.push_back({false, 64.0, 1.0});     // silent: not counted at all
    const TPitchSummary summary = SummarizePitch(frames);
    ASSERT_TRUE(summary.Class);
    EXPECT_EQ(*summary.Class, 7);
    // Ten frames sound, and eight of them have a confident pitch; the silent one is in neither
    // number.
    EXPECT_DOUBLE_EQ(summary.VoicedShare, 8.0 / 10.0);
    // Seven of the eight voiced frames are G; the D is the eighth.
    EXPECT_DOUBLE_EQ(summary.ClassShare, 7.0 / 8.0);
    // A pitch of 0 with no confidence must give no class; taken as a MIDI note it would pass for a
    // C.
    EXPECT_FALSE(SummarizePitch(std::vector<TPitchFrame>{{true, 0.0, 0.0}}).Class);
}

TEST(SoundRules, KeyFromChroma)
{
    const auto chord = [](std::initializer_list<int> classes) {
        std::array<double, 12> chroma{};
        for (int c : classes)
            chroma[static_cast<std::size_t>(c)] = 1.0;
        return chroma;
    };
    const struct {
        const char* What;
        // Indexed by semitones above C. The C major row holds the same seven notes as A minor, so
        // just the weights on C, E and G can decide. In the F# minor row the A at index 9, a minor
        // third above F#, is what marks it as minor.
        std::array<double, 12> Chroma;
        int Tonic;
        bool Minor;
    } cases[] = {
        {"C major scale, tonic and fifth weighted", {3, 0, 1, 0, 2, 1, 0, 2.5, 0, 1, 0, 0.5}, 0, false},
        {"A minor triad", chord({9, 0, 4}), 9, true},
        {"G major triad", chord({7, 11, 2}), 7, false},
        {"F# minor: i, iv and v", {0, 1, 0, 0, 0, 1, 3, 0, 0, 2, 0, 1}, 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TKeyChoice key = KeyFromChroma(c.Chroma);
        EXPECT_EQ(key.Tonic, c.Tonic);
        EXPECT_EQ(key.Minor, c.Minor);
        EXPECT_GT(key.Match, KeyMatchMin);
        EXPECT_GT(key.Margin, 0.0);
    }
    EXPECT_EQ(KeyFromChroma({}).Match, 0.0); // flat: no key fits

    // I and V alike (C E G and G B D): the opening's bass names the tonic; a
    // bass on a note whose key the chroma does not fit changes nothing.
    const std::array<double, 12> iAndV = {1, 0, 1, 0, 1, 0, 0, 2, 0, 0, 0, 1};
    const auto bassOn = [](int pitchClass) {
        std::array<double, 12> bass{};
        bass[static_cast<std::size_t>(pitchClass)] = 1.0;
        return bass;
    };
    // The tonic chosen without a bass is recorded, not pinned to a value, because the last check
    // asks merely that a bass on F#, absent from this chroma, leaves it unchanged.
    const int plain = KeyFromChroma(iAndV).Tonic;
    // The same chroma must give C or G according to the bass alone.
    EXPECT_EQ(KeyFromChroma(iAndV, bassOn(0)).Tonic, 0);
    EXPECT_EQ(KeyFromChroma(iAndV, bassOn(7)).Tonic, 7);
    EXPECT_EQ(KeyFromChroma(iAndV, bassOn(6)).Tonic, plain);
}

TEST(SoundRules, RootNoteFromPitchOrKey)
{
    // The two keys share tonic and mode and differ in their last two numbers, so a row using the
    // weak one shows what happens when the key cannot stand in for the pitch.
    const TKeyChoice dMinor{2, true, 0.8, 0.15};
    const TKeyChoice weak{2, true, 0.3, 0.05};
    // G strong, D and A# present; F (a chord's common period) absent.
    const std::array<double, 12> chroma = {0, 0, 0.8, 0, 0, 0.05, 0, 1.0, 0, 0, 0.6, 0};
    // Pitch holds the voiced share, the class and that class's share of the voiced frames. Class
    // 10 has 0.6 in the chroma against a strongest 1.0 and is kept; class 5 has 0.05 and gives way
    // to the key's tonic, 2.
    const struct {
        const char* What;
        TPitchSummary Pitch;
        TKeyChoice Key;
        double Tonalness;
        int Class; // -1: no clear pitch
        bool FromKey;
    } cases[] = {
        {"one pitch most of the time", {0.9, 7, 0.9}, dMinor, 0.8, 7, false},
        {"a pitch the chroma holds at half the strongest", {0.9, 10, 0.9}, dMinor, 0.8, 10, false},
        {"a pitch the chroma lacks: the key's tonic", {0.9, 5, 0.9}, dMinor, 0.8, 2, true},
        {"a pitch too seldom: the key's tonic", {0.9, 7, 0.4}, dMinor, 0.8, 2, true},
        {"mostly unvoiced: the key's tonic", {0.2, 7, 1.0}, dMinor, 0.8, 2, true},
        {"unvoiced and noisy (drums)", {0.2, 7, 1.0}, dMinor, 0.1, -1, false},
        {"unvoiced, fitting no key", {0.2, 7, 1.0}, weak, 0.8, -1, false},
        {"nothing voiced at all", {}, weak, 0.0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TNoteChoice note = ChooseRootNote(c.Pitch, chroma, c.Key, c.Tonalness);
        // Rows expecting no note stop here, before the optional class is dereferenced.
        if (c.Class < 0) {
            EXPECT_FALSE(note.Class);
            continue;
        }
        ASSERT_TRUE(note.Class);
        EXPECT_EQ(*note.Class, c.Class);
        // Checks which route gave the note, so a right class reached by the wrong rule still
        // fails.
        EXPECT_EQ(note.FromKey, c.FromKey);
        EXPECT_GT(note.Sureness, 0.0);
    }
}

} // namespace
