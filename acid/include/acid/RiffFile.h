// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small RIFF reader and writer over TFileIo. It knows chunk headers, sizes
// and pad bytes; what a WAV file must look like is decided by its callers.

#include "acid/FileIo.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr std::uint32_t FourCC(const char (&s)[5])
{
    // The first character is the lowest byte, as in the file.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24);
}

inline constexpr std::uint32_t IdRiff = FourCC("RIFF");
inline constexpr std::uint32_t IdWave = FourCC("WAVE");
inline constexpr std::uint32_t IdFmt = FourCC("fmt ");
inline constexpr std::uint32_t IdData = FourCC("data");
inline constexpr std::uint32_t IdAcid = FourCC("acid");

inline constexpr std::uint64_t RiffHeaderSize = 8;
inline constexpr std::uint64_t RiffFormHeaderSize = 12; // "RIFF", size, form type

// Where one chunk lies in the file, and what its header says.
struct TChunkInfo {
    std::uint32_t Id = 0;
    std::uint32_t Size = 0;     // the size field: data bytes, pad byte not counted
    std::uint32_t FormType = 0; // for a RIFF form only
    std::uint64_t Offset = 0;   // of the 8-byte header
    std::uint64_t DataOffset = 0;
    std::uint64_t DataEnd() const { return DataOffset + Size; }
    // End of the chunk with its pad byte: where the next chunk begins.
    std::uint64_t End() const { return DataEnd() + (Size & 1u); }
};

enum class TRiffStatus {
    Ok,
    IoError,   // a file call failed; see LastError()
    NotRiff,   // no "RIFF" form of the asked type at offset 0
    OutOfForm, // a chunk's data runs past the end of its parent
    EndOfForm, // no further chunk in the parent
    ShortRead, // the file ended where a header was expected
};

// The bytes of a chunk being created, written in one call. A chunk the size
// of ours stays inline, so staging it costs no allocation.
class TStagedBytes {
public:
    void clear()
    {
        Count = 0;
        Spill.clear();
    }
    std::size_t size() const { return Count; }
    std::uint8_t* data() { return Spill.empty() ? Inline.data() : Spill.data(); }
    void push_back(std::uint8_t byte) { append(&byte, 1); }
    void append(const std::uint8_t* bytes, std::size_t count);

private:
    std::array<std::uint8_t, 64> Inline;
    std::vector<std::uint8_t> Spill;
    std::size_t Count = 0;
};

class TRiffFile {
public:
    explicit TRiffFile(TFileIo& io) : Io(io) {}
    ~TRiffFile() { Close(); }
    TRiffFile(const TRiffFile&) = delete;
    TRiffFile& operator=(const TRiffFile&) = delete;

    // Stat() is filled on success. With `lease`, a write lease is asked for
    // between the open and the stat, and what the system said is put there:
    // a stat under a lease is what the file stays until the close.
    TIoError Open(const std::string& path, bool forWriting, TIoError* lease = nullptr);
    // The close's own error counts: a write the system deferred may fail here.
    TIoError Close();
    bool IsOpen() const { return FileHandle != NoFileHandle; }
    TFileHandle Handle() const { return FileHandle; }
    const TFileStat& Stat() const { return FileStat; }
    std::uint64_t Length() const { return FileStat.Size; }
    // Takes the file's length and mode again.
    TIoError Restat();
    const TIoError& LastError() const { return Error; }
    void SetLastError(const TIoError& error) { Error = error; }

    void Seek(std::uint64_t position) { Position = position; }
    std::uint64_t Tell() const { return Position; }

    // Reads the form header at the current position; it must be "RIFF" with
    // the form type in form.FormType. The position ends after the form type.
    // The form header comes in one read of a block, with the chunk headers
    // behind it, for NextChunk to take from memory.
    TRiffStatus DescendRiff(TChunkInfo& form);
    // Reads the chunk header at the current position within parent and stays
    // at the start of its data. Up to peekBytes of the data are read in the
    // same call into Peek().
    TRiffStatus NextChunk(TChunkInfo& chunk, const TChunkInfo& parent, std::size_t peekBytes = 0);
    // Steps over chunks from the current position until one with chunk.Id.
    TRiffStatus DescendChunk(TChunkInfo& chunk, const TChunkInfo& parent);
    // Moves to the end of the chunk's data and pad byte. For a chunk made by
    // CreateChunk the staged bytes go to the file now, in one write.
    TRiffStatus Ascend(TChunkInfo& chunk);
    // Stages a header (after a zero pad byte when padBefore) at the current
    // position; Write() then adds to it until Ascend().
    void CreateChunk(TChunkInfo& chunk, bool padBefore);
    // Writes at the current position and advances, or stages while a chunk is
    // being created.
    TRiffStatus Write(const void* data, std::size_t count);
    TRiffStatus Read(void* data, std::size_t count);
    // Reads up to count bytes at offset in one call and tells how many came;
    // for a look at where the file ends.
    TRiffStatus ReadUpTo(void* data, std::size_t count, std::uint64_t offset, std::size_t& done);

    // What the reads have shown of the file's end since the open. A block
    // read that reaches past the length Open() took asks for one byte more
    // than the file should hold, so a sound file always answers short, and
    // the answer tells where the file ended at that moment.
    enum class TEndSeen : std::uint8_t {
        Not,       // no read reached the end
        AsStat,    // a read ended exactly at Length()
        Elsewhere, // a read ended before Length(), or went past it
    };
    TEndSeen EndSeen() const { return End; }
    TIoError Truncate(std::uint64_t length);
    // The file's data on the medium before anything written after this.
    TIoError SyncData();

    std::span<const std::uint8_t> Peek() const { return {PeekBytes.data(), PeekSize}; }

    // Headers are read a block at a time: a WAV file's chunk headers before
    // the audio, and those after it, mostly lie within one block each.
    static constexpr std::size_t BlockSize = 4096;

private:
    TRiffStatus ReadFromFile(std::uint8_t* data, std::size_t count, std::uint64_t offset);
    TRiffStatus FillBlock(std::uint64_t offset);
    TRiffStatus WriteAll(const std::uint8_t* data, std::size_t count, std::uint64_t offset);

    TFileIo& Io;
    TFileHandle FileHandle = NoFileHandle;
    TIoError Error;
    TFileStat FileStat;
    std::uint64_t Position = 0;
    std::array<std::uint8_t, 64> PeekBytes{};
    std::size_t PeekSize = 0;
    // Left uninitialised: only the bytes a read brought are ever used.
    std::array<std::uint8_t, BlockSize> Block;
    std::size_t BlockLength = 0;
    std::uint64_t BlockOffset = 0;
    TEndSeen End = TEndSeen::Not;
    TStagedBytes Staged;
    std::uint64_t StagedOffset = 0;
    bool Staging = false;
};

std::uint32_t ReadLe32(const std::uint8_t* p);
void WriteLe32(std::uint8_t* p, std::uint32_t value);
