// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding every sample format a WAV file may hold, from small files built
// byte by byte: the values, the mix to one channel, the halved rate above
// 32 kHz, and files the decoder refuses.

#include "sound/SoundFile.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Builds small WAV files in memory, decodes them with DecodeSound and checks the samples, rates
// and messages that come back. TMemoryBytes is the source the decoder reads from; it serves a byte
// vector and can be made to fail past a chosen offset. The Put functions append little-endian
// values to a buffer, and Fmt and StereoRamp wrap such buffers in chunks. Samples start as doubles
// from -1 to 1, so the expected mix follows by arithmetic, whatever the encoding.
class TMemoryBytes : public TSoundBytes {
public:
    explicit TMemoryBytes(TBytes bytes) : Bytes(std::move(bytes)) {}
    std::uint64_t Size() const override { return Bytes.size(); }
    bool ReadAt(std::uint64_t offset, void* data, std::size_t count, std::size_t& got) override
    {
        // Refuses the whole read if its end passes the limit: with FailAt at 1000, 20 bytes from
        // offset 990 fail and got is left untouched.
        if (FailAt && offset + count > *FailAt)
            return false;
        // Reading at or past the end succeeds with zero bytes, and a read across the end is
        // shortened. The offset is tested first because the unsigned subtraction would otherwise
        // wrap.
        got = offset >= Bytes.size() ? 0 : std::min<std::size_t>(count, Bytes.size() - offset);
        if (got)
            std::memcpy(data, Bytes.data() + offset, got);
        return true;
    }
    // Empty by default, which means no read fails; a test sets it after construction.
    std::optional<std::uint64_t> FailAt;

private:
    TBytes Bytes;
};

void Put16(TBytes& b, unsigned v)
{
    // Low byte first, as WAV requires; the cast drops the higher bits.
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(TBytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

constexpr std::uint16_t Pcm = 1, Float = 3, Extensible = 0xFFFE;

TBytes Fmt(std::uint16_t tag, unsigned channels, std::uint32_t rate, unsigned bits, std::uint16_t subTag = 0)
{
    TBytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    // Bytes per second, then bytes per frame: two 24-bit channels at 8000 Hz give 48000 and 6.
    Put32(b, rate * channels * bits / 8);
    Put16(b, channels * bits / 8);
    Put16(b, bits);
    if (tag == Extensible) {
        // Size of the extension that follows: 2 + 4 + 2 + 14 bytes. It must change with the fields
        // below.
        Put16(b, 22);
        Put16(b, bits);                  // valid bits
        Put32(b, channels == 2 ? 3 : 4); // speaker mask
        Put16(b, subTag);                // the sub-format GUID: tag, then KSDATAFORMAT's tail
        const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), tail, tail + 14);
    }
    return Chunk("fmt ", b);
}

// One sample of value v (-1 to 1) in the given encoding.
void PutSample(TBytes& b, std::uint16_t tag, unsigned bits, double v)
{
    if (tag == Float) {
        if (bits == 32) {
            const float f = static_cast<float>(v);
            std::uint32_t u;
            // Copies the bit pattern; a conversion to an integer would lose the fraction.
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
    if (bits == 8) {
        // 8-bit WAV samples are unsigned around 128, so -1, 0 and 1 become 1, 128 and 255.
        b.push_back(static_cast<std::uint8_t>(std::lround(128.0 + v * 127.0)));
        return;
    }
    // Largest positive code, 32767 for 16 bits. Scaling both signs by it keeps them symmetric, so
    // -1 is written as -32767.
    const double full = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1.0;
    const auto i = static_cast<std::int64_t>(std::llround(v * full));
    // The cast to unsigned gives the two's complement bits, so a negative sample keeps its sign in
    // the top byte written: -1 in 24 bits is three bytes of 0xFF.
    for (unsigned k = 0; k < bits / 8; ++k)
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(i) >> (8 * k)));
}

// A left channel at +v and a right one at -v/2 per frame: the mix is v/4.
TBytes StereoRamp(std::uint16_t tag, std::uint16_t dataTag, unsigned bits, std::uint32_t rate, unsigned frames)
{
    TBytes data;
    for (unsigned f = 0; f < frames; ++f) {
        // Repeats every 16 frames, from -1 at frame 0 through 0 at frame 8 to 0.875 at frame 15.
        const double v = (static_cast<double>(f % 16) - 8.0) / 8.0;
        PutSample(data, dataTag, bits, v);
        PutSample(data, dataTag, bits, -v / 2.0);
    }
    // The data tag doubles as the sub-format, which Fmt writes for extensible headers and ignores
    // for the others.
    return RiffWave({Fmt(tag, 2, rate, bits, dataTag), Chunk("data", data)});
}

