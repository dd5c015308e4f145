// SPDX-License-Identifier: GPL-3.0-or-later
// What an audition plays, without a sound device: every sample format a
// listed file may hold decoded to the same values, files that cannot be
// played and why, the loop's wrap, and the click on the beats of a tempo.

#include "audition/AuditionSound.h"
#include "audition/LoopMix.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Checks, without a sound device, both halves of an audition: decoding a file into a
// TAuditionSound, and looping such a sound through TLoopMix with a click on its beats. The decode
// tests build WAV files byte by byte with Put16, Put32, Fmt, PutSample and Wave, and compare the
// result with ValueAt, which also supplied the samples. The mix tests skip files: Sound makes the
// input directly and Rendered pulls the output in pieces, with the mix keeping its position
// between calls. The last test checks the tempo that ClickTempo derives from acid properties and
// the sound's length.
void Put16(TBytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(TBytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

constexpr std::uint16_t Pcm = 1, Float = 3, Extensible = 0xFFFE;

TBytes Fmt(std::uint16_t tag, unsigned channels, std::uint32_t rate, unsigned bits, std::uint16_t subTag)
{
    TBytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    // Bytes per second, then bytes per frame. 24-bit stereo at 8000 gives 48000 and 6. The
    // multiplication comes before the division by 8, and the widths used are whole bytes.
    Put32(b, rate * channels * bits / 8);
    Put16(b, channels * bits / 8);
    Put16(b, bits);
    if (tag == Extensible) {
        Put16(b, 22);
        Put16(b, bits);
        Put32(b, channels == 4 ? 0x33 : 3); // front pair, then the back pair
        // The two bytes of subTag and the 14 of the tail form one 16-byte identifier, so they must
        // stay next to each other in this order.
        Put16(b, subTag);
        const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), tail, tail + 14);
    }
    return Chunk("fmt ", b);
}

// One sample of value v, which every encoding below holds exactly.
void PutSample(TBytes& b, std::uint16_t tag, unsigned bits, double v)
{
    if (tag == Float) {
        if (bits == 32) {
            const float f = static_cast<float>(v);
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            Put32(b, u);
        } else {
            // Any float width other than 32 is written as eight bytes, the low word first, so that
            // the whole number is little-endian. memcpy takes the bits over without breaking the
            // aliasing rules.
            std::uint64_t u;
            std::memcpy(&u, &v, 8);
            Put32(b, static_cast<std::uint32_t>(u));
            Put32(b, static_cast<std::uint32_t>(u >> 32));
        }
        return;
    }
    // Integers count v in steps of 2^-(bits-1); 8-bit ones are unsigned.
    const auto i = static_cast<std::int64_t>(std::ldexp(v, static_cast<int>(bits) - 1));
    // 8-bit samples are centred on 128: 0.5 becomes 64 steps and is stored as 192, 0.0 as 128, and
    // -1.0 as 0.
    if (bits == 8) {
        b.push_back(static_cast<std::uint8_t>(128 + i));
        return;
    }
    for (unsigned k = 0; k < bits / 8; ++k)
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(i) >> (8 * k)));
}

// Each value is a multiple of 0.25 from -1 up to but not including 1, so even 8 bits hold it
// without rounding. A value that needs finer steps would break the exact comparison in the tests.
constexpr double Values[] = {0.5, -0.25, -1.0, 0.75, 0.0};

// Frame f of channel c holds Values[(f + c) % 5], so that a swapped or
// dropped channel shows.
double ValueAt(unsigned frame, unsigned channel)
{
    return Values[(frame + channel) % std::size(Values)];
}

TBytes Wave(std::uint16_t tag, std::uint16_t dataTag, unsigned bits, unsigned channels, unsigned frames)
{
    TBytes data;
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c)
            PutSample(data, dataTag, bits, ValueAt(f, c));
    return RiffWave({Fmt(tag, channels, 8000, bits, dataTag), Chunk("data", data)});
}

