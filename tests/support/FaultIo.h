// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A TFileIo that passes calls to the real system, except the ones a test asks
// to fail. Calls are counted per kind, so a test can fail "the 2nd write".

#include "acid/FileIo.h"

#include <functional>
#include <string>
#include <vector>

enum class TIoCall {
    OpenReadWrite,
    OpenReadOnly,
    Fstat,
    Stat,
    Pread,
    Pwrite,
    Ftruncate,
    Close,
    CheckWritable,
    SyncData,
    // The journal's own calls.
    CreateNew,
    MakeFolder,
    ListFolder,
    Remove,
    Reserve,
    Map,
    // The write lease a stamp holds.
    TakeLease,
    LeaseBroken,
};

inline constexpr int IoCallKinds = 18;

const char* IoCallName(TIoCall call);

struct TFault {
    TIoCall Call = TIoCall::Pwrite;
    int Nth = 1;      // 1-based count of calls of that kind
    int Errno = 0;    // fail with this POSIX error number; 0 means a short transfer instead
    bool Once = true; // only the nth call fails, later calls pass through
    // With Errno set and Once false: the nth call moves half its bytes, every
    // later one fails, as a disk that fills up mid-write.
    bool ShortFirst = false;
};

// The error a failing call reports for a POSIX error number, as the system's
// own file calls would.
TIoError FaultError(int errnoValue);

class TFaultIo final : public TFileIo {
public:
    explicit TFaultIo(TFileIo& real = TFileIo::System()) : Real(real) {}

    // Faults add up: a test can fail a write and then the undo as well.
    void Inject(const TFault& fault) { Faults.push_back({fault, false}); }
    int Count(TIoCall call) const { return Counts[static_cast<int>(call)]; }
    int Total() const;
    void Reset();
    // Runs before each call of the given kind reaches the system.
    std::function<void(TIoCall)> BeforeCall;
    // The handle of the last file opened, for a test that acts on it as the
    // system would.
    TFileHandle LastHandle = NoFileHandle;

    TIoError Open(const char* path, TOpenMode mode, TFileHandle& handle) override;
    TIoError Fstat(TFileHandle handle, TFileStat& st) override;
    TIoError Stat(const char* path, TFileStat& st) override;
    // A stat of the path: counted and failed as Stat, answered by the real
    // call of its own.
    TIoError StatIdentity(const char* path, TFileStat& st) override;
    TIoError CheckWritable(const char* path, TFileHandle handle, const TFileStat& stat) override;
    TIoError Read(TFileHandle handle, void* buf, std::size_t count, std::uint64_t offset, std::size_t& done) override;
    TIoError Write(TFileHandle handle, const void* buf, std::size_t count, std::uint64_t offset,
                   std::size_t& done) override;
    TIoError Truncate(TFileHandle handle, std::uint64_t length) override;
    TIoError SyncData(TFileHandle handle) override;
    TIoError Close(TFileHandle handle) override;
    TIoError CreateNew(const char* path, TFileHandle& handle) override;
    TIoError MakePrivateFolder(const char* path) override;
    TIoError ListFolder(const char* path, std::vector<std::string>& names) override;
    TIoError Remove(const char* path) override;
    TIoError Reserve(TFileHandle handle, std::uint64_t length) override;
    TIoError Map(TFileHandle handle, std::uint64_t length, void*& base) override;
    void Unmap(void* base, std::uint64_t length) override;
    // A failed lease is one the file system cannot hold (EAGAIN: another
    // program has the file open); a failed look at it counts as broken.
    TIoError TakeLease(TFileHandle handle) override;
    bool LeaseBroken(TFileHandle handle) override;

private:
    // None: go on; a short transfer when Short is set; otherwise the error.
    TIoError Check(TIoCall call, bool& shortTransfer);

    TFileIo& Real;
    struct TArmed {
        TFault Fault;
        bool ShortDone;
    };
    std::vector<TArmed> Faults;
    int Counts[IoCallKinds] = {};
};
