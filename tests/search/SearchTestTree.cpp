#include "SearchTestTree.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace {

void Check(bool Ok, const std::string& What, const std::string& Path)
{
    if (!Ok)
        throw std::runtime_error(What + " failed for " + Path + ": " + std::to_string(errno));
}

} // namespace

void MakeFile(const std::string& Path)
{
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(Fd >= 0, "creat", Path);
    ::close(Fd);
}

void MakeDir(const std::string& Path, unsigned Mode)
{
    Check(::mkdir(Path.c_str(), 0755) == 0, "mkdir", Path);
    Check(::chmod(Path.c_str(), Mode) == 0, "chmod", Path);
}

void MakeLink(const std::string& Target, const std::string& Path)
{
    Check(::symlink(Target.c_str(), Path.c_str()) == 0, "symlink", Path);
}

void MakeFifo(const std::string& Path)
{
    Check(::mkfifo(Path.c_str(), 0644) == 0, "mkfifo", Path);
}

void MakeChain(const std::string& Root, const std::string& Name, std::size_t Levels,
               const std::vector<std::size_t>& FileAt, const std::string& File)
{
    int Fd = ::open(Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(Fd >= 0, "open", Root);
    for (std::size_t Level = 1; Level <= Levels; ++Level) {
        Check(::mkdirat(Fd, Name.c_str(), 0755) == 0, "mkdirat level " + std::to_string(Level), Root);
        const int Next = ::openat(Fd, Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(Fd);
        Fd = Next;
        Check(Fd >= 0, "openat level " + std::to_string(Level), Root);
        if (std::find(FileAt.begin(), FileAt.end(), Level) != FileAt.end()) {
            const int F = ::openat(Fd, File.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            Check(F >= 0, "creat level " + std::to_string(Level), Root);
            ::close(F);
        }
    }
    ::close(Fd);
}

void RemoveChain(const std::string& Root, const std::string& Name, const std::string& File)
{
    int Fd = ::open(Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(Fd >= 0, "open", Root);
    std::size_t Depth = 0;
    for (;;) {
        ::unlinkat(Fd, File.c_str(), 0);
        const int Next = ::openat(Fd, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Next < 0)
            break;
        ::close(Fd);
        Fd = Next;
        ++Depth;
    }
    for (; Depth > 0; --Depth) {
        const int Up = ::openat(Fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(Fd);
        Fd = Up;
        Check(Fd >= 0, "openat ..", Root);
        Check(::unlinkat(Fd, Name.c_str(), AT_REMOVEDIR) == 0, "rmdir", Root);
    }
    ::close(Fd);
}

bool RunInChild(const std::function<std::vector<std::string>()>& Body, std::vector<std::string>& Out)
{
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t Pid = ::fork();
    if (Pid < 0)
        throw std::runtime_error("fork failed");
    if (Pid == 0) {
        ::close(Pipe[0]);
        std::string Bytes;
        try {
            for (const std::string& S : Body())
                Bytes.append(S).push_back('\0');
        } catch (...) {
            ::_exit(4);
        }
        std::size_t Done = 0;
        while (Done < Bytes.size()) {
            const ssize_t N = ::write(Pipe[1], Bytes.data() + Done, Bytes.size() - Done);
            if (N <= 0)
                ::_exit(3);
            Done += static_cast<std::size_t>(N);
        }
        ::_exit(0);
    }
    ::close(Pipe[1]);
    std::string Bytes;
    char Buf[4096];
    ssize_t N;
    while ((N = ::read(Pipe[0], Buf, sizeof Buf)) > 0)
        Bytes.append(Buf, static_cast<std::size_t>(N));
    ::close(Pipe[0]);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == ChildCannotRun)
        return false;
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        throw std::runtime_error("child failed with status " + std::to_string(Status));
    Out.clear();
    for (std::size_t Start = 0; Start < Bytes.size();) {
        const std::size_t End = Bytes.find('\0', Start);
        Out.push_back(Bytes.substr(Start, End - Start));
        Start = End + 1;
    }
    return true;
}
