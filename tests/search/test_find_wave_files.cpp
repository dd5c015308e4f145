// The wave file search over real folder trees.

#include "search/FindWaveFiles.h"
#include "support/TempDir.h"

#include "SearchTestTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

using TList = std::vector<std::string>;

TList Prefixed(const std::string& Base, const TList& Names)
{
    TList Out;
    for (const std::string& N : Names)
        Out.push_back(Base + N);
    return Out;
}

TList Search(const std::string& Folder, bool Recurse)
{
    TList L;
    SearchWaveFiles(Folder, Recurse, L);
    return L;
}

// One tree holding every kind of entry the search must tell apart.
class WaveTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto P = [this](const std::string& Name) { return Tmp.File(Name); };
        for (const char* F : {"b.wav", "A.WAV", "a.wav", "Z.wav", "_u.wav", ".hidden.wav", "bad\xff.wav",
                              "notes.txt", "a.wave", "song.wav.bak", "wav"})
            MakeFile(P(F));
        MakeFifo(P("x.wav"));
        MakeLink("a.wav", P("link.wav"));
        MakeLink("nowhere.wav", P("dangling.wav"));
        MakeLink("Sub", P("dirlink.wav"));

        MakeDir(P("y.wav"));
        MakeFile(P("y.wav/in-y.wav"));
        MakeDir(P(".hid"));
        MakeFile(P(".hid/h.wav"));
        MakeDir(P("aa"));
        MakeFile(P("aa/one.wav"));
        MakeDir(P("empty"));
        MakeDir(P("Sub"));
        MakeFile(P("Sub/zz.wav"));
        MakeFile(P("Sub/c.wav"));
        MakeLink("..", P("Sub/up"));
        MakeDir(P("Sub/Deeper"));
        MakeFile(P("Sub/Deeper/d.WaV"));
        MakeDir(P("ro"));
        MakeFile(P("ro/r.wav"));
        ASSERT_EQ(::chmod(P("ro").c_str(), 0555), 0);
    }

    // Names ignoring ASCII case, letters as upper case, ties by bytes.
    const TList RootFiles = {".hidden.wav", "A.WAV", "a.wav", "b.wav", "bad\xff.wav", "link.wav", "Z.wav", "_u.wav"};
    const TList BelowRoot = {"aa/one.wav", "ro/r.wav", "Sub/c.wav", "Sub/zz.wav", "Sub/Deeper/d.WaV",
                             "y.wav/in-y.wav"};

    TList All() const
    {
        TList Names = RootFiles;
        Names.insert(Names.end(), BelowRoot.begin(), BelowRoot.end());
        return Prefixed(Tmp.Path() + "/", Names);
    }

    TTempDir Tmp;
};

TEST_F(WaveTree, RecursiveListIsExactAndDepthFirst)
{
    // With or without a trailing delimiter, every path has exactly one.
    EXPECT_EQ(Search(Tmp.Path(), true), All());
    EXPECT_EQ(Search(Tmp.Path() + "/", true), All());
}

TEST_F(WaveTree, WithoutRecurseOnlyTheFolderItself)
{
    EXPECT_EQ(Search(Tmp.Path(), false), Prefixed(Tmp.Path() + "/", RootFiles));
    EXPECT_EQ(Search(Tmp.File("Sub"), false), Prefixed(Tmp.File("Sub/"), {"c.wav", "zz.wav"}));
}

TEST_F(WaveTree, AppendsWithoutClearing)
{
    TList L = {"kept"};
    SearchWaveFiles(Tmp.Path(), true, L);
    SearchWaveFiles(Tmp.Path(), true, L);
    TList Want = {"kept"};
    for (int I = 0; I < 2; ++I)
        for (const std::string& S : All())
            Want.push_back(S);
    EXPECT_EQ(L, Want);
}

TEST_F(WaveTree, FolderGivenThroughALinkIsFollowed)
{
    MakeLink("Sub", Tmp.File("via"));
    EXPECT_EQ(Search(Tmp.File("via"), true), Prefixed(Tmp.File("via/"), {"c.wav", "zz.wav", "Deeper/d.WaV"}));
}

TEST(WaveSearch, FoldersThatCannotBeReadAddNothing)
{
    TTempDir Tmp;
    MakeFile(Tmp.File("plain.wav"));
    MakeFifo(Tmp.File("pipe"));
    MakeLink("nowhere", Tmp.File("dangling"));
    for (const std::string& Folder : {std::string(), Tmp.File("missing"), Tmp.File("missing/below"),
                                      Tmp.File("plain.wav"), Tmp.File("pipe"), Tmp.File("dangling")}) {
        for (bool Recurse : {false, true}) {
            TList L = {"kept"};
            SearchWaveFiles(Folder, Recurse, L);
            EXPECT_EQ(L, TList{"kept"}) << "folder \"" << Folder << "\"";
        }
    }
}