TEST(AuditionDecode, EverySampleFormatGivesTheSameValuesInTheFirstTwoChannels)
{
    // Tag goes into the header and DataTag tells how the samples are encoded. Channels is what the
    // file has, and Kept is how many of them the decoded sound must hold.
    const struct {
        const char* What;
        std::uint16_t Tag, DataTag;
        unsigned Bits, Channels, Kept;
    } cases[] = {
        {"8-bit mono", Pcm, Pcm, 8, 1, 1},
        {"16-bit stereo", Pcm, Pcm, 16, 2, 2},
        {"24-bit stereo", Pcm, Pcm, 24, 2, 2},
        {"32-bit mono", Pcm, Pcm, 32, 1, 1},
        {"32-bit float stereo", Float, Float, 32, 2, 2},
        {"64-bit float mono", Float, Float, 64, 1, 1},
        {"extensible 24-bit stereo", Extensible, Pcm, 24, 2, 2},
        {"extensible 16-bit four channels", Extensible, Pcm, 16, 4, 2},
        {"extensible float four channels", Extensible, Float, 32, 4, 2},
    };
    TTempDir temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string path = temp.File("sound.wav");
        WriteBytes(path, Wave(c.Tag, c.DataTag, c.Bits, c.Channels, 12));
        const TAuditionDecode decoded = DecodeForAudition(path);
        ASSERT_TRUE(decoded.Ok) << decoded.Problem;
        const TAuditionSound& sound = decoded.Sound;
        EXPECT_EQ(sound.Rate, 8000u);
        EXPECT_EQ(sound.FileChannels, c.Channels);
        // These two checks end the test on failure, because the loop below computes its indexes
        // from the channel and frame counts.
        ASSERT_EQ(sound.Channels, c.Kept);
        ASSERT_EQ(sound.Frames(), 12u);
        EXPECT_FALSE(sound.Cut);
        for (unsigned f = 0; f < 12; ++f)
            for (unsigned ch = 0; ch < c.Kept; ++ch)
                ASSERT_EQ(sound.Samples[f * c.Kept + ch], static_cast<float>(ValueAt(f, ch))) << f << ' ' << ch;
    }
}

TEST(AuditionDecode, OnlyTheStartOfALongFileIsHeld)
{
    TTempDir temp;
    const std::string path = temp.File("long.wav");
    WriteBytes(path, Wave(Pcm, Pcm, 16, 2, 100));
    // At 8 kHz, 50.0 / 8000 seconds is half of the 100 frames. The second case sits on the
    // boundary: a limit equal to the length holds the whole file and must not report a cut.
    const struct {
        double Seconds;
        std::uint64_t Frames;
        bool Cut;
    } cases[] = {{50.0 / 8000, 50, true}, {100.0 / 8000, 100, false}, {1.0, 100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Seconds);
        const TAuditionDecode decoded = DecodeForAudition(path, c.Seconds);
        ASSERT_TRUE(decoded.Ok) << decoded.Problem;
        EXPECT_EQ(decoded.Sound.Frames(), c.Frames);
        EXPECT_EQ(decoded.Sound.Cut, c.Cut);
    }
}

TEST(AuditionDecode, AFileThatCannotBePlayedSaysWhy)
{
    TTempDir temp;
    WriteBytes(temp.File("garbage.wav"), Bytes(64, 0x41));
    // A well-formed header with an empty data chunk, so the failure comes from the lack of frames
    // and not from the format.
    WriteBytes(temp.File("silent.wav"), RiffWave({Fmt(Pcm, 2, 8000, 16, Pcm), Chunk("data", {})}));
    WriteBytes(temp.File("good.wav"), Wave(Pcm, Pcm, 16, 1, 10));
    const std::atomic<bool> cancelled{true};
    const struct {
        const char* Name;
        const std::atomic<bool>* Cancel;
        const char* Problem; // empty: any text
    } cases[] = {
        {"missing.wav", nullptr, "no such file or directory"},
        {"garbage.wav", nullptr, ""},
        {"silent.wav", nullptr, "the file holds no sound"},
        {"good.wav", &cancelled, "stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The default length has to be spelled out to reach the third argument. A null pointer
        // there stands for a decode that nothing can cancel.
        const TAuditionDecode decoded = DecodeForAudition(temp.File(c.Name), AuditionSecondsMax, c.Cancel);
        EXPECT_FALSE(decoded.Ok);
        EXPECT_TRUE(decoded.Sound.Samples.empty());
        if (*c.Problem) {
            EXPECT_EQ(decoded.Problem, c.Problem);
        } else {
            EXPECT_FALSE(decoded.Problem.empty());
        }
    }
}

// Makes a sound as if decoded from a file with just these channels. The samples are interleaved,
// so their number must be a multiple of channels.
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
    // The last piece is shortened to what is left: 25 frames in pieces of 7 are asked for as 7, 7,
    // 7 and 4. Offsets and lengths are multiplied by the channels because the span counts samples,
    // not frames.
    for (std::size_t at = 0; at < frames; at += piece) {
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
            // Ten frames of values that all differ and stay within full scale, from -0.25 up in
            // steps of 1/40. A wrong frame, a swapped channel or a clipped sample therefore shows
            // in the comparison below.
            for (unsigned i = 0; i < 10 * channels; ++i)
                samples.push_back(static_cast<float>(i) / 40.0f - 0.25f);
            TLoopMix mix(Sound(channels, samples));
            const std::vector<float> out = Rendered(mix, 25, piece);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], samples[i % samples.size()]) << i;
            // 25 frames are two passes of 10 and half of a third, and the position is told within
            // the pass.
            EXPECT_EQ(mix.Position(), 5u);
        }
    }
}