TEST(SoundFile, EverySampleFormatDecodesToTheMixOfItsChannels)
{
    const struct {
        const char* What;
        // Tag goes into the header and DataTag selects how samples are written; they differ just
        // in the extensible rows.
        std::uint16_t Tag, DataTag;
        unsigned Bits;
        double Tolerance;
    } cases[] = {
        {"8-bit", Pcm, Pcm, 8, 0.01},
        {"16-bit", Pcm, Pcm, 16, 1e-4},
        {"24-bit", Pcm, Pcm, 24, 1e-6},
        {"32-bit", Pcm, Pcm, 32, 1e-6},
        {"32-bit float", Float, Float, 32, 1e-6},
        {"64-bit float", Float, Float, 64, 1e-6},
        {"extensible 24-bit", Extensible, Pcm, 24, 1e-6},
        {"extensible float", Extensible, Float, 32, 1e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // 8000 Hz is below the halving limit, so frames and decoded samples pair up one to one.
        TMemoryBytes bytes(StereoRamp(c.Tag, c.DataTag, c.Bits, 8000, 100));
        const TSoundDecode decoded = DecodeSound(bytes);
        ASSERT_TRUE(decoded.Ok) << decoded.Problem;
        EXPECT_EQ(decoded.Data.FileRate, 8000u);
        EXPECT_EQ(decoded.Data.Rate, 8000u);
        EXPECT_EQ(decoded.Data.FileFrames, 100u);
        EXPECT_EQ(decoded.Data.Channels, 2u);
        // Has to stop the test on a mismatch, since the loop below indexes 100 samples.
        ASSERT_EQ(decoded.Data.Mono.size(), 100u);
        for (unsigned f = 0; f < 100; ++f) {
            // 8-bit steps by 1/127, the others by their full scale.
            const double v = (static_cast<double>(f % 16) - 8.0) / 8.0;
            ASSERT_NEAR(decoded.Data.Mono[f], v / 4.0, c.Tolerance) << f;
        }
    }
}

TEST(SoundFile, AboveThirtyTwoKilohertzTheRateIsHalved)
{
    // A 441 Hz sine at 44.1 kHz: 22050 Hz after, with the sine kept and its
    // length in seconds too.
    TBytes data;
    const unsigned frames = 44100;
    for (unsigned f = 0; f < frames; ++f)
        PutSample(data, Pcm, 16, 0.5 * std::sin(2.0 * 3.141592653589793 * 441.0 * f / 44100.0));
    TMemoryBytes bytes(RiffWave({Fmt(Pcm, 1, 44100, 16), Chunk("data", data)}));
    const TSoundDecode decoded = DecodeSound(bytes);
    ASSERT_TRUE(decoded.Ok) << decoded.Problem;
    EXPECT_EQ(decoded.Data.Rate, 22050u);
    // Still counts the file's own frames, while Mono holds about half as many after the halving.
    EXPECT_EQ(decoded.Data.FileFrames, frames);
    EXPECT_DOUBLE_EQ(decoded.Data.Seconds(), 1.0);
    ASSERT_NEAR(static_cast<double>(decoded.Data.Mono.size()), 22050.0, 1.0);
    double energy = 0.0;
    // Leaves the first 100 samples out, so the filter's start does not weigh on the mean; the
    // divisor below drops the same 100.
    for (std::size_t i = 100; i < decoded.Data.Mono.size(); ++i)
        energy += decoded.Data.Mono[i] * decoded.Data.Mono[i];
    // A sine of amplitude 0.5 has a mean power of 0.125; the filter passes 441 Hz whole.
    EXPECT_NEAR(energy / static_cast<double>(decoded.Data.Mono.size() - 100), 0.125, 0.005);
}

TEST(SoundFile, RefusedFilesSayWhy)
{
    // 64 equal bytes hold no RIFF header, so this is refused on its content.
    TMemoryBytes notWave(Bytes(64, 0x41));
    const TSoundDecode garbage = DecodeSound(notWave);
    EXPECT_FALSE(garbage.Ok);
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test; the reason after it is left open.
    EXPECT_EQ(garbage.Problem.rfind("cannot read the sound: ", 0), 0u) << garbage.Problem;

    TMemoryBytes failing(StereoRamp(Pcm, Pcm, 16, 8000, 8000));
    // The samples alone take 32000 bytes, so the limit falls well inside them, after the format
    // has been read. A failure midway must fail the decode, not yield a shorter sound.
    failing.FailAt = 1000;
    const TSoundDecode failed = DecodeSound(failing);
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(failed.Problem.rfind("cannot read the sound: ", 0), 0u) << failed.Problem;
}

} // namespace
