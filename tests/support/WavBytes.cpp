// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WavBytes.h"

#include <cstdio>

// Assembles RIFF data in memory as plain byte vectors, from the inside out: bodies go into chunks,
// and chunks go into a form. Sizes are stored little-endian and written over space reserved
// beforehand. Sizes follow the data unless the caller hands one to ChunkWithSize, which is how a
// test gets a chunk whose header disagrees with its content.
TBytes Bytes(std::size_t count, std::uint8_t fill)
{
    return TBytes(count, fill);
}

TBytes Concat(const std::vector<TBytes>& parts)
{
    TBytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::uint32_t Le32At(const TBytes& b, std::size_t o)
{
    return static_cast<std::uint32_t>(b.at(o)) | (static_cast<std::uint32_t>(b.at(o + 1)) << 8) |
           (static_cast<std::uint32_t>(b.at(o + 2)) << 16) | (static_cast<std::uint32_t>(b.at(o + 3)) << 24);
}

// Overwrites four bytes in place and never grows the buffer: at() throws std::out_of_range if they
// don't exist yet, so callers resize first.
void SetLe32(TBytes& b, std::size_t o, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(o + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

static void PutId(TBytes& out, const std::string& id)
{
    // An id always takes four bytes: a shorter one is filled with spaces, a longer one cut.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(i < static_cast<int>(id.size()) ? id[i] : ' '));
}

TBytes ChunkWithSize(const std::string& id, std::uint32_t sizeField, const TBytes& data)
{
    TBytes out;
    PutId(out, id);
    out.resize(8);
    SetLe32(out, 4, sizeField);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TBytes Chunk(const std::string& id, const TBytes& data, bool pad)
{
    TBytes out = ChunkWithSize(id, static_cast<std::uint32_t>(data.size()), data);
    // The pad byte isn't counted in the size field: 5 data bytes give size 5 but a 14-byte chunk.
    if (pad && (data.size() & 1))
        out.push_back(0);
    return out;
}

TBytes RiffForm(const std::string& riffId, const std::string& formType, const std::vector<TBytes>& chunks)
{
    TBytes out;
    PutId(out, riffId);
    out.resize(8);
    PutId(out, formType);
    for (const auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    // Set last, once the length is known. It leaves out the id and the size field itself, so a
    // form without chunks is 12 bytes long and says 4.
    SetLe32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

TBytes RiffWave(const std::vector<TBytes>& chunks)
{
    return RiffForm("RIFF", "WAVE", chunks);
}

TBytes FmtChunk(std::uint32_t size)
{
    TBytes data(size, 0);
    const std::uint8_t pcm[16] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
    // A size below 16 cuts the format short; a larger one leaves zeros after it, two of them for
    // 18.
    for (std::uint32_t i = 0; i < size && i < 16; ++i)
        data[i] = pcm[i];
    return Chunk("fmt ", data);
}

std::string Hex(const TBytes& bytes)
{
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

TBytes BodyBytes(const TAcidChunkData& data)
{
    const TAcidBodyBytes b = EncodeAcidChunkData(data);
    return TBytes(b.begin(), b.end());
}

TBytes AcidBody(std::uint16_t flags, std::uint16_t note, std::uint16_t beats, float tempo)
{
    TAcidChunkData d{};
    d.FlagsLow = flags;
    d.RootNote = note;
    d.BeatsLow = beats;
    d.Tempo = tempo;
    return BodyBytes(d);
}
