#pragma once
// A TFileIo that passes calls to the real system, except the ones a test asks
// to fail. Calls are counted per kind, so a test can fail "the 2nd write".

#include "acid/FileIo.h"

#include <functional>
#include <string>
#include <vector>

enum class TIoCall { OpenReadWrite, OpenReadOnly, Fstat, Stat, Pread, Pwrite, Ftruncate, Close };

const char* IoCallName(TIoCall call);

struct TFault {
    TIoCall Call = TIoCall::Pwrite;
    int Nth = 1;          // 1-based count of calls of that kind
    int Errno = 0;        // fail with -Errno; 0 means a short transfer instead
    bool Once = true;     // only the nth call fails, later calls pass through
    // With Errno set and Once false: the nth call moves half its bytes, every
    // later one fails, as a disk that fills up mid-write.
    bool ShortFirst = false;
};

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

    int OpenReadWrite(const char* path) override;
    int OpenReadOnly(const char* path) override;
    int Fstat(int fd, TFileStat& st) override;
    int Stat(const char* path, TFileStat& st) override;
    long Pread(int fd, void* buf, std::size_t count, std::uint64_t offset) override;
    long Pwrite(int fd, const void* buf, std::size_t count, std::uint64_t offset) override;
    int Ftruncate(int fd, std::uint64_t length) override;
    int Close(int fd) override;

private:
    // 0: go on; otherwise the -errno to return, or 1 for a short transfer.
    int Check(TIoCall call);

    TFileIo& Real;
    struct TArmed {
        TFault Fault;
        bool ShortDone;
    };
    std::vector<TArmed> Faults;
    int Counts[8] = {};
};
