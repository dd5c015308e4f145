// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few file calls the reader and the writer make, behind an interface so
// that tests can fail or slow any one of them and each platform gives its own.
// Nothing here belongs to one platform: a handle is an opaque number, and an
// error is a kind the writer decides on plus the system's own code for its text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    Exists, // a new file was to be made where one is already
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
    // The file's own marks let its owner write it: its owner-write bit is
    // set, and it is neither immutable nor append-only. No access list can
    // refuse the owner what that bit grants, so for a process of that user
    // only the mount is left to ask. False where that cannot be told this
    // way.
    bool OwnerWritable = false;
    std::uint64_t Owner = 0; // the owning user's number, where OwnerWritable
    // Marked immutable or append-only: no open for writing is granted, to
    // any user. (Asking for access does not tell the second.)
    bool WriteLocked = false;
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
    // Which file path names now: st's Device and FileId, the rest as Stat
    // fills it or not at all. Asked for the identity alone, a network file
    // system answers from what it holds rather than with a round trip to its
    // server after each write. Where a platform has no such call, Stat.
    virtual TIoError StatIdentity(const char* path, TFileStat& st) { return Stat(path, st); }
    // Whether this process could open the file for writing, asked without
    // opening it so: None, AccessDenied or ReadOnlyMedia. handle is the same
    // file open for reading, stat what Fstat said of it.
    virtual TIoError CheckWritable(const char* path, TFileHandle handle, const TFileStat& stat) = 0;
    // Moves up to count bytes at offset; done tells how many (0 at end of file).
    virtual TIoError Read(TFileHandle handle, void* buf, std::size_t count, std::uint64_t offset,
                          std::size_t& done) = 0;
    virtual TIoError Write(TFileHandle handle, const void* buf, std::size_t count, std::uint64_t offset,
                           std::size_t& done) = 0;
    virtual TIoError Truncate(TFileHandle handle, std::uint64_t length) = 0;
    // The file's data on the medium before it returns.
    virtual TIoError SyncData(TFileHandle handle) = 0;
    virtual TIoError Close(TFileHandle handle) = 0;

    // The calls of the run journal, the one file the program makes. They go
    // through here too, so that a test can fail them like the writer's.
    //
    // Makes a file that must not exist yet (Exists when it does), open for
    // reading and writing, for the owner's eyes only.
    virtual TIoError CreateNew(const char* path, TFileHandle& handle) = 0;
    // Makes the folder and any missing above it. The folder itself, new or
    // found, ends up the owner's alone when it is the owner's.
    virtual TIoError MakePrivateFolder(const char* path) = 0;
    // The names in a folder, without "." and "..", in no set order.
    virtual TIoError ListFolder(const char* path, std::vector<std::string>& names) = 0;
    virtual TIoError Remove(const char* path) = 0;
    // Sets the file's length with its room on the disk taken now, so that
    // bytes put below it later cannot meet a full disk (NoSpace comes here).
    virtual TIoError Reserve(TFileHandle handle, std::uint64_t length) = 0;
    // Maps the first length bytes of the file, shared: bytes copied there are
    // the file's at once, in the system's cache, even when the process dies
    // right after. An error: this file system maps no files.
    virtual TIoError Map(TFileHandle handle, std::uint64_t length, void*& base) = 0;
    virtual void Unmap(void* base, std::uint64_t length) = 0;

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

// Passes every call on to another TFileIo; tests and benchmarks override the
// calls they watch, slow or fail.
class TForwardingIo : public TFileIo {
public:
    explicit TForwardingIo(TFileIo& inner = TFileIo::System()) : Inner(inner) {}
    TIoError Open(const char* path, TOpenMode mode, TFileHandle& handle) override
    {
        return Inner.Open(path, mode, handle);
    }
    TIoError Fstat(TFileHandle handle, TFileStat& st) override { return Inner.Fstat(handle, st); }
    TIoError Stat(const char* path, TFileStat& st) override { return Inner.Stat(path, st); }
    TIoError CheckWritable(const char* path, TFileHandle handle, const TFileStat& stat) override
    {
        return Inner.CheckWritable(path, handle, stat);
    }
    TIoError Read(TFileHandle handle, void* buf, std::size_t count, std::uint64_t offset, std::size_t& done) override
    {
        return Inner.Read(handle, buf, count, offset, done);
    }
    TIoError Write(TFileHandle handle, const void* buf, std::size_t count, std::uint64_t offset,
                   std::size_t& done) override
    {
        return Inner.Write(handle, buf, count, offset, done);
    }
    TIoError Truncate(TFileHandle handle, std::uint64_t length) override { return Inner.Truncate(handle, length); }
    TIoError SyncData(TFileHandle handle) override { return Inner.SyncData(handle); }
    TIoError Close(TFileHandle handle) override { return Inner.Close(handle); }
    TIoError CreateNew(const char* path, TFileHandle& handle) override { return Inner.CreateNew(path, handle); }
    TIoError MakePrivateFolder(const char* path) override { return Inner.MakePrivateFolder(path); }
    TIoError ListFolder(const char* path, std::vector<std::string>& names) override
    {
        return Inner.ListFolder(path, names);
    }
    TIoError Remove(const char* path) override { return Inner.Remove(path); }
    TIoError Reserve(TFileHandle handle, std::uint64_t length) override { return Inner.Reserve(handle, length); }
    TIoError Map(TFileHandle handle, std::uint64_t length, void*& base) override
    {
        return Inner.Map(handle, length, base);
    }
    void Unmap(void* base, std::uint64_t length) override { Inner.Unmap(base, length); }
    TIoError TakeLease(TFileHandle handle) override { return Inner.TakeLease(handle); }
    bool LeaseBroken(TFileHandle handle) override { return Inner.LeaseBroken(handle); }

protected:
    TFileIo& Inner;
};

// Where the program keeps its state between runs: beatstamp in
// $XDG_STATE_HOME when that is an absolute path, else in ~/.local/state; on
// Windows Beatstamp in the user's local application data folder. Empty when
// the system names no such place.
std::string ProgramStateFolder();
// path as an absolute path, resolved against the current folder the way the
// system resolves it, so that it names the same file from anywhere. Empty
// when the current folder cannot be told.
std::string AbsolutePath(const std::string& path);
// The same for a caller that resolves a path per file: path itself when it
// is absolute already, else into, whose room is kept from call to call, made
// to hold it. Null when the current folder cannot be told.
const std::string* ResolveAbsolutePath(const std::string& path, std::string& into);
// Joins a folder and a name with this platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);
