// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis end to end over sounds made here: drum loops of known length
// and tempo, a bass note, a chord and noise. Whatever the measurements'
// exact numbers, each must come out as its kind does.

#include "sound/SoundAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Synthesises mono sounds sample by sample and checks the beat count or pitch class that
// AnalyzeSound finds in them. Each test starts from Silence, which fixes the rate and length, and
// then adds kicks, noise bursts or tones on top, so sounds overlap by summing. The drum tests call
// AnalyzeSound with true, false and read Beats; the pitch test passes false, true and reads Note;
// the noise test passes true for both.
constexpr double Pi = 3.141592653589793;
constexpr std::uint32_t Rate = 22050;

TSoundData Silence(double seconds)
{
    TSoundData data;
    data.Rate = data.FileRate = Rate;
    // Rounds to whole samples: 4 beats at 95 bpm are 55705.26 samples and become 55705, which
    // moves the tempo by less than 0.001 bpm.
    data.FileFrames = static_cast<std::uint64_t>(std::llround(seconds * Rate));
    data.Channels = 1;
    data.Mono.assign(data.FileFrames, 0.0f);
    return data;
}

// Noise the same on every run.
struct TNoise {
    std::uint32_t State = 12345;
    float Next()
    {
        // Unsigned arithmetic wraps at 32 bits, which keeps the sequence well defined and the same
        // on every platform.
        State = State * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the result runs from -1 to just below 1 and
        // never rounds up to 1.
        return static_cast<float>(State >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    }
};

void AddKick(TSoundData& d, std::size_t at)
{
    // Lasts 4410 samples, a fifth of a second; a kick near the end is cut off there, not wrapped
    // round to the start.
    for (std::size_t i = 0; i < Rate / 5 && at + i < d.Mono.size(); ++i) {
        const double t = static_cast<double>(i) / Rate;
        // The phase is the integral of a falling pitch, 50 + 60 * exp(-30t) Hz, so the kick drops
        // from 110 Hz towards 50 Hz without a jump in the wave.
        d.Mono[at + i] += static_cast<float>(
            0.8 * std::exp(-t * 20.0) * std::sin(2.0 * Pi * (50.0 * t + 60.0 * (1.0 - std::exp(-t * 30.0)) / 30.0)));
    }
}

// A burst of 882 samples (40 ms) that has decayed to about 4% when it stops. The caller passes the
// noise in, so successive bursts draw on one sequence and differ from each other.
void AddHat(TSoundData& d, std::size_t at, TNoise& noise, float level)
{
    for (std::size_t i = 0; i < Rate / 25 && at + i < d.Mono.size(); ++i)
        d.Mono[at + i] += level * static_cast<float>(std::exp(-static_cast<double>(i) / Rate * 80.0)) * noise.Next();
}

void AddTone(TSoundData& d, double hz, double level, double decay)
{
    for (std::size_t i = 0; i < d.Mono.size(); ++i) {
        const double t = static_cast<double>(i) / Rate;
        double v = 0.0;
        // Four harmonics at 1, 1/2, 1/3 and 1/4 strength, so the analysis meets overtones and must
        // still settle on the fundamental.
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2.0 * Pi * hz * h * t) / h;
        d.Mono[i] += static_cast<float>(level * std::exp(-t * decay) * v);
    }
}

TEST(SoundAnalysis, DrumLoopGivesItsBeatCount)
{
    const struct {
        double Bpm;
        int Beats;
    } cases[] = {{120.0, 8}, {95.0, 4}, {140.0, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bpm);
        TSoundData loop = Silence(60.0 * c.Beats / c.Bpm);
        TNoise noise;
        const double beat = 60.0 / c.Bpm * Rate;
        for (int b = 0; b < c.Beats; ++b) {
            // Low kicks on even beats alternate with loud bursts on odd ones, with a quiet hat
            // halfway through each beat.
            if (b % 2 == 0)
                AddKick(loop, static_cast<std::size_t>(b * beat));
            else
                AddHat(loop, static_cast<std::size_t>(b * beat), noise, 0.7f); // a snare, roughly
            AddHat(loop, static_cast<std::size_t>((b + 0.5) * beat), noise, 0.2f);
        }
        const TSoundFacts facts = AnalyzeSound(loop, true, false);
        ASSERT_TRUE(facts.Beats.Beats);
        EXPECT_EQ(*facts.Beats.Beats, static_cast<std::uint32_t>(c.Beats));
        EXPECT_NEAR(facts.Beats.Bpm, c.Bpm, 0.01); // the length is whole samples
    }
}

