// SPDX-License-Identifier: GPL-3.0-or-later
#include "acid/RiffFile.h"

#include <algorithm>
#include <cstring>

// Walks, reads and writes the chunks of a RIFF file through Io, with one Position that the
// sequential calls share. After Open, DescendRiff checks the form, and NextChunk or DescendChunk
// go through its chunks, small reads being served from one cached block. A new chunk is gathered
// in memory from CreateChunk on and reaches the file in Ascend, in one run of bytes; outside that
// pair Write goes straight to the file. Whatever changes the file drops the cached block. A failed
// read or write leaves its details in Error, as TRiffStatus tells only the kind of outcome.
std::uint32_t ReadLe32(const std::uint8_t* p)
{
    // Each byte is widened before its shift: a byte of 0x80 or more, promoted to int, would not
    // fit when shifted by 24.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Lowest byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12. p needs
// no alignment.
void WriteLe32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

// Bytes stay in Inline while they fit. The first append that does not fit moves all of them to
// Spill, so that the content is one contiguous run that Ascend can patch and write at once. bytes
// must not point into this buffer, as Spill may reallocate.
void TStagedBytes::append(const std::uint8_t* bytes, std::size_t count)
{
    if (Spill.empty() && Count + count <= Inline.size()) {
        std::copy_n(bytes, count, Inline.data() + Count);
    } else {
        if (Spill.empty())
            Spill.assign(Inline.data(), Inline.data() + Count);
        Spill.insert(Spill.end(), bytes, bytes + count);
    }
    Count += count;
}

namespace {

// Calls again what a signal interrupted: that says nothing about the file.
template <typename TCall>
TIoError Retrying(TCall call)
{
    TIoError error;
    do {
        error = call();
    } while (error.Code == TIoErrc::Interrupted);
    return error;
}

// Moves count bytes in as many calls as the system needs; moved tells how
// far it got when the file ended or took nothing more.
template <typename TMove>
TIoError MoveAll(std::size_t count, std::size_t& moved, TMove move)
{
    // With count 100 and a first call that moves 60, the second is asked to go on at 60. Stopping
    // early is no error here: ReadFromFile turns it into ShortRead, WriteAll into NoSpace.
    moved = 0;
    while (moved < count) {
        std::size_t done = 0;
        const TIoError error = Retrying([&] { return move(moved, done); });
        if (error)
            return error;
        if (done == 0)
            break;
        moved += done;
    }
    return {};
}

} // namespace

TIoError TRiffFile::Open(const std::string& path, bool forWriting, TIoError* lease)
{
    Close();
    TFileHandle handle = NoFileHandle;
    if (const TIoError error = Retrying(
            [&] { return Io.Open(path.c_str(), forWriting ? TOpenMode::ReadWrite : TOpenMode::Read, handle); }))
        return Error = error;
    // The lease is asked for before the stat, so that under a granted lease the size is one no
    // other program is changing. A refused lease does not fail Open; the caller finds the reason
    // in *lease.
    FileHandle = handle;
    if (lease)
        *lease = Io.TakeLease(handle);
    if (const TIoError error = Restat()) {
        Close();
        return Error = error;
    }
    Position = 0;
    return {};
}

TIoError TRiffFile::Restat()
{
    if (const TIoError error = Retrying([&] { return Io.Fstat(FileHandle, FileStat); }))
        return Error = error;
    return {};
}

TIoError TRiffFile::Close()
{
    // The state is reset even with no file open, so a chunk still being staged is dropped
    // unwritten and nothing cached carries over to the next file.
    BlockLength = 0;
    End = TEndSeen::Not;
    Staging = false;
    Staged.clear();
    if (FileHandle == NoFileHandle)
        return {};
    // Never retried: the handle is released whatever close reports.
    const TIoError error = Io.Close(FileHandle);
    FileHandle = NoFileHandle;
    return error;
}

// All or nothing for the caller: Position moves only when all count bytes were delivered. Requests
// larger than BlockSize that the block does not already hold bypass it.
TRiffStatus TRiffFile::Read(void* data, std::size_t count)
{
    auto* out = static_cast<std::uint8_t*>(data);
    const auto inBlock = [&] { return Position >= BlockOffset && Position + count <= BlockOffset + BlockLength; };
    if (!inBlock() && count <= BlockSize) {
        if (const TRiffStatus st = FillBlock(Position); st != TRiffStatus::Ok)
            return st;
        // The block now starts at Position, so a request still not covered means that the file
        // ended first.
        if (!inBlock())
            return TRiffStatus::ShortRead;
    }
    if (inBlock()) {
        std::copy_n(Block.begin() + static_cast<std::ptrdiff_t>(Position - BlockOffset), count, out);
        Position += count;
        return TRiffStatus::Ok;
    }
    const TRiffStatus st = ReadFromFile(out, count, Position);
    if (st == TRiffStatus::Ok)
        Position += count;
    return st;
}

TRiffStatus TRiffFile::FillBlock(std::uint64_t offset)
{
    // Where the file should end within reach, ask for one byte past it: a
    // short answer that ends right at Length() is the file's end, seen by
    // the same call that fetched the headers.
    const std::uint64_t length = FileStat.Size;
    std::size_t want = BlockSize;
    bool pastEnd = false;
    // With a size of 1000, offset 900 and a larger BlockSize, want is 101. Getting 100 confirms
    // the end, 101 shows that the file has grown, and fewer than 100 that it has shrunk.
    if (offset <= length && length - offset < BlockSize) {
        want = static_cast<std::size_t>(length - offset) + 1;
        pastEnd = true;
    }
    // Emptied before the buffer is overwritten, so that a failed read leaves no mix of old and new
    // bytes marked as valid.
    BlockLength = 0;
    BlockOffset = offset;
    std::size_t got = 0;
    while (got < want) {
        std::size_t n = 0;
        if (const TIoError error =
                Retrying([&] { return Io.Read(FileHandle, Block.data() + got, want - got, offset + got, n); })) {
            Error = error;
            return TRiffStatus::IoError;
        }
        if (n == 0)
            break;
        got += n;
        // A regular file answers short only at its end (or when a transfer
        // was cut, which the next call then continues).
        if (pastEnd && offset + got == length)
            break;
    }
    BlockLength = got;
    // Elsewhere sticks until Close: once the end was seen to disagree with the stat, a later
    // matching read does not take that back.
    if ((pastEnd || got < want) && End != TEndSeen::Elsewhere)
        End = got < want && offset + got == length ? TEndSeen::AsStat : TEndSeen::Elsewhere;
    return TRiffStatus::Ok;
}

TRiffStatus TRiffFile::ReadFromFile(std::uint8_t* out, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    if (const TIoError error = MoveAll(count, done, [&](std::size_t at, std::size_t& n) {
            return Io.Read(FileHandle, out + at, count - at, offset + at, n);
        })) {
        Error = error;
        return TRiffStatus::IoError;
    }
    return done == count ? TRiffStatus::Ok : TRiffStatus::ShortRead;
}

// A single read that leaves Position and the block alone. Ok with done below count is a normal
// answer, so the caller must look at done.
TRiffStatus TRiffFile::ReadUpTo(void* data, std::size_t count, std::uint64_t offset, std::size_t& done)
{
    if (const TIoError error = Retrying([&] { return Io.Read(FileHandle, data, count, offset, done); })) {
        Error = error;
        return TRiffStatus::IoError;
    }
    return TRiffStatus::Ok;
}

// form.FormType is an input, the type the file must have. On success Position is just past the
// form header, at the first chunk; on failure it is back where it was. A file too short for the
// header counts as NotRiff, but an I/O error stays one.
TRiffStatus TRiffFile::DescendRiff(TChunkInfo& form)
{
    std::uint8_t head[RiffFormHeaderSize];
    const std::uint64_t start = Position;
    if (start + RiffFormHeaderSize > Length())
        return TRiffStatus::NotRiff;
    if (const TRiffStatus st = Read(head, sizeof head); st != TRiffStatus::Ok) {
        Position = start;
        return st == TRiffStatus::ShortRead ? TRiffStatus::NotRiff : st;
    }
    if (ReadLe32(head) != IdRiff || ReadLe32(head + 8) != form.FormType) {
        Position = start;
        return TRiffStatus::NotRiff;
    }
    form.Id = IdRiff;
    form.Size = ReadLe32(head + 4);
    form.Offset = start;
    // The form type counts as part of the data, as the RIFF size field includes it.
    form.DataOffset = start + RiffHeaderSize;
    return TRiffStatus::Ok;
}

// Reads the header at Position together with up to peekBytes of the data, then leaves Position at
// the start of the data, so peeking consumes nothing. The caller must move past the data before
// asking for the next chunk.
TRiffStatus TRiffFile::NextChunk(TChunkInfo& chunk, const TChunkInfo& parent, std::size_t peekBytes)
{
    const std::uint64_t parentEnd = parent.DataEnd();
    if (Position >= parentEnd)
        return TRiffStatus::EndOfForm;
    if (Position + RiffHeaderSize > parentEnd)
        return TRiffStatus::OutOfForm;

    // Peeked data never reaches past the parent or the file.
    std::uint64_t limit = std::min(parentEnd, Length());
    std::size_t want = RiffHeaderSize;
    // At Position 12 with a limit of 30, the 8-byte header leaves 10 bytes to peek at, even if 16
    // were asked for.
    if (Position + RiffHeaderSize < limit)
        want += static_cast<std::size_t>(std::min<std::uint64_t>(peekBytes, limit - Position - RiffHeaderSize));
    std::uint8_t buf[RiffHeaderSize + std::tuple_size_v<decltype(PeekBytes)>];
    if (want > sizeof buf)
        want = sizeof buf;
    const std::uint64_t start = Position;
    if (const TRiffStatus st = Read(buf, want); st != TRiffStatus::Ok) {
        Position = start;
        return st;
    }
    chunk.Id = ReadLe32(buf);
    chunk.Size = ReadLe32(buf + 4);
    chunk.FormType = 0;
    chunk.Offset = start;
    chunk.DataOffset = start + RiffHeaderSize;
    PeekSize = want - RiffHeaderSize;
    std::copy_n(buf + RiffHeaderSize, PeekSize, PeekBytes.begin());
    Position = chunk.DataOffset;
    // Checked last, so chunk and Position are already set when a chunk that overruns its parent is
    // reported.
    if (chunk.DataEnd() > parentEnd)
        return TRiffStatus::OutOfForm;
    return TRiffStatus::Ok;
}

// chunk.Id says what to look for, starting from Position, not from the parent's beginning. chunk
// is overwritten only on a match; after a failure Position stays where the walk stopped.
TRiffStatus TRiffFile::DescendChunk(TChunkInfo& chunk, const TChunkInfo& parent)
{
    const std::uint32_t wanted = chunk.Id;
    for (;;) {
        TChunkInfo next;
        const TRiffStatus st = NextChunk(next, parent);
        if (st != TRiffStatus::Ok)
            return st;
        if (next.Id == wanted) {
            chunk = next;
            return TRiffStatus::Ok;
        }
        Position = next.End();
    }
}

// Nothing is written yet. With padBefore, a zero byte completes an odd chunk before this one: at
// Position 101 the staged run starts at 101, the header at 102 and the data at 110. Calling this
// again before Ascend discards what was staged.
void TRiffFile::CreateChunk(TChunkInfo& chunk, bool padBefore)
{
    Staging = true;
    StagedOffset = Position;
    Staged.clear();
    if (padBefore)
        Staged.push_back(0);
    chunk.Offset = Position + Staged.size();
    chunk.DataOffset = chunk.Offset + RiffHeaderSize;
    std::uint8_t header[RiffHeaderSize];
    WriteLe32(header, chunk.Id);
    WriteLe32(header + 4, chunk.Size);
    Staged.append(header, sizeof header);
    Position = chunk.DataOffset;
}

TRiffStatus TRiffFile::Write(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (Staging) {
        Staged.append(bytes, count);
        Position += count;
        return TRiffStatus::Ok;
    }
    const TRiffStatus st = WriteAll(bytes, count, Position);
    if (st == TRiffStatus::Ok)
        Position += count;
    return st;
}

// Finishes the chunk that was read or created and moves to its end. For a created one this is
// where the file is written; the staged bytes are gone afterwards even if that fails.
TRiffStatus TRiffFile::Ascend(TChunkInfo& chunk)
{
    if (!Staging) {
        Position = chunk.End();
        return TRiffStatus::Ok;
    }
    // A created chunk whose data came out longer or shorter than declared gets
    // its size corrected, and an odd size gets its pad byte.
    const std::uint64_t written = Position - chunk.DataOffset;
    if (written != chunk.Size) {
        chunk.Size = static_cast<std::uint32_t>(written);
        // The header sits at index 0 of the staged bytes, or 1 after a leading pad byte; the size
        // field follows its 4-byte id.
        WriteLe32(Staged.data() + (chunk.Offset - StagedOffset) + 4, chunk.Size);
    }
    // The pad byte is not counted in Size: 33 data bytes are written as 8 + 33 + 1 = 42, with a
    // size of 33.
    if (chunk.Size & 1u)
        Staged.push_back(0);
    Staging = false;
    const TRiffStatus st = WriteAll(Staged.data(), Staged.size(), StagedOffset);
    Staged.clear();
    Position = chunk.End();
    return st;
}

TRiffStatus TRiffFile::WriteAll(const std::uint8_t* data, std::size_t count, std::uint64_t offset)
{
    // Dropped before writing, since even a write that fails midway may have changed bytes the
    // block holds.
    BlockLength = 0;
    std::size_t done = 0;
    if (const TIoError error = MoveAll(count, done, [&](std::size_t at, std::size_t& n) {
            return Io.Write(FileHandle, data + at, count - at, offset + at, n);
        })) {
        Error = error;
        return TRiffStatus::IoError;
    }
    if (done < count) {
        // A regular file that takes nothing more is full.
        Error = {TIoErrc::NoSpace, 0};
        return TRiffStatus::IoError;
    }
    const std::uint64_t end = offset + count;
    // Overwriting in place leaves the known size alone; only a complete write past the end raises
    // it, sparing a new stat.
    if (end > FileStat.Size)
        FileStat.Size = end;
    return TRiffStatus::Ok;
}

TIoError TRiffFile::Truncate(std::uint64_t length)
{
    if (const TIoError error = Retrying([&] { return Io.Truncate(FileHandle, length); }))
        return Error = error;
    // The block may hold bytes beyond the new end, and later reads rely on FileStat.Size to find
    // that end.
    BlockLength = 0;
    FileStat.Size = length;
    return {};
}

TIoError TRiffFile::SyncData()
{
    if (const TIoError error = Retrying([&] { return Io.SyncData(FileHandle); }))
        return Error = error;
    return {};
}
