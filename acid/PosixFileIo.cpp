// SPDX-License-Identifier: GPL-3.0-or-later
// The file calls of the reader and the writer on POSIX systems.

#include "acid/FileIo.h"

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace {

TIoError FromErrno(int error)
{
    TIoErrc code;
    switch (error) {
    case 0: return {};
    case EINTR: code = TIoErrc::Interrupted; break;
    case ENOENT:
    case ENOTDIR: code = TIoErrc::NotFound; break;
    case EISDIR: code = TIoErrc::IsFolder; break;
    case EACCES:
    case EPERM: code = TIoErrc::AccessDenied; break;
    case EROFS: code = TIoErrc::ReadOnlyMedia; break;
    case ETXTBSY:
    // An open that would have to wait for another program's lease to end.
    case EAGAIN: code = TIoErrc::InUse; break;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK: code = TIoErrc::InUse; break;
#endif
    case ENAMETOOLONG: code = TIoErrc::NameTooLong; break;
    case ENOSPC:
    case EDQUOT: code = TIoErrc::NoSpace; break;
    case EEXIST: code = TIoErrc::Exists; break;
    default: code = TIoErrc::Other; break;
    }
    return {code, error};
}

TIoError LastError()
{
    return FromErrno(errno);
}

int Fd(TFileHandle handle)
{
    return static_cast<int>(handle);
}

void FillStat(const struct stat& s, TFileStat& st)
{
    st.IsRegular = S_ISREG(s.st_mode);
    // The owner's write bit is the file's read-only mark: it binds root too.
    st.ReadOnly = (s.st_mode & S_IWUSR) == 0;
    st.Size = static_cast<std::uint64_t>(s.st_size);
    st.Device = static_cast<std::uint64_t>(s.st_dev);
    st.FileId = static_cast<std::uint64_t>(s.st_ino);
}

#ifdef F_SETLEASE
// A lease that another program's open breaks is announced with SIGIO, whose
// default action ends the process. The break itself needs no handler: the
// writer asks the lease's state. So the signal is ignored, unless the
// program already handles it.
void KeepLeaseBreaksHarmless()
{
    static const bool done = [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGIO, &ignore, nullptr);
        }
        return true;
    }();
    (void)done;
}

// A network file system answers a lease with EAGAIN when the server has not
// handed this client the file (NFS without a delegation, SMB without an
// oplock): no other program here needs to have it open. Such a refusal says
// nothing, and the writer goes on as it does without leases.
bool RemoteFileSystemType(int fd)
{
#ifdef __linux__
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x00C36400UL: // Ceph
    case 0x01021997UL: // 9P
    case 0x5346414FUL: // AFS
    case 0x6B414653UL: // kAFS
    case 0x73757245UL: // Coda
    case 0x01161970UL: // GFS2
    case 0x7461636FUL: // OCFS2
        return true;
    default: return false;
    }
#else
    (void)fd;
    return false;
#endif
}

// The type of a file's file system, asked once per file system: on a share
// fstatfs is a round trip to the server for every file, where the fstat of
// an open file is answered from the client's cache.
bool RemoteFileSystem(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return RemoteFileSystemType(fd);
    static std::mutex lock;
    static std::vector<std::pair<dev_t, bool>> known;
    {
        const std::scoped_lock hold(lock);
        for (const auto& [device, remote] : known)
            if (device == st.st_dev)
                return remote;
    }
    const bool remote = RemoteFileSystemType(fd);
    const std::scoped_lock hold(lock);
    known.emplace_back(st.st_dev, remote);
    return remote;
}
#endif