TEST(LoopMix, TheClickFallsOnEveryBeatFromTheStartOfEachPass)
{
    // Over silence at 8 kHz: a loop's tempo puts its last beat a beat before
    // the wrap; a wrong one drifts and starts again with the pass.
    const struct {
        const char* What;
        std::uint64_t Frames;
        // A beat is 8000 * 60 / Bpm frames. 120 gives 4000, and 144, for three beats in 1.25 s,
        // gives 3333.33, so the third beat at 6666.67 lands on frame 6667. At 100 the beats are
        // 4800 apart and the last has just 1600 frames before the wrap.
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
        // 441 divides neither the beat nor the sound's length, so pieces start and end at odd
        // places around the clicks and the wrap. Two passes are rendered to see the click start
        // again.
        const std::vector<float> out = Rendered(mix, 2 * c.Frames, 441);
        const std::size_t tick = mix.ClickFrames();
        ASSERT_LT(tick, 3333u);
        for (std::uint64_t f = 0; f < 2 * c.Frames; ++f) {
            const std::uint64_t p = f % c.Frames;
            bool inClick = false;
            for (const std::uint64_t onset : c.Onsets)
                inClick = inClick || (p >= onset && p - onset < tick);
            // The sound is silent in both channels, so equal samples show that the click goes into
            // both alike.
            ASSERT_EQ(out[f * 2], out[f * 2 + 1]) << f;
            if (!inClick) {
                ASSERT_EQ(out[f * 2], 0.0f) << f;
            }
        }
        for (std::size_t pass = 0; pass < 2; ++pass) {
            for (const std::uint64_t onset : c.Onsets) {
                // Sums the absolute values of the left channel over one click. Together with the
                // silence check above, this shows that a click is present at each onset and
                // nothing sounds elsewhere.
                double energy = 0.0;
                for (std::size_t i = 0; i < tick; ++i)
                    energy += std::abs(out[(pass * c.Frames + onset + i) * 2]);
                EXPECT_GT(energy, 0.5) << "pass " << pass << ", beat at " << onset;
            }
        }
        // The first beat of a pass is told apart from the others.
        if (c.Onsets.size() > 1) {
            EXPECT_NE(out[(c.Onsets[0] + 3) * 2], out[(c.Onsets[1] + 3) * 2]);
        }
    }
}

TEST(LoopMix, TheMixIsClippedToFullScale)
{
    // Half of these samples are beyond full scale before any click is added. The comparison below
    // would also fail for a NaN, since it is written as two conditions that must hold.
    TLoopMix mix(Sound(1, {0.9f, -0.9f, 1.5f, -1.5f}));
    mix.SetClickTempo(120.0);
    for (const float v : Rendered(mix, 8000, 512))
        ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << v;
    // Over a full-scale sound the click is still there.
    TLoopMix over(Sound(1, std::vector<float>(8000, 0.9f)));
    over.SetClickTempo(120.0);
    const std::vector<float> out = Rendered(over, 8000, 512);
    // Without a click every sample would be 0.9. A highest value of exactly 1.0 means the click
    // pushed the sum into the limit, and a lowest one below 0.9 that it also swings down.
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 1.0f);
    EXPECT_LT(*std::min_element(out.begin(), out.end()), 0.9f);
}

TEST(ClickTempo, TheTempoAFileGetsFromItsProperties)
{
    // Splits the beat count over its two 16-bit halves: 70000 becomes 1 in the high half and 4464
    // in the low one. A reader of the low half alone would see a wrong tempo.
    const auto body = [](std::uint16_t flags, std::uint32_t beats, float tempo) {
        TAcidChunkData data{};
        data.FlagsLow = flags;
        data.BeatsLow = static_cast<std::uint16_t>(beats);
        data.BeatsHigh = static_cast<std::uint16_t>(beats >> 16);
        data.Tempo = tempo;
        return data;
    };
    // For a loop the tempo is beats * 60 / seconds: 7 beats in 4 s are 105. The disk-based case
    // also has 8 beats, which would give 120, yet its own 97.5 must win. The one-shot has both
    // beats and a tempo and still gets no click.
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
        // Ends the test when just one side has a value, so the comparison below can read both.
        ASSERT_EQ(bpm.has_value(), c.Bpm.has_value());
        if (bpm) {
            EXPECT_DOUBLE_EQ(*bpm, *c.Bpm);
        }
    }
}

} // namespace
