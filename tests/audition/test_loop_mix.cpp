// SPDX-License-Identifier: GPL-3.0-or-later
// What an audition plays, without a sound device: the loop's wrap, the
// click on the beats of a tempo, and the tempo a file's properties give.

#include "audition/LoopMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Drives TLoopMix as a sound output would and checks every sample that comes out, then checks the
// tempo that ClickTempo gives for a set of acid properties. Sound builds the input in memory, so
// no file or device is involved, and Rendered collects the output of repeated Render calls. The
// mix keeps its place in the sound between those calls, which is why the tests vary the piece size
// and render past the end of the sound.
std::shared_ptr<TAuditionSound> Sound(unsigned channels, std::vector<float> samples, std::uint32_t rate = 8000)
{
    auto sound = std::make_shared<TAuditionSound>();
    sound->Rate = rate;
    sound->Channels = channels;
    sound->FileChannels = channels;
    sound->Samples = std::move(samples);
    return sound;
}

// Renders frames in pieces of the given size, as a sound output asks.
std::vector<float> Rendered(TLoopMix& mix, std::size_t frames, std::size_t piece)
{
    std::vector<float> out(frames * mix.Channels());
    for (std::size_t at = 0; at < frames; at += piece) {
        // Keeps the last request inside the buffer when piece does not divide frames. A piece of
        // 1000 for 25 frames becomes one call of 25, which crosses the wrap twice within a single
        // Render.
        const std::size_t n = std::min(piece, frames - at);
        mix.Render(std::span<float>(out).subspan(at * mix.Channels(), n * mix.Channels()));
    }
    return out;
}

TEST(LoopMix, WithoutAClickTheSoundRepeatsAsItIs)
{
    // Pieces smaller, larger and not a divisor of the sound's length.
    for (const unsigned channels : {1u, 2u}) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, pieces of " << piece);
            std::vector<float> samples;
            // In stereo these are 20 different values for 10 frames, the two of a frame side by
            // side. The expected output is the same list read round and round, so the modulo below
            // counts samples and not frames.
            for (unsigned i = 0; i < 10 * channels; ++i)
                samples.push_back(static_cast<float>(i) / 40.0f - 0.25f);
            TLoopMix mix(Sound(channels, samples));
            const std::vector<float> out = Rendered(mix, 25, piece);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], samples[i % samples.size()]) << i;
            EXPECT_EQ(mix.Position(), 5u);
        }
    }
}

