#pragma once
// The few file calls the reader and the writer make, behind an interface so
// that tests can fail or slow any one of them and each platform gives its own.
// Nothing here belongs to one platform: a handle is an opaque number, and an
// error is a kind the writer decides on plus the system's own code for its text.

#include <cstddef>
#include <cstdint>
#include <string>

enum class TIoErrc : std::uint8_t {
    None,
    Interrupted, // a signal: try again
    NotFound,    // the file, or a folder on its path, is missing
    IsFolder,
    AccessDenied,  // no permission to open it this way
    ReadOnlyMedia, // a read-only mount or medium
    InUse,         // another program holds it open in a way that shuts us out
    NameTooLong,
    NoSpace,
    Other,
};

struct TIoError {
    TIoErrc Code = TIoErrc::None;
    int Native = 0; // the system's code (errno, or a Windows error), for its text
    explicit operator bool() const { return Code != TIoErrc::None; }
};

// The system's text for an error, with a lower-case first letter ("input/output error").
std::string IoErrorText(const TIoError& error);

using TFileHandle = std::intptr_t;
inline constexpr TFileHandle NoFileHandle = -1;

struct TFileStat {
    bool IsRegular = false;
    bool ReadOnly = false; // owner-write bit clear, or the read-only attribute
    std::uint64_t Size = 0;
    std::uint64_t Device = 0; // with FileId, the file's identity on this machine
    std::uint64_t FileId = 0;
};

enum class TOpenMode : std::uint8_t { Read, ReadWrite };

class TFileIo {
public:
    virtual ~TFileIo() = default;
    // Never blocks on a FIFO or device, never takes a terminal as controlling one.
    virtual TIoError Open(const char* path, TOpenMode mode, TFileHandle& handle) = 0;
    virtual TIoError Fstat(TFileHandle handle, TFileStat& st) = 0;
    // The file at path without opening it; links followed.
    virtual TIoError Stat(const char* path, TFileStat& st) = 0;
    // Whether this process could open the file for writing, asked without
    // opening it so: None, AccessDenied or ReadOnlyMedia. handle is the same
    // file open for reading.
    virtual TIoError CheckWritable(const char* path, TFileHandle handle) = 0;
    // Moves up to count bytes at offset; done tells how many (0 at end of file).
    virtual TIoError Read(TFileHandle handle, void* buf, std::size_t count, std::uint64_t offset,
                          std::size_t& done) = 0;
    virtual TIoError Write(TFileHandle handle, const void* buf, std::size_t count, std::uint64_t offset,
                           std::size_t& done) = 0;
    virtual TIoError Truncate(TFileHandle handle, std::uint64_t length) = 0;
    // The file's data on the medium before it returns.
    virtual TIoError SyncData(TFileHandle handle) = 0;
    virtual TIoError Close(TFileHandle handle) = 0;

    // The real calls of this platform.
    static TFileIo& System();

    // ---- Keeping other programs out while a file is stamped ----
    // Asks that no other program open the file until the handle, open for
    // writing, is closed; their opens then wait for our close. None: held,
    // or the platform keeps them out by other means. InUse: another program
    // has the file open now. Any other error: this file system cannot hold
    // it, and the writer goes on without.
    virtual TIoError TakeLease(TFileHandle handle) = 0;
    // Whether another program has asked for the file since TakeLease held
    // it; it waits for our close, so whatever it means to do comes after.
    virtual bool LeaseBroken(TFileHandle handle) = 0;
};
