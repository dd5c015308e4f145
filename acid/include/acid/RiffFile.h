#pragma once
// A small RIFF reader and writer over TFileIo. It knows chunk headers, sizes
// and pad bytes; what a WAV file must look like is decided by its callers.

#include "acid/FileIo.h"

#include <cstdint>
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
    IoError,    // a file call failed; see LastError()
    NotRiff,    // no "RIFF" form of the asked type at offset 0
    OutOfForm,  // a chunk's data runs past the end of its parent
    EndOfForm,  // no further chunk in the parent
    ShortRead,  // the file ended where a header was expected
};

class TRiffFile {
public:
    explicit TRiffFile(TFileIo& io) : Io(io) {}
    ~TRiffFile() { Close(); }
    TRiffFile(const TRiffFile&) = delete;
    TRiffFile& operator=(const TRiffFile&) = delete;

    // Stat() is filled on success.
    TIoError Open(const std::string& path, bool forWriting);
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
    // The first chunk header and firstPeek bytes of its data come in the same
    // read, for NextChunk to take from memory.
    TRiffStatus DescendRiff(TChunkInfo& form, std::size_t firstPeek = 0);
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
    TIoError Truncate(std::uint64_t length);
    // The file's data on the medium before anything written after this.
    TIoError SyncData();

    const std::vector<std::uint8_t>& Peek() const { return PeekBytes; }

private:
    TRiffStatus ReadFromFile(std::uint8_t* data, std::size_t count, std::uint64_t offset);
    TRiffStatus WriteAll(const std::uint8_t* data, std::size_t count, std::uint64_t offset);

    TFileIo& Io;
    TFileHandle FileHandle = NoFileHandle;
    TIoError Error;
    TFileStat FileStat;
    std::uint64_t Position = 0;
    std::vector<std::uint8_t> PeekBytes;
    // The form header is read together with the first chunk header, which
    // saves one system call per file; later reads of those bytes come from here.
    std::vector<std::uint8_t> Cache;
    std::uint64_t CacheOffset = 0;
    std::vector<std::uint8_t> Staged;
    std::uint64_t StagedOffset = 0;
    bool Staging = false;
};

std::uint32_t ReadLe32(const std::uint8_t* p);
void WriteLe32(std::uint8_t* p, std::uint32_t value);