// Grooves whose snare and kick repeat alike at two octaves: the bass on every
// beat and the hats on every half beat tell which is the beat.
TEST(SoundAnalysis, GrooveGoesByItsBassAndHats)
{
    // Both loops last 5.581 s, and their snares fall at the same moments: beat 2 at 172 bpm and
    // beat 1 at 86 bpm are both 0.698 s in. Length and snares therefore cannot tell 16 beats from
    // 8.
    const struct {
        const char* What;
        double Bpm;
        int Beats;
        std::vector<double> Kicks, Snares; // in beats into each bar of 4
    } cases[] = {
        {"half time at 172: one snare a bar, a kick off the beat", 172.0, 16, {0.0, 2.5}, {2.0}},
        {"a backbeat at 86", 86.0, 8, {0.0, 2.5}, {1.0, 3.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TSoundData loop = Silence(60.0 * c.Beats / c.Bpm);
        TNoise noise;
        const double beat = 60.0 / c.Bpm * Rate;
        const auto at = [&](double beats) { return static_cast<std::size_t>(beats * beat); };
        for (int bar = 0; bar < c.Beats / 4; ++bar) {
            for (double k : c.Kicks)
                AddKick(loop, at(bar * 4 + k));
            for (double s : c.Snares)
                AddHat(loop, at(bar * 4 + s), noise, 0.9f);
        }
        for (int b = 0; b < c.Beats; ++b) {
            AddHat(loop, at(b + 0.5), noise, 0.15f);
            // The 55 Hz bass restarts on each beat and stops after 0.6 of it, so the gap makes
            // every beat a fresh onset.
            for (std::size_t i = 0; i < at(0.6) && at(b) + i < loop.Mono.size(); ++i)
                loop.Mono[at(b) + i] +=
                    static_cast<float>(0.3 * std::sin(2.0 * Pi * 55.0 * static_cast<double>(i) / Rate));
        }
        const TSoundFacts facts = AnalyzeSound(loop, true, false);
        ASSERT_TRUE(facts.Beats.Beats);
        EXPECT_EQ(*facts.Beats.Beats, static_cast<std::uint32_t>(c.Beats));
    }
}

TEST(SoundAnalysis, PitchedSoundsGiveTheirRootNote)
{
    // Class counts semitones up from C: G is 7, D# is 3 and A is 9. The chord has to give its
    // root, not its third or fifth.
    const struct {
        const char* What;
        std::vector<double> Hz;
        int Class;
    } cases[] = {
        {"bass note G1", {49.0}, 7},
        {"one-note stab D#4", {311.13}, 3},
        {"A minor chord", {220.0, 261.63, 329.63}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TSoundData sound = Silence(1.5);
        for (double hz : c.Hz)
            AddTone(sound, hz, 0.3, 1.5);
        const TSoundFacts facts = AnalyzeSound(sound, false, true);
        // Must stop the test when no note is found, because the next line dereferences it.
        ASSERT_TRUE(facts.Note.Class);
        EXPECT_EQ(*facts.Note.Class, c.Class) << PitchClassName(*facts.Note.Class);
    }
}

TEST(SoundAnalysis, NoiseHasNoClearTempoNorPitch)
{
    TSoundData noise = Silence(3.0);
    TNoise source;
    for (float& v : noise.Mono)
        v = 0.3f * source.Next();
    const TSoundFacts facts = AnalyzeSound(noise, true, true);
    EXPECT_FALSE(facts.Note.Class);
    // Compares with the shared constant, so a change to that threshold moves this check too.
    EXPECT_LT(facts.Tonalness, TonalnessMin);
}

} // namespace