// Whether the file's mount is read-only, asked once per folder for a
// second at a time: a mount's flag is the same for every file of a folder,
// and on a share each statvfs is a round trip to the server. (Per folder,
// not per file system: a read-only bind mount shares its device with the
// writable one. A second, so that a remount is seen when the folder is
// read again.)
bool ReadOnlyMount(const char* path, int fd)
{
    using Clock = std::chrono::steady_clock;
    const char* slash = std::strrchr(path, '/');
    const std::string folder = slash ? std::string(path, static_cast<std::size_t>(slash - path + 1)) : std::string();
    static std::mutex lock;
    static std::string lastFolder;
    static bool lastReadOnly = false;
    static Clock::time_point asked{};
    const Clock::time_point now = Clock::now();
    {
        const std::scoped_lock hold(lock);
        if (now - asked < std::chrono::seconds(1) && folder == lastFolder)
            return lastReadOnly;
    }
    struct statvfs vfs {};
    const bool readOnly = ::fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
    const std::scoped_lock hold(lock);
    lastFolder = folder;
    lastReadOnly = readOnly;
    asked = now;
    return readOnly;
}

// Where the file system tells no immutable or append-only marks (a FUSE or
// NFS share), the mode bits cannot say for sure that the owner may write:
// the server decides. Its answer for one file of a folder, when the bits
// said yes, stands for the folder's other files whose bits say the same, for
// a second: on a share each question is a round trip, and its files seldom
// differ where their bits do not.
class TFolderVouch {
public:
    bool Vouched(const char* path)
    {
        const std::string folder = FolderOf(path);
        const std::scoped_lock hold(Lock);
        return std::chrono::steady_clock::now() - When < std::chrono::seconds(1) && folder == Folder;
    }
    void Vouch(const char* path)
    {
        std::string folder = FolderOf(path);
        const std::scoped_lock hold(Lock);
        Folder = std::move(folder);
        When = std::chrono::steady_clock::now();
    }

private:
    static std::string FolderOf(const char* path)
    {
        const char* slash = std::strrchr(path, '/');
        return slash ? std::string(path, static_cast<std::size_t>(slash - path + 1)) : std::string();
    }
    std::mutex Lock;
    std::string Folder;
    std::chrono::steady_clock::time_point When{};
};

