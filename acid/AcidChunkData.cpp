// SPDX-License-Identifier: GPL-3.0-or-later
#include "acid/AcidChunkData.h"

#include <bit>
#include <cstring>

namespace {

// Converts the chunk body between its struct and its 24 file bytes, each value low byte first
// whatever the host's byte order. Encoder and decoder list the same ten words in the same order,
// so a change to one list has to be made in the other.
void PutWord(std::uint8_t* out, std::uint16_t value)
{
    out[0] = static_cast<std::uint8_t>(value & 0xFF);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t GetWord(const std::uint8_t* in)
{
    return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

} // namespace

TAcidBodyBytes EncodeAcidChunkData(const TAcidChunkData& data)
{
    TAcidBodyBytes out{};
    const std::uint16_t words[10] = {data.FlagsLow,         data.FlagsHigh,     data.RootNote, data.Reserved6,
                                     data.Reserved8,        data.Reserved10,    data.BeatsLow, data.BeatsHigh,
                                     data.MeterDenominator, data.MeterNumerator};
    for (int i = 0; i < 10; ++i)
        PutWord(out.data() + 2 * i, words[i]);
    // The float travels as its bit pattern, low word first: 120.0f is 0x42F00000 and is stored as
    // 00 00 F0 42.
    const std::uint32_t tempo = std::bit_cast<std::uint32_t>(data.Tempo);
    PutWord(out.data() + 20, static_cast<std::uint16_t>(tempo & 0xFFFF));
    PutWord(out.data() + 22, static_cast<std::uint16_t>(tempo >> 16));
    return out;
}

// The bare pointer carries no length, so the caller must supply at least 24 readable bytes.
TAcidChunkData DecodeAcidChunkData(const std::uint8_t* bytes)
{
    TAcidChunkData data{};
    std::uint16_t* words[10] = {&data.FlagsLow,         &data.FlagsHigh,     &data.RootNote, &data.Reserved6,
                                &data.Reserved8,        &data.Reserved10,    &data.BeatsLow, &data.BeatsHigh,
                                &data.MeterDenominator, &data.MeterNumerator};
    for (int i = 0; i < 10; ++i)
        *words[i] = GetWord(bytes + 2 * i);
    const std::uint32_t tempo =
        static_cast<std::uint32_t>(GetWord(bytes + 20)) | (static_cast<std::uint32_t>(GetWord(bytes + 22)) << 16);
    data.Tempo = std::bit_cast<float>(tempo);
    return data;
}
