// SPDX-License-Identifier: GPL-3.0-or-later
// The 24-byte body: layout, flag words and the little-endian encoding.

#include "acid/AcidChunkApi.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

// Pins the 24-byte body in both directions. A table of chunks is encoded, compared as hex text
// with the expected bytes, then decoded and encoded again; two further tests cover clearing and
// the place of each field. Encoding goes through this helper, which copies the encoder's array
// into the TBytes that Hex prints.
TBytes Encoded(const TAcidChunkData& data)
{
    const TAcidBodyBytes bytes = EncodeAcidChunkData(data);
    return TBytes(bytes.begin(), bytes.end());
}

struct TBodyCase {
    const char* Name;
    std::uint16_t Flags;
    std::uint16_t Note;
    std::uint16_t Beats;
    float Tempo;
    const char* Hex;
};

// Numbers stand low byte first: 10000 is 0x2710, so bytes 12 and 13 read 10 27, and 120.0f is
// 0x42F00000, so the last four read 00 00 F0 42.
const TBodyCase BodyCases[] = {
    {"OneShot", AcidFlagsOneShot, 0, 0, 0.0f,
     "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"LoopFourBeatsC", AcidFlagsLoop, 60, 4, 0.0f,
     "16 00 00 00 3C 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00"},
    {"DiskBasedTempo120", AcidFlagsDiskBasedTempo, 0, 0, 120.0f,
     "1E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F0 42"},
    {"DiskBasedNoTempo", AcidFlagsDiskBased, 0, 0, 0.0f,
     "1A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"TenThousandBeats", AcidFlagsLoop, 71, 10000, 0.0f,
     "16 00 00 00 47 00 00 00 00 00 00 00 10 27 00 00 00 00 00 00 00 00 00 00"},
};

class AcidBodyTable : public ::testing::TestWithParam<TBodyCase> {};

TEST_P(AcidBodyTable, EncodesAndDecodes)
{
    const TBodyCase& c = GetParam();
    TAcidRiffChunk chunk;
    // A row sets four fields only, and its expected text has zeros for the rest.
    chunk.Clear();
    chunk.AcidData.FlagsLow = c.Flags;
    chunk.AcidData.RootNote = c.Note;
    chunk.AcidData.BeatsLow = c.Beats;
    chunk.AcidData.Tempo = c.Tempo;
    const TBytes bytes = Encoded(chunk.AcidData);
    EXPECT_EQ(Hex(bytes), c.Hex);

    const TAcidChunkData back = DecodeAcidChunkData(bytes.data());
    // Encoding again compares all 24 bytes, so it also covers the fields that the checks below do
    // not name.
    EXPECT_EQ(Hex(Encoded(back)), c.Hex);
    EXPECT_EQ(back.FlagsLow, c.Flags);
    EXPECT_EQ(back.BeatsLow, c.Beats);
    EXPECT_EQ(back.Tempo, c.Tempo);
}

INSTANTIATE_TEST_SUITE_P(Bodies, AcidBodyTable, ::testing::ValuesIn(BodyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AcidBody, FreshObjectAndClearAreAllZero)
{
    TAcidRiffChunk fresh;
    EXPECT_EQ(Hex(Encoded(fresh.AcidData)), Hex(Bytes(24, 0)));

    TAcidRiffChunk used;
    used.AcidData = DecodeAcidChunkData(Bytes(24, 0xA5).data());
    // Shows that the object held something; otherwise a Clear that does nothing would still pass
    // the last check.
    ASSERT_NE(Hex(Encoded(used.AcidData)), Hex(Bytes(24, 0)));
    used.Clear();
    EXPECT_EQ(Hex(Encoded(used.AcidData)), Hex(Bytes(24, 0)));
}

TEST(AcidBody, EveryFieldHasItsOwnOffset)
{
    // Distinct values in every word show that no two fields share bytes and
    // that each lands where the format puts it.
    TAcidChunkData d{};
    d.FlagsLow = 0x0201;
    d.FlagsHigh = 0x0403;
    d.RootNote = 0x0605;
    d.Reserved6 = 0x0807;
    d.Reserved8 = 0x0A09;
    d.Reserved10 = 0x0C0B;
    d.BeatsLow = 0x0E0D;
    d.BeatsHigh = 0x100F;
    d.MeterDenominator = 0x1211;
    d.MeterNumerator = 0x1413;
    // Set by its bits, so that the expected bytes simply count on to 18.
    d.Tempo = std::bit_cast<float>(0x18171615u);
    EXPECT_EQ(Hex(Encoded(d)), "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18");
}

} // namespace