class TPosixFileIo final : public TFileIo {
public:
    TIoError Open(const char* path, TOpenMode mode, TFileHandle& handle) override
    {
        // O_NONBLOCK keeps a FIFO or device named like a WAV file from hanging
        // us; the caller refuses anything that is not a regular file.
        const int flags = (mode == TOpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        const int fd = ::open(path, flags);
        if (fd < 0) {
            handle = NoFileHandle;
            return LastError();
        }
        handle = fd;
        return {};
    }
    TIoError Fstat(TFileHandle handle, TFileStat& st) override
    {
#ifdef STATX_BASIC_STATS
        // statx tells the immutable and append-only marks in the same call.
        struct statx x {};
        if (::statx(Fd(handle), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &x) == 0) {
            struct stat s {};
            s.st_mode = x.stx_mode;
            s.st_size = static_cast<off_t>(x.stx_size);
            s.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
            s.st_ino = x.stx_ino;
            FillStat(s, st);
            const std::uint64_t locked = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
            st.WriteLocked = (x.stx_attributes & locked) != 0;
            st.OwnerWritable = !st.ReadOnly && !st.WriteLocked && (x.stx_attributes_mask & locked) == locked;
            st.Owner = x.stx_uid;
            return {};
        }
        if (errno != ENOSYS)
            return LastError();
#endif
        struct stat s {};
        if (::fstat(Fd(handle), &s) < 0)
            return LastError();
        FillStat(s, st);
        return {};
    }
    TIoError Stat(const char* path, TFileStat& st) override
    {
        struct stat s {};
        if (::stat(path, &s) < 0)
            return LastError();
        FillStat(s, st);
        return {};
    }
    TIoError StatIdentity(const char* path, TFileStat& st) override
    {
#ifdef STATX_INO
        // The inode number is never made stale by a write, so FUSE and NFS
        // clients answer this without asking their server again.
        struct statx x {};
        if (::statx(AT_FDCWD, path, 0, STATX_INO, &x) == 0) {
            st = {};
            st.Device = makedev(x.stx_dev_major, x.stx_dev_minor);
            st.FileId = x.stx_ino;
            return {};
        }
        if (errno != ENOSYS)
            return LastError();
#endif
        return Stat(path, st);
    }
    TIoError CheckWritable(const char* path, TFileHandle handle, const TFileStat& stat) override
    {
        // In the kernel's own order for an open for writing: the mount first,
        // then the permission of this process's effective user and group.
        if (ReadOnlyMount(path, Fd(handle)))
            return {TIoErrc::ReadOnlyMedia, EROFS};
        if (stat.WriteLocked)
            return {TIoErrc::AccessDenied, EPERM};
        // Whose process this is is asked here, where the answer is wanted,
        // not with every fstat a stamp makes.
        const bool owners = !stat.ReadOnly && stat.Owner == ::geteuid();
        if (owners && (stat.OwnerWritable || Vouch.Vouched(path)))
            return {};
        if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) < 0) {
            const TIoError error = LastError();
            if (error.Code == TIoErrc::AccessDenied || error.Code == TIoErrc::ReadOnlyMedia)
                return error;
            // Anything else (the name went away meanwhile) is no forecast of
            // a refusal; the open for writing will tell.
            return {};
        }
        if (owners)
            Vouch.Vouch(path);
        return {};
    }
    TIoError Read(TFileHandle handle, void* buf, std::size_t count, std::uint64_t offset, std::size_t& done) override
    {
        const ssize_t n = ::pread(Fd(handle), buf, count, static_cast<off_t>(offset));
        done = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n < 0 ? LastError() : TIoError{};
    }
    TIoError Write(TFileHandle handle, const void* buf, std::size_t count, std::uint64_t offset,
                   std::size_t& done) override
    {
        const ssize_t n = ::pwrite(Fd(handle), buf, count, static_cast<off_t>(offset));
        done = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n < 0 ? LastError() : TIoError{};
    }
    TIoError Truncate(TFileHandle handle, std::uint64_t length) override
    {
        return ::ftruncate(Fd(handle), static_cast<off_t>(length)) < 0 ? LastError() : TIoError{};
    }
    TIoError SyncData(TFileHandle handle) override
    {
        return ::fdatasync(Fd(handle)) < 0 ? LastError() : TIoError{};
    }
    TIoError Close(TFileHandle handle) override
    {
        // The descriptor is gone even when close reports an error, so it is
        // never closed twice; the error is a write that did not make it.
        return ::close(Fd(handle)) < 0 ? LastError() : TIoError{};
    }
    TIoError CreateNew(const char* path, TFileHandle& handle) override
    {
        const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) {
            handle = NoFileHandle;
            return LastError();
        }
        handle = fd;
        return {};
    }
    TIoError MakePrivateFolder(const char* path) override
    {
        // Each missing folder on the way, as mkdir -p; those above the last
        // keep the umask's modes, as any program's would.
        std::string made(path);
        for (std::size_t at = made.find('/', 1); at != std::string::npos; at = made.find('/', at + 1)) {
            made[at] = '\0';
            if (::mkdir(made.c_str(), 0700) < 0 && errno != EEXIST)
                return LastError();
            made[at] = '/';
        }
        if (::mkdir(path, 0700) < 0 && errno != EEXIST)
            return LastError();
        struct stat s {};
        if (::stat(path, &s) < 0)
            return LastError();
        if (!S_ISDIR(s.st_mode))
            return {TIoErrc::Other, ENOTDIR};
        // A folder that was there before with wider modes is narrowed: its
        // files name the user's files. Someone else's is left alone; the
        // journal's own mode still keeps it private.
        if (s.st_uid == ::geteuid() && (s.st_mode & 077) != 0 && ::chmod(path, 0700) < 0)
            return LastError();
        return {};
    }
    TIoError ListFolder(const char* path, std::vector<std::string>& names) override
    {
        DIR* dir = ::opendir(path);
        if (!dir)
            return LastError();
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                names.emplace_back(name);
        }
        const int error = errno;
        ::closedir(dir);
        return FromErrno(error);
    }
    TIoError Remove(const char* path) override
    {
        return ::unlink(path) < 0 ? LastError() : TIoError{};
    }
    TIoError Reserve(TFileHandle handle, std::uint64_t length) override
    {
        // The blocks are allocated now: a full disk answers here, never as a
        // fault on a mapped page later.
        int error;
        do
            error = ::posix_fallocate(Fd(handle), 0, static_cast<off_t>(length));
        while (error == EINTR);
        return FromErrno(error);
    }
    TIoError Map(TFileHandle handle, std::uint64_t length, void*& base) override
    {
        base = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, Fd(handle), 0);
        if (base == MAP_FAILED) {
            base = nullptr;
            return LastError();
        }
        return {};
    }
    void Unmap(void* base, std::uint64_t length) override
    {
        ::munmap(base, static_cast<std::size_t>(length));
    }

    // A write lease: granted only while no other descriptor has the file
    // open, in this process or any other; an open by anyone else then waits
    // until our close (or fails at once with O_NONBLOCK) and marks the lease
    // as breaking. The close lets it go.
    TIoError TakeLease(TFileHandle handle) override
    {
#ifdef F_SETLEASE
        KeepLeaseBreaksHarmless();
        // Any open of the file refuses the lease, however brief: an indexer
        // or a backup looking at it for a moment. Asked again a few times
        // over two milliseconds, only a program that keeps it open is told.
        // A share's refusal is told at once, with no waits.
        int error = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0) {
                const timespec pause{0, 1'000'000};
                ::nanosleep(&pause, nullptr);
            }
            if (::fcntl(Fd(handle), F_SETLEASE, F_WRLCK) == 0)
                return {};
            error = errno;
            if ((error != EAGAIN && error != EBUSY) || (attempt == 0 && RemoteFileSystem(Fd(handle))))
                // Not the file's owner without CAP_LEASE, a file system
                // without leases, or a share that has not handed us the
                // file: nothing is held.
                return {TIoErrc::Other, error};
        }
        return {TIoErrc::InUse, error};