TEST(LoopMix, TheClickFallsOnEveryBeatFromTheStartOfEachPass)
{
    // Over silence at 8 kHz: a loop's tempo puts its last beat a beat before
    // the wrap; a wrong one drifts and starts again with the pass.
    const struct {
        // Frames is the length of one pass, and Onsets are the frames in it where a beat must
        // start. They follow from 8000 * 60 / Bpm, rounded to the nearest frame: at 144 the beats
        // are 3333.33 apart, giving 0, 3333 and 6667.
        const char* What;
        std::uint64_t Frames;
        std::optional<double> Bpm;
        std::vector<std::uint64_t> Onsets; // within a pass
    } cases[] = {
        {"4 beats in 2 s", 16000, 120.0, {0, 4000, 8000, 12000}},
        {"3 beats in 1.25 s", 10000, 3 * 60.0 / 1.25, {0, 3333, 6667}},
        {"a wrong tempo", 16000, 100.0, {0, 4800, 9600, 14400}},
        {"no click", 16000, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TLoopMix mix(Sound(2, std::vector<float>(c.Frames * 2, 0.0f)));
        mix.SetClickTempo(c.Bpm);
        const std::vector<float> out = Rendered(mix, 2 * c.Frames, 441);
        const std::size_t tick = mix.ClickFrames();
        // 3333 is the smallest distance between two beats in the cases, so a click has ended
        // before the next beat begins.
        ASSERT_LT(tick, 3333u);
        for (std::uint64_t f = 0; f < 2 * c.Frames; ++f) {
            // Onsets are counted from the start of the pass. At the wrong tempo the last beat is
            // at 14400 and the next at frame 0 of the following pass, 1600 frames later instead of
            // 4800.
            const std::uint64_t p = f % c.Frames;
            bool inClick = false;
            for (const std::uint64_t onset : c.Onsets)
                inClick = inClick || (p >= onset && p - onset < tick);
            ASSERT_EQ(out[f * 2], out[f * 2 + 1]) << f;
            if (!inClick) {
                ASSERT_EQ(out[f * 2], 0.0f) << f;
            }
        }
        for (std::size_t pass = 0; pass < 2; ++pass) {
            for (const std::uint64_t onset : c.Onsets) {
                double energy = 0.0;
                for (std::size_t i = 0; i < tick; ++i)
                    energy += std::abs(out[(pass * c.Frames + onset + i) * 2]);
                EXPECT_GT(energy, 0.5) << "pass " << pass << ", beat at " << onset;
            }
        }
        // The first beat of a pass is told apart from the others.
        if (c.Onsets.size() > 1) {
            // Compares the fourth frame of the first two clicks in the left channel. The sound is
            // silent, so a difference can come from the click alone.
            EXPECT_NE(out[(c.Onsets[0] + 3) * 2], out[(c.Onsets[1] + 3) * 2]);
        }
    }
}

TEST(LoopMix, TheMixIsClippedToFullScale)
{
    TLoopMix mix(Sound(1, {0.9f, -0.9f, 1.5f, -1.5f}));
    // A tempo is set so that the click is added to samples that are partly out of range already,
    // at 1.5 and -1.5.
    mix.SetClickTempo(120.0);
    for (const float v : Rendered(mix, 8000, 512))
        ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << v;
    // Over a full-scale sound the click is still there.
    TLoopMix over(Sound(1, std::vector<float>(8000, 0.9f)));
    over.SetClickTempo(120.0);
    const std::vector<float> out = Rendered(over, 8000, 512);
    // The flat 0.9 leaves 0.1 of room above it. The click must use that up and stop at 1.0, and
    // must pull some samples below 0.9.
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 1.0f);
    EXPECT_LT(*std::min_element(out.begin(), out.end()), 0.9f);
}

TEST(ClickTempo, TheTempoAFileGetsFromItsProperties)
{
    const auto body = [](std::uint16_t flags, std::uint32_t beats, float tempo) {
        TAcidChunkData data{};
        data.FlagsLow = flags;
        data.BeatsLow = static_cast<std::uint16_t>(beats);
        data.BeatsHigh = static_cast<std::uint16_t>(beats >> 16);
        data.Tempo = tempo;
        return data;
    };
    // The flags choose the source of the tempo. A loop takes it from beats and length, where 8
    // beats in 4 s give 120; a disk-based file takes its stored tempo. Zero beats, zero frames or
    // a one-shot must give no tempo at all.
    const struct {
        const char* What;
        TAcidChunkData Body;
        std::uint64_t Frames;
        std::optional<double> Bpm;
    } cases[] = {
        {"loop of 8 beats in 4 s", body(AcidFlagsLoop, 8, 0.0f), 4 * 44100, 120.0},
        {"loop of 7 beats in 4 s", body(AcidFlagsLoop, 7, 0.0f), 4 * 44100, 105.0},
        {"loop of 70000 beats", body(AcidFlagsLoop, 70000, 0.0f), 70000 * 22050, 120.0},
        {"loop without beats", body(AcidFlagsLoop, 0, 0.0f), 4 * 44100, std::nullopt},
        {"loop without sound", body(AcidFlagsLoop, 8, 0.0f), 0, std::nullopt},
        {"one-shot", body(AcidFlagsOneShot, 8, 120.0f), 4 * 44100, std::nullopt},
        {"disk-based at 97.5", body(AcidFlagsDiskBasedTempo, 8, 97.5f), 4 * 44100, 97.5},
        {"disk-based without tempo", body(AcidFlagsDiskBased, 8, 0.0f), 4 * 44100, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::optional<double> bpm = ClickTempo(c.Body, c.Frames, 44100);
        ASSERT_EQ(bpm.has_value(), c.Bpm.has_value());
        if (bpm) {
            EXPECT_DOUBLE_EQ(*bpm, *c.Bpm);
        }
    }
}

} // namespace
