// POSIX implementation of the writer's system calls.

#include "acid/FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int NegErrno(int result)
{
    return result < 0 ? -errno : result;
}

void FillStat(const struct stat& s, TFileStat& st)
{
    st.IsRegular = S_ISREG(s.st_mode);
    st.OwnerWritable = (s.st_mode & S_IWUSR) != 0;
    st.Size = static_cast<std::uint64_t>(s.st_size);
}

class TPosixFileIo final : public TFileIo {
public:
    int OpenReadWrite(const char* path) override
    {
        // O_NONBLOCK keeps a FIFO or device named like a WAV file from hanging
        // us; the caller refuses anything that is not a regular file.
        return NegErrno(::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
    int OpenReadOnly(const char* path) override
    {
        return NegErrno(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
    int Fstat(int fd, TFileStat& st) override
    {
        struct stat s {};
        if (::fstat(fd, &s) < 0)
            return -errno;
        FillStat(s, st);
        return 0;
    }
    int Stat(const char* path, TFileStat& st) override
    {
        struct stat s {};
        if (::stat(path, &s) < 0)
            return -errno;
        FillStat(s, st);
        return 0;
    }
    long Pread(int fd, void* buf, std::size_t count, std::uint64_t offset) override
    {
        const ssize_t n = ::pread(fd, buf, count, static_cast<off_t>(offset));
        return n < 0 ? -errno : static_cast<long>(n);
    }
    long Pwrite(int fd, const void* buf, std::size_t count, std::uint64_t offset) override
    {
        const ssize_t n = ::pwrite(fd, buf, count, static_cast<off_t>(offset));
        return n < 0 ? -errno : static_cast<long>(n);
    }
    int Ftruncate(int fd, std::uint64_t length) override
    {
        return NegErrno(::ftruncate(fd, static_cast<off_t>(length)));
    }
    int Close(int fd) override { return NegErrno(::close(fd)); }
};

} // namespace

TFileIo& TFileIo::System()
{
    static TPosixFileIo io;
    return io;
}