#else
        (void)handle;
        return {TIoErrc::Other, ENOTSUP};
#endif
    }
    bool LeaseBroken(TFileHandle handle) override
    {
#ifdef F_SETLEASE
        // A lease being broken reports what it is breaking to: a read lease
        // or none.
        return ::fcntl(Fd(handle), F_GETLEASE) != F_WRLCK;
#else
        (void)handle;
        return true;
#endif
    }

private:
    TFolderVouch Vouch;
};

} // namespace

std::string IoErrorText(const TIoError& error)
{
    // An error the program decided on itself carries no system code.
    int native = error.Native;
    if (native == 0) {
        switch (error.Code) {
        case TIoErrc::None: return {};
        case TIoErrc::Interrupted: native = EINTR; break;
        case TIoErrc::NotFound: native = ENOENT; break;
        case TIoErrc::IsFolder: native = EISDIR; break;
        case TIoErrc::AccessDenied: native = EACCES; break;
        case TIoErrc::ReadOnlyMedia: native = EROFS; break;
        case TIoErrc::InUse: native = ETXTBSY; break;
        case TIoErrc::NameTooLong: native = ENAMETOOLONG; break;
        case TIoErrc::NoSpace: native = ENOSPC; break;
        case TIoErrc::Other: native = EIO; break;
        case TIoErrc::Exists: native = EEXIST; break;
        }
    }
    std::string text = std::strerror(native);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

TFileIo& TFileIo::System()
{
    static TPosixFileIo io;
    return io;
}

std::string ProgramStateFolder()
{
    // A relative XDG_STATE_HOME is to be ignored, as any XDG folder variable.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return JoinPath(state, "beatstamp");
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return {};
    return std::string(home) + "/.local/state/beatstamp";
}

const std::string* ResolveAbsolutePath(const std::string& path, std::string& into)
{
    if (!path.empty() && path[0] == '/')
        return &path;
    into = AbsolutePath(path);
    return into.empty() ? nullptr : &into;
}

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    // "./a/../b.wav" joined to the current folder names what the system
    // found from there: ".." is resolved by the system, through any link,
    // as it was at the stamp.
    std::string folder(256, '\0');
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return {};
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return JoinPath(folder, path);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}
