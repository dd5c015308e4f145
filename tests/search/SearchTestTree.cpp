// SPDX-License-Identifier: GPL-3.0-or-later
#include "SearchTestTree.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Builds and removes small folder trees on the real file system through direct system calls. Each
// builder puts the result of its calls through one check, which throws an exception with the step,
// the path and errno, so a test does not go on with half a tree. The chain functions move from one
// open folder to the next instead of using full paths, and between steps they hold a single
// descriptor, so depth does not use up the open file limit.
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
    // The umask cuts the mode given to mkdir but not the one given to chmod, so Mode arrives
    // exactly, even 0.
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
        // The descent ends where no folder called Name can be opened; Depth then equals the number
        // of levels entered.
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
        // The folder just left is empty by now: File went on the way down, its child on the
        // previous turn.
        Check(::unlinkat(Fd, Name.c_str(), AT_REMOVEDIR) == 0, "rmdir", Root);
    }
    ::close(Fd);
}
