// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding for an audition: every sample format a listed file may hold
// decoded to the same values, from small files built byte by byte, and
// files that cannot be played, with why.

#include "audition/AuditionSound.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Builds small WAV files in memory, writes them to a temporary folder and checks what
// DecodeForAudition returns for them. Put16 and Put32 write little-endian fields, Fmt and
// PutSample use them for the header and the samples, and Wave joins both into one file. ValueAt
// supplies the samples written and also the values expected back, so the comparison needs no
// tolerance. The tests cover the formats, the length limit and the failures, each in a TTempDir of
// its own.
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
    Put32(b, rate * channels * bits / 8);
    Put16(b, channels * bits / 8);
    Put16(b, bits);
    if (tag == Extensible) {
        // The 22 counts the extension bytes after this field: 2 for the bits, 4 for the channel
        // mask, 2 for subTag and 14 for the tail. Adding or dropping a field means changing it
        // too.
        Put16(b, 22);
        Put16(b, bits);
        Put32(b, channels == 4 ? 0x33 : 3); // front pair, then the back pair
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
            std::uint64_t u;
            std::memcpy(&u, &v, 8);
            Put32(b, static_cast<std::uint32_t>(u));
            Put32(b, static_cast<std::uint32_t>(u >> 32));
        }
        return;
    }
    // Integers count v in steps of 2^-(bits-1); 8-bit ones are unsigned.
    const auto i = static_cast<std::int64_t>(std::ldexp(v, static_cast<int>(bits) - 1));
    if (bits == 8) {
        b.push_back(static_cast<std::uint8_t>(128 + i));
        return;
    }
    // Low byte first. The cast to unsigned keeps the two's complement bits for the shift: -0.25 in
    // 24 bits is -2097152, stored as 00 00 E0. A value of 1.0 has no integer form here, since 16
    // bits would store 32768 as the bytes of -32768, so Values must stay below 1.
    for (unsigned k = 0; k < bits / 8; ++k)
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(i) >> (8 * k)));
}

constexpr double Values[] = {0.5, -0.25, -1.0, 0.75, 0.0};

// Frame f of channel c holds Values[(f + c) % 5], so that a swapped or
// dropped channel shows.
double ValueAt(unsigned frame, unsigned channel)
{
    return Values[(frame + channel) % std::size(Values)];
}

// The header carries tag while the samples are written as dataTag. The two differ just for
// extensible files, where the header names dataTag in its extension. The rate is fixed at 8000, on
// which the lengths in the tests depend.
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
        ASSERT_EQ(sound.Channels, c.Kept);
        ASSERT_EQ(sound.Frames(), 12u);
        EXPECT_FALSE(sound.Cut);
        // The index steps by the channels kept, not by those in the file. With four channels,
        // frame 0 is 0.5, -0.25, -1.0, 0.75 and must come back as 0.5, -0.25, so mixing the back
        // pair into the front would fail.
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
    // The file has 100 frames at 8 kHz. A limit of 50 frames cuts it, a limit of exactly its
    // length must not set Cut, and a longer limit adds nothing past the end.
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
    WriteBytes(temp.File("silent.wav"), RiffWave({Fmt(Pcm, 2, 8000, 16, Pcm), Chunk("data", {})}));
    WriteBytes(temp.File("good.wav"), Wave(Pcm, Pcm, 16, 1, 10));
    // Set before the decode starts, so the outcome does not depend on timing. The file it is used
    // with is playable, which leaves the flag as the reason to stop.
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
        const TAuditionDecode decoded = DecodeForAudition(temp.File(c.Name), AuditionSecondsMax, c.Cancel);
        EXPECT_FALSE(decoded.Ok);
        EXPECT_TRUE(decoded.Sound.Samples.empty());
        // Tests the first character, so an empty text selects the looser check that some reason is
        // given.
        if (*c.Problem) {
            EXPECT_EQ(decoded.Problem, c.Problem);
        } else {
            EXPECT_FALSE(decoded.Problem.empty());
        }
    }
}

} // namespace
