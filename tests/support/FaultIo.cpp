#include "support/FaultIo.h"

const char* IoCallName(TIoCall call)
{
    switch (call) {
    case TIoCall::OpenReadWrite: return "open-rw";
    case TIoCall::OpenReadOnly: return "open-ro";
    case TIoCall::Fstat: return "fstat";
    case TIoCall::Stat: return "stat";
    case TIoCall::Pread: return "pread";
    case TIoCall::Pwrite: return "pwrite";
    case TIoCall::Ftruncate: return "ftruncate";
    case TIoCall::Close: return "close";
    }
    return "?";
}

int TFaultIo::Total() const
{
    int total = 0;
    for (int c : Counts)
        total += c;
    return total;
}

void TFaultIo::Reset()
{
    for (int& c : Counts)
        c = 0;
    Faults.clear();
}

int TFaultIo::Check(TIoCall call)
{
    const int n = ++Counts[static_cast<int>(call)];
    if (BeforeCall)
        BeforeCall(call);
    for (TArmed& armed : Faults) {
        const TFault& f = armed.Fault;
        if (f.Call != call || (f.Once ? n != f.Nth : n < f.Nth))
            continue;
        if (f.ShortFirst && !armed.ShortDone) {
            armed.ShortDone = true;
            return 1;
        }
        return f.Errno ? -f.Errno : 1;
    }
    return 0;
}

int TFaultIo::OpenReadWrite(const char* path)
{
    if (const int f = Check(TIoCall::OpenReadWrite); f < 0)
        return f;
    return Real.OpenReadWrite(path);
}

int TFaultIo::OpenReadOnly(const char* path)
{
    if (const int f = Check(TIoCall::OpenReadOnly); f < 0)
        return f;
    return Real.OpenReadOnly(path);
}

int TFaultIo::Fstat(int fd, TFileStat& st)
{
    if (const int f = Check(TIoCall::Fstat); f < 0)
        return f;
    return Real.Fstat(fd, st);
}

int TFaultIo::Stat(const char* path, TFileStat& st)
{
    if (const int f = Check(TIoCall::Stat); f < 0)
        return f;
    return Real.Stat(path, st);
}

long TFaultIo::Pread(int fd, void* buf, std::size_t count, std::uint64_t offset)
{
    const int f = Check(TIoCall::Pread);
    if (f < 0)
        return f;
    if (f == 1 && count > 1)
        count /= 2;
    return Real.Pread(fd, buf, count, offset);
}

long TFaultIo::Pwrite(int fd, const void* buf, std::size_t count, std::uint64_t offset)
{
    const int f = Check(TIoCall::Pwrite);
    if (f < 0)
        return f;
    if (f == 1 && count > 1)
        count /= 2;
    return Real.Pwrite(fd, buf, count, offset);
}

int TFaultIo::Ftruncate(int fd, std::uint64_t length)
{
    if (const int f = Check(TIoCall::Ftruncate); f < 0)
        return f;
    return Real.Ftruncate(fd, length);
}

int TFaultIo::Close(int fd)
{
    // The descriptor is released even when close reports an error.
    const int f = Check(TIoCall::Close);
    const int rc = Real.Close(fd);
    return f < 0 ? f : rc;
}
