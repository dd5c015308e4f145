// SPDX-License-Identifier: GPL-3.0-or-later
// What a path names, told without opening it.

#include "search/PathProbe.h"
#include "support/Spawn.h"
#include "support/TempDir.h"

#include "SearchTestTree.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// Creates entries of several kinds in a temporary folder and checks the kind and reason ProbePath
// gives for their paths. The first test walks a table of paths in this process. The second probes
// from a child process, since a folder's permission bits do not hold back root and the child can
// give up its rights without harming later tests. The child hands its finding back as strings for
// the parent to compare.
void MakeSocket(const std::string& Path)
{
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(Fd, 0);
    sockaddr_un Addr{};
    Addr.sun_family = AF_UNIX;
    // Strictly less, so that the terminating zero copied below still fits.
    ASSERT_LT(Path.size(), sizeof Addr.sun_path);
    std::memcpy(Addr.sun_path, Path.c_str(), Path.size() + 1);
    // Binding is what creates the socket's entry in the folder; it outlives the descriptor, so the
    // path still names a socket after the close.
    ASSERT_EQ(::bind(Fd, reinterpret_cast<const sockaddr*>(&Addr), sizeof Addr), 0);
    ::close(Fd);
}

TEST(PathProbe, TellsEachKindOfPath)
{
    TTempDir Tmp;
    MakeDir(Tmp.File("dir"));
    MakeFile(Tmp.File("a.wav"));
    MakeLink("dir", Tmp.File("todir"));
    MakeLink("a.wav", Tmp.File("tofile.wav"));
    MakeLink("nowhere", Tmp.File("dangling.wav"));
    // Each link names the other, so following either one never reaches an entry.
    MakeLink("loop2", Tmp.File("loop1"));
    MakeLink("loop1", Tmp.File("loop2"));
    MakeFifo(Tmp.File("fifo.wav"));
    MakeSocket(Tmp.File("s.wav"));

    const struct {
        std::string Path;
        TPathKind Kind;
        const char* Reason;
    } Cases[] = {
        {Tmp.File("dir"), TPathKind::Folder, ""},
        {Tmp.File("todir"), TPathKind::Folder, ""},
        {Tmp.File("a.wav"), TPathKind::Regular, ""},
        {Tmp.File("tofile.wav"), TPathKind::Regular, ""},
        {Tmp.File("missing.wav"), TPathKind::Missing, ""},
        {Tmp.File("dangling.wav"), TPathKind::Missing, ""},
        {Tmp.File("a.wav/below.wav"), TPathKind::Missing, ""},
        {"", TPathKind::Missing, ""},
        {Tmp.File("fifo.wav"), TPathKind::Other, ""},
        {Tmp.File("s.wav"), TPathKind::Other, ""},
        {"/dev/null", TPathKind::Other, ""},
        {Tmp.File("loop1"), TPathKind::Error, "too many levels of links"},
        {Tmp.File(std::string(300, 'n') + ".wav"), TPathKind::Error, "file name too long"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Path);
        const TPathProbe P = ProbePath(C.Path);
        EXPECT_EQ(P.Kind, C.Kind);
        EXPECT_EQ(P.Reason, C.Reason);
    }
}

TEST(PathProbe, FolderAboveWithoutSearchRightIsAnError)
{
    TTempDir Tmp;
    MakeDir(Tmp.File("locked"));
    MakeFile(Tmp.File("locked/a.wav"));
    ASSERT_EQ(::chmod(Tmp.File("locked").c_str(), 0), 0);
    // User 65534 must get through the temporary folder, or that one would refuse instead of the
    // locked one.
    ASSERT_EQ(::chmod(Tmp.Path().c_str(), 0755), 0);
    const std::string File = Tmp.File("locked/a.wav");
    std::vector<std::string> Got;
    const bool Ran = RunInChild(
        [&File] {
            // The group goes first: once the user is no longer root, the process may not change
            // its group.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(ChildCannotRun);
            // If the file can still be reached, the permissions do not bind here and the probe
            // would prove nothing, so the test is skipped.
            if (::access(File.c_str(), F_OK) == 0)
                ::_exit(ChildCannotRun);
            const TPathProbe P = ProbePath(File);
            return std::vector<std::string>{P.Kind == TPathKind::Error ? "error" : "other", P.Reason};
        },
        Got);
    if (!Ran)
        GTEST_SKIP() << "cannot look as a user the folder's permissions apply to";
    EXPECT_EQ(Got, (std::vector<std::string>{"error", "permission denied"}));
}

} // namespace
