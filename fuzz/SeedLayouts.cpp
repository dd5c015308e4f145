// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/SeedLayouts.h"

namespace {

// A format chunk with one field of its data set to zero.
TBytes FmtWithZero(std::size_t at, std::size_t width)
{
    TBytes fmt = FmtChunk();
    // The 8 skips the chunk's id and size, so at counts from the start of the format data.
    // FmtWithZero(4, 4) clears bytes 12 to 15, the sample rate, and FmtWithZero(12, 2) bytes 20
    // and 21, the block align. Nothing checks the range: at + width must stay within the data
    // FmtChunk() makes.
    for (std::size_t i = 0; i < width; ++i)
        fmt[8 + at + i] = 0;
    return fmt;
}

// What an append cut off after its size write and before its chunk leaves:
// the size has grown by the chunk, 32, or by 33 where the old size left out
// the last chunk's pad byte, but the chunk never reached the disk.
TBytes SizeWithoutChunk(TBytes form, std::uint32_t counted)
{
    // Offset 4 holds the RIFF size. Only that number grows and no bytes are added, so the form
    // claims more than it holds. The form is taken by value, which leaves the caller's layout as
    // it was.
    SetLe32(form, 4, Le32At(form, 4) + counted);
    return form;
}

} // namespace

// Builds each layout in memory and pairs it with a name. The shared forms come first, and the list
// then uses them whole, extended, cut or with another size.
std::vector<std::pair<std::string, TBytes>> SeedLayouts()
{
    const TBytes audio = Bytes(10, 0x5A);
    const TBytes odd = Bytes(9, 0xA5);
    // 24 bytes of body and 8 of header make the 32 that the size-without-chunk layouts add.
    const TBytes acid = Bytes(24, 0x33);
    const TBytes plain = RiffWave({FmtChunk(), Chunk("data", audio)});
    // Nine bytes of data call for a pad byte, and the false leaves it out.
    const TBytes padMissing = RiffWave({FmtChunk(), Chunk("data", odd, false)});
    const TBytes withList = RiffWave({FmtChunk(), Chunk("data", audio), Chunk("LIST", Bytes(13, 0x4C))});
    const TBytes withAcid = RiffWave({FmtChunk(), Chunk("data", audio), Chunk("acid", acid)});
    TBytes badSize = plain;
    // Offset 40 is the data chunk's size as long as FmtChunk() gives 16 bytes of data: 12 for the
    // RIFF header, 24 for the format chunk, 4 for the data chunk's id. The chunk then claims 1000
    // bytes but holds 10.
    SetLe32(badSize, 40, 1000);
    // Bytes joined on with Concat lie past the end that the RIFF size gives, while chunks passed
    // to RiffWave are part of the form. A size grown by 31 is one short of a whole chunk, and 11
    // bytes are one short of a RIFF header.
    return {
        {"plain", plain},
        {"odd-padded", RiffWave({FmtChunk(), Chunk("data", odd)})},
        {"pad-missing", padMissing},
        {"pad-uncounted", Concat({padMissing, Bytes(1, 0)})},
        {"list-after", withList},
        {"acid-after", withAcid},
        {"acid-larger", RiffWave({FmtChunk(), Chunk("data", audio), Chunk("acid", Bytes(30, 1))})},
        {"acid-small", RiffWave({FmtChunk(), Chunk("data", audio), Chunk("acid", Bytes(20, 1))})},
        {"acid-before", RiffWave({FmtChunk(), Chunk("acid", acid), Chunk("data", audio)})},
        {"acid-first", RiffWave({Chunk("acid", acid), FmtChunk(), Chunk("data", audio)})},
        {"two-acids", RiffWave({FmtChunk(), Chunk("data", audio), Chunk("acid", acid), Chunk("acid", acid)})},
        {"fmt-18", RiffWave({FmtChunk(18), Chunk("data", audio)})},
        {"fmt-50", RiffWave({FmtChunk(50), Chunk("data", audio)})},
        {"fmt-14", RiffWave({FmtChunk(14), Chunk("data", audio)})},
        {"fmt-rate-0", RiffWave({FmtWithZero(4, 4), Chunk("data", audio)})},
        {"fmt-align-0", RiffWave({FmtWithZero(12, 2), Chunk("data", audio)})},
        {"no-fmt", RiffWave({Chunk("data", audio)})},
        {"no-data", RiffWave({FmtChunk()})},
        {"data-before-fmt", RiffWave({Chunk("data", audio), FmtChunk()})},
        {"stranded", Concat({plain, Chunk("acid", acid)})},
        {"stranded-after-pad", Concat({padMissing, Bytes(1, 0), Chunk("acid", acid)})},
        {"size-without-chunk", SizeWithoutChunk(plain, 32)},
        {"size-without-chunk-after-list", SizeWithoutChunk(withList, 32)},
        {"size-without-chunk-pad-owed", SizeWithoutChunk(padMissing, 33)},
        {"size-without-chunk-pad-there", SizeWithoutChunk(Concat({padMissing, Bytes(1, 0)}), 33)},
        {"size-31-past-the-end", SizeWithoutChunk(plain, 31)},
        {"size-without-chunk-acid-there", SizeWithoutChunk(withAcid, 32)},
        {"extra-data", Concat({plain, Bytes(7, 0xEE)})},
        {"stray-byte", Concat({plain, Bytes(1, 0)})},
        {"truncated", TBytes(plain.begin(), plain.end() - 3)},
        {"damaged-chunk", badSize},
        {"rifx", RiffForm("RIFX", "WAVE", {FmtChunk(), Chunk("data", audio)})},
        {"rf64", RiffForm("RF64", "WAVE", {FmtChunk(), Chunk("data", audio)})},
        {"avi", RiffForm("RIFF", "AVI ", {FmtChunk(), Chunk("data", audio)})},
        {"short", Bytes(11, 0)},
        {"empty", {}},
    };
}