TEST(WaveSearch, UnreadableSubfolderIsPassedOver)
{
    TTempDir Tmp;
    MakeFile(Tmp.File("top.wav"));
    MakeDir(Tmp.File("a"));
    MakeFile(Tmp.File("a/a.wav"));
    MakeDir(Tmp.File("locked"));
    MakeFile(Tmp.File("locked/hidden-from-us.wav"));
    MakeDir(Tmp.File("z"));
    MakeFile(Tmp.File("z/z.wav"));
    ASSERT_EQ(::chmod(Tmp.File("locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod(Tmp.Path().c_str(), 0755), 0);

    // Root reads any folder, so the search runs as an ordinary user.
    const std::string Root = Tmp.Path();
    TList Got;
    const bool Ran = RunInChild(
        [&Root] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(ChildCannotRun);
            if (::access(Root.c_str(), R_OK | X_OK) != 0 || ::access((Root + "/locked").c_str(), R_OK) == 0)
                ::_exit(ChildCannotRun);
            return Search(Root, true);
        },
        Got);
    if (!Ran)
        GTEST_SKIP() << "cannot search as a user the folder's permissions apply to";
    EXPECT_EQ(Got, Prefixed(Root + "/", {"top.wav", "a/a.wav", "z/z.wav"}));
}

TEST(WaveSearch, FileSystemRootKeepsSingleDelimiter)
{
    TTempDir Tmp;
    MakeFile(Tmp.File("x.wav"));
    MakeDir(Tmp.File("d"));
    MakeFile(Tmp.File("d/y.wav"));
    const std::string Root = Tmp.Path();
    TList Got;
    const bool Ran = RunInChild(
        [&Root] {
            if (::chroot(Root.c_str()) != 0 || ::chdir("/") != 0)
                ::_exit(ChildCannotRun);
            return Search("/", true);
        },
        Got);
    if (!Ran)
        GTEST_SKIP() << "chroot not permitted";
    EXPECT_EQ(Got, (TList{"/x.wav", "/d/y.wav"}));
}

TEST(WaveSearch, FolderMountedBelowItselfIsSearchedOnce)
{
    TTempDir Tmp;
    MakeFile(Tmp.File("a.wav"));
    MakeDir(Tmp.File("sub"));
    MakeFile(Tmp.File("sub/b.wav"));
    MakeDir(Tmp.File("sub/loop"));
    const std::string Root = Tmp.Path();
    TList Got;
    const bool Ran = RunInChild(
        [&Root] {
            // A mount namespace of its own keeps the loop away from everyone
            // else and takes it down when the child exits.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(Root.c_str(), (Root + "/sub/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
                ::_exit(ChildCannotRun);
            TList Probe;
            SearchWaveFiles(Root + "/sub/loop", false, Probe);
            if (Probe.size() != 1)
                ::_exit(ChildCannotRun);
            return Search(Root, true);
        },
        Got);
    if (!Ran)
        GTEST_SKIP() << "bind mounts not permitted";
    EXPECT_EQ(Got, Prefixed(Root + "/", {"a.wav", "sub/b.wav"}));
}

struct TDeepRun {
    std::string Folder;
    TList Result;
};

void* RunDeepSearch(void* Arg)
{
    auto* Run = static_cast<TDeepRun*>(Arg);
    SearchWaveFiles(Run->Folder, true, Run->Result);
    return nullptr;
}

TEST(WaveSearch, TreeAsDeepAsPathsAllowOnASmallStack)
{
    TTempDir Tmp;
    const std::string Root = Tmp.Path();
    // One-letter folders down to the longest path the system accepts.
    const std::size_t Levels = std::min<std::size_t>(2000, (PATH_MAX - Root.size() - 16) / 2);
    ASSERT_GT(Levels, 1000u);

    int Fd = ::open(Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    for (std::size_t I = 0; I < Levels; ++I) {
        ASSERT_EQ(::mkdirat(Fd, "d", 0755), 0) << "level " << I;
        const int Next = ::openat(Fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(Fd);
        ASSERT_GE(Next, 0);
        Fd = Next;
        if (I == 0 || I + 1 == Levels) {
            const int F = ::openat(Fd, "w.wav", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(F, 0);
            ::close(F);
        }
    }
    ::close(Fd);

    std::string Deepest = Root;
    for (std::size_t I = 0; I < Levels; ++I)
        Deepest += "/d";

    // A walk that recursed once per level would overflow this stack.
    TDeepRun Run{Root, {}};
    pthread_attr_t Attr;
    ASSERT_EQ(::pthread_attr_init(&Attr), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&Attr, 256 * 1024), 0);
    pthread_t Thread;
    ASSERT_EQ(::pthread_create(&Thread, &Attr, RunDeepSearch, &Run), 0);
    ::pthread_join(Thread, nullptr);
    ::pthread_attr_destroy(&Attr);

    EXPECT_EQ(Run.Result, (TList{Root + "/d/w.wav", Deepest + "/w.wav"}));

    // Taken down from the bottom here; a recursive removal would hold one
    // open folder per level.
    ::unlink((Root + "/d/w.wav").c_str());
    ::unlink((Deepest + "/w.wav").c_str());
    for (std::string P = Deepest; P.size() > Root.size(); P.resize(P.size() - 2))
        ASSERT_EQ(::rmdir(P.c_str()), 0) << P.size();
}

} // namespace
