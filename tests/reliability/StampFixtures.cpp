// SPDX-License-Identifier: GPL-3.0-or-later
#include "reliability/StampFixtures.h"

#include <algorithm>

// Builds pairs of byte strings, a WAV file before a stamp and the same file after it, for tests to
// hold against what the writer really does. StampBody fixes the one body that goes into all
// expected results. Appended derives the result where a chunk is added at the end, BodyAt the one
// where a body is overwritten where it lies. StampFixtures applies them to files with even and odd
// audio, lacking pads, existing chunks and the remains of interrupted stamps.
TAcidChunkData StampBody()
{
    TAcidChunkData d{};
    d.FlagsLow = AcidFlagsLoop;
    d.RootNote = 63;
    // 10000 is 0x2710: its two bytes differ and neither is zero, so swapped or lost bytes are
    // noticed.
    d.BeatsLow = 10000;
    d.Tempo = 0.0f;
    return d;
}

TBytes StampBodyBytes()
{
    const TAcidBodyBytes b = EncodeAcidChunkData(StampBody());
    return TBytes(b.begin(), b.end());
}

namespace {

// padBefore is 1 only where the audio is odd and its pad byte is lacking; the chunk must start at
// an even offset.
TBytes Appended(const TBytes& before, std::size_t padBefore)
{
    TBytes out = Concat({before, Bytes(padBefore, 0), Chunk("acid", StampBodyBytes())});
    // The RIFF size leaves out the first 8 bytes of the file, and it must take in the pad and the
    // new chunk as well.
    SetLe32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

// Works on its own copy and keeps the length. The offset must leave room for the 24 bytes of the
// body, as nothing here checks it.
TBytes BodyAt(TBytes bytes, std::size_t offset)
{
    const TBytes body = StampBodyBytes();
    std::copy(body.begin(), body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

} // namespace

std::vector<TStampFixture> StampFixtures()
{
    const TBytes audio = Bytes(10, 0x5A);
    // Nine bytes need a pad byte, ten do not.
    const TBytes oddAudio = Bytes(9, 0xA5);
    std::vector<TStampFixture> out;

    const TBytes plain = RiffWave({FmtChunk(), Chunk("data", audio)});
    out.push_back({"Append", plain, Appended(plain, 0), true, plain.size()});

    const TBytes oddPadded = RiffWave({FmtChunk(), Chunk("data", oddAudio)});
    out.push_back({"AppendAfterPad", oddPadded, Appended(oddPadded, 0), true, oddPadded.size()});

    const TBytes padMissing = RiffWave({FmtChunk(), Chunk("data", oddAudio, false)});
    // The kept part ends with the last audio byte; the owed pad is already part of what the stamp
    // adds.
    out.push_back({"PadMissing", padMissing, Appended(padMissing, 1), true, padMissing.size()});

    const TBytes withList = RiffWave({FmtChunk(), Chunk("data", audio), Chunk("LIST", Bytes(14, 0x4C))});
    out.push_back({"AppendAfterList", withList, Appended(withList, 0), true, withList.size()});

    const TBytes update = RiffWave({FmtChunk(), Chunk("data", audio), Chunk("acid", Bytes(24, 0x33))});
    // The acid chunk is last, so its body starts 24 bytes before the end. Its header lies before
    // that point and counts as kept.
    out.push_back({"Update", update, BodyAt(update, update.size() - 24), false, update.size() - 24});

    // The chunk keeps its larger size; only its first 24 bytes change.
    const TBytes large = RiffWave({FmtChunk(), Chunk("data", audio), Chunk("acid", Bytes(30, 0x44))});
    // The offset goes back by all 30 bytes to reach the start of the body; the 6 bytes behind the
    // new one stay 0x44.
    out.push_back({"UpdateLargerChunk", large, BodyAt(large, large.size() - 30), false, large.size() - 30});

    // What a stamp stopped before the size write leaves behind.
    TBytes stranded = Concat({plain, Chunk("acid", Bytes(24, 0x77))});
    // Adopting reuses the stranded chunk's header, so only the body and, below, the RIFF size
    // change.
    TBytes adopted = BodyAt(stranded, stranded.size() - 24);
    SetLe32(adopted, 4, static_cast<std::uint32_t>(adopted.size() - 8));
    out.push_back({"Adopt", stranded, adopted, true, stranded.size() - 24});

    TBytes strandedAfterPad = Concat({padMissing, Bytes(1, 0), Chunk("acid", Bytes(24, 0x77))});
    TBytes adoptedAfterPad = BodyAt(strandedAfterPad, strandedAfterPad.size() - 24);
    SetLe32(adoptedAfterPad, 4, static_cast<std::uint32_t>(adoptedAfterPad.size() - 8));
    out.push_back({"AdoptAfterPad", strandedAfterPad, adoptedAfterPad, true, strandedAfterPad.size() - 24});

    // What a stamp leaves when its size reached the disk and its chunk did
    // not: the form ends one chunk (and the owed pad byte) past the file.
    TBytes sizeAhead = plain;
    SetLe32(sizeAhead, 4, Le32At(plain, 4) + 32);
    // The expected bytes come from plain, whose size Appended sets anew: it ends up equal to the
    // size that was already ahead.
    out.push_back({"SizeWithoutChunk", sizeAhead, Appended(plain, 0), true, plain.size()});
    // Audio past the first block read: the headers after it, or the file's
    // end, take a read of their own.
    const TBytes longAudio = Bytes(9000, 0x5A);
    const TBytes longPlain = RiffWave({FmtChunk(), Chunk("data", longAudio)});
    out.push_back({"AppendAfterLongAudio", longPlain, Appended(longPlain, 0), true, longPlain.size()});
    const TBytes longUpdate = RiffWave({FmtChunk(), Chunk("data", longAudio), Chunk("acid", Bytes(24, 0x33))});
    out.push_back({"UpdateAfterLongAudio", longUpdate, BodyAt(longUpdate, longUpdate.size() - 24), false,
                   longUpdate.size() - 24});

    TBytes sizeAheadPad = padMissing;
    // 33 is the owed pad byte, 8 bytes of chunk header and 24 of body; less 8, as the RIFF size
    // does not count the file's first 8 bytes.
    SetLe32(sizeAheadPad, 4, static_cast<std::uint32_t>(padMissing.size() + 33 - 8));
    out.push_back({"SizeWithoutChunkPadOwed", sizeAheadPad, Appended(padMissing, 1), true, padMissing.size()});
    return out;
}

void PrintTo(const TStampFixture& fixture, std::ostream* os)
{
    *os << fixture.Name;
}
