#pragma once
// The handful of system calls the chunk writer makes, behind an interface so
// that tests can fail any one of them. Results follow the kernel's convention:
// a negative value is -errno.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct TFileStat {
    bool IsRegular = false;
    bool OwnerWritable = false;
    std::uint64_t Size = 0;
};

class TFileIo {
public:
    virtual ~TFileIo() = default;

    // Opens for reading and writing without blocking on FIFOs or devices.
    virtual int OpenReadWrite(const char* path) = 0;
    virtual int OpenReadOnly(const char* path) = 0;
    virtual int Fstat(int fd, TFileStat& st) = 0;
    // Fills st for the path without opening it; used to tell a read-only file
    // from one we may not touch after an open was refused.
    virtual int Stat(const char* path, TFileStat& st) = 0;
    virtual long Pread(int fd, void* buf, std::size_t count, std::uint64_t offset) = 0;
    virtual long Pwrite(int fd, const void* buf, std::size_t count, std::uint64_t offset) = 0;
    virtual int Ftruncate(int fd, std::uint64_t length) = 0;
    virtual int Close(int fd) = 0;

    // The real calls of this platform.
    static TFileIo& System();
};
