#include "acid/RiffFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

std::uint32_t ReadLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void WriteLe32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

int TRiffFile::Open(const std::string& path, bool forWriting)
{
    Close();
    // A signal can interrupt an open on a network or user-space file system;
    // that says nothing about the file, so try again.
    int fd;
    do {
        fd = forWriting ? Io.OpenReadWrite(path.c_str()) : Io.OpenReadOnly(path.c_str());
    } while (fd == -EINTR);
    if (fd < 0)
        return Error = fd;
    Fd = fd;
    if (const int rc = Io.Fstat(Fd, FileStat); rc < 0) {
        Close();
        return Error = rc;
    }
    Position = 0;
    return 0;
}

int TRiffFile::Restat()
{
    if (const int rc = Io.Fstat(Fd, FileStat); rc < 0)
        return Error = rc;
    return 0;
}

int TRiffFile::Close()
{
    Cache.clear();
    Staging = false;
    Staged.clear();
    if (Fd < 0)
        return 0;
    const int rc = Io.Close(Fd);
    Fd = -1;
    return rc;
}

TRiffStatus TRiffFile::Read(void* data, std::size_t count)
{
    auto* out = static_cast<std::uint8_t*>(data);
    if (Position >= CacheOffset && Position + count <= CacheOffset + Cache.size()) {
        std::copy_n(Cache.begin() + static_cast<std::ptrdiff_t>(Position - CacheOffset), count, out);
        Position += count;
        return TRiffStatus::Ok;
    }
    const TRiffStatus st = ReadFromFile(out, count, Position);
    if (st == TRiffStatus::Ok)
        Position += count;
    return st;
}

TRiffStatus TRiffFile::ReadFromFile(std::uint8_t* out, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        const long n = Io.Pread(Fd, out + done, count - done, offset + done);
        if (n == -EINTR)
            continue;
        if (n < 0) {
            Error = static_cast<int>(n);
            return TRiffStatus::IoError;
        }
        if (n == 0)
            return TRiffStatus::ShortRead;
        done += static_cast<std::size_t>(n);
    }
    return TRiffStatus::Ok;
}

TRiffStatus TRiffFile::DescendRiff(TChunkInfo& form)
{
    std::uint8_t head[RiffFormHeaderSize];
    const std::uint64_t start = Position;
    if (start + RiffFormHeaderSize > Length())
        return TRiffStatus::NotRiff;
    Cache.assign(static_cast<std::size_t>(std::min<std::uint64_t>(RiffFormHeaderSize + RiffHeaderSize,
                                                                  Length() - start)),
                 0);
    CacheOffset = start;
    if (const TRiffStatus st = ReadFromFile(Cache.data(), Cache.size(), start); st != TRiffStatus::Ok) {
        Cache.clear();
        return st;
    }
    std::copy_n(Cache.begin(), sizeof head, head);
    Position = start + sizeof head;
    if (ReadLe32(head) != IdRiff || ReadLe32(head + 8) != form.FormType) {
        Position = start;
        return TRiffStatus::NotRiff;
    }
    form.Id = IdRiff;
    form.Size = ReadLe32(head + 4);
    form.Offset = start;
    form.DataOffset = start + RiffHeaderSize;
    return TRiffStatus::Ok;
}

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
    if (Position + RiffHeaderSize < limit)
        want += static_cast<std::size_t>(std::min<std::uint64_t>(peekBytes, limit - Position - RiffHeaderSize));
    std::uint8_t buf[RiffHeaderSize + 64] = {};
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
    PeekBytes.assign(buf + RiffHeaderSize, buf + want);
    Position = chunk.DataOffset;
    if (chunk.DataEnd() > parentEnd)
        return TRiffStatus::OutOfForm;
    return TRiffStatus::Ok;
}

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
    Staged.insert(Staged.end(), header, header + sizeof header);
    Position = chunk.DataOffset;
}

TRiffStatus TRiffFile::Write(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (Staging) {
        Staged.insert(Staged.end(), bytes, bytes + count);
        Position += count;
        return TRiffStatus::Ok;
    }
    const TRiffStatus st = WriteAll(bytes, count, Position);
    if (st == TRiffStatus::Ok)
        Position += count;
    return st;
}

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
        WriteLe32(Staged.data() + (chunk.Offset - StagedOffset) + 4, chunk.Size);
    }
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
    Cache.clear();
    std::size_t done = 0;
    while (done < count) {
        const long n = Io.Pwrite(Fd, data + done, count - done, offset + done);
        if (n == -EINTR)
            continue;
        if (n < 0) {
            Error = static_cast<int>(n);
            return TRiffStatus::IoError;
        }
        if (n == 0) {
            // A regular file that takes nothing is full.
            Error = -ENOSPC;
            return TRiffStatus::IoError;
        }
        done += static_cast<std::size_t>(n);
    }
    const std::uint64_t end = offset + count;
    if (end > FileStat.Size)
        FileStat.Size = end;
    return TRiffStatus::Ok;
}

int TRiffFile::Truncate(std::uint64_t length)
{
    int rc;
    do {
        rc = Io.Ftruncate(Fd, length);
    } while (rc == -EINTR);
    if (rc < 0)
        return Error = rc;
    Cache.clear();
    FileStat.Size = length;
    return 0;
}
