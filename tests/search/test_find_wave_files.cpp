// SPDX-License-Identifier: GPL-3.0-or-later
// The wave file search over real folder trees.

#include "search/FindWaveFiles.h"
#include "support/Spawn.h"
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
#include <atomic>
#include <functional>
#include <thread>

namespace {

using TList = std::vector<std::string>;

// Runs the wave file search over real temporary trees and compares complete lists of paths, order
// included. The search has two forms: one appends to a list, the other hands out batches and
// folder errors through callbacks and can be stopped. A shared fixture supplies one mixed tree,
// while the other tests build their own for long paths, unreadable folders, folders that change
// during the walk, and mounts. Tests that need another user, root folder or mount namespace do
// that part in a child process, so the test process stays as it was, and skip when the system
// refuses.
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
        // The last four names do not end in ".wav" and must not be found. The name with the byte
        // 0xff is not valid UTF-8 and has to come back unchanged.
        for (const char* F : {"b.wav", "A.WAV", "a.wav", "Z.wav", "_u.wav", ".hidden.wav", "bad\xff.wav", "notes.txt",
                              "a.wave", "song.wav.bak", "wav"})
            MakeFile(P(F));
        MakeFifo(P("x.wav"));
        // A link counts by what it leads to: this one reaches a file and is listed under its own
        // name, while the next two, one dangling and one leading to a folder, are left out despite
        // their ending.
        MakeLink("a.wav", P("link.wav"));
        MakeLink("nowhere.wav", P("dangling.wav"));
        MakeLink("Sub", P("dirlink.wav"));

        // A folder with a wave file's name is not listed itself, but it is searched like any
        // other.
        MakeDir(P("y.wav"));
        MakeFile(P("y.wav/in-y.wav"));
        // The hidden folder is passed over with all it holds, so h.wav is missing from the
        // expected lists, although the hidden file in the root is found.
        MakeDir(P(".hid"));
        MakeFile(P(".hid/h.wav"));
        MakeDir(P("aa"));
        MakeFile(P("aa/one.wav"));
        MakeDir(P("empty"));
        MakeDir(P("Sub"));
        MakeFile(P("Sub/zz.wav"));
        MakeFile(P("Sub/c.wav"));
        // This link leads back to the root, so a walk that followed links to folders would list
        // the tree again through it.
        MakeLink("..", P("Sub/up"));
        MakeDir(P("Sub/Deeper"));
        MakeFile(P("Sub/Deeper/d.WaV"));
        MakeDir(P("ro"));
        MakeFile(P("ro/r.wav"));
        // The write bit goes last, because an ordinary user could not create r.wav in the folder
        // without it.
        ASSERT_EQ(::chmod(P("ro").c_str(), 0555), 0);
    }

    // Names ignoring ASCII case, letters as upper case, ties by bytes.
    const TList RootFiles = {".hidden.wav", "A.WAV", "a.wav", "b.wav", "bad\xff.wav", "link.wav", "Z.wav", "_u.wav"};
    // A folder's own files come before its subfolders, so Sub/zz.wav precedes Sub/Deeper/d.WaV.
    // The subfolders follow in the same case-blind order, which puts "ro" before "Sub".
    const TList BelowRoot = {"aa/one.wav", "ro/r.wav", "Sub/c.wav", "Sub/zz.wav", "Sub/Deeper/d.WaV", "y.wav/in-y.wav"};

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
    // Deeper/d.WaV is missing here because it lies one folder further down.
    EXPECT_EQ(Search(Tmp.File("Sub"), false), Prefixed(Tmp.File("Sub/"), {"c.wav", "zz.wav"}));
}

TEST_F(WaveTree, AppendsWithoutClearing)
{
    TList L = {"kept"};
    SearchWaveFiles(Tmp.Path(), true, L);
    // The second search adds every path again: nothing is cleared and duplicates are not removed,
    // so the list ends with 1 + 2 * 14 = 29 entries.
    SearchWaveFiles(Tmp.Path(), true, L);
    TList Want = {"kept"};
    for (int I = 0; I < 2; ++I)
        for (const std::string& S : All())
            Want.push_back(S);
    EXPECT_EQ(L, Want);
}

TEST_F(WaveTree, BatchesComeInSearchOrder)
{
    // The order of the appending search, which the window and the benches use.
    const TList Want = Search(Tmp.Path(), true);
    ASSERT_EQ(Want, All());
    // The tree holds 14 files. Size 5 gives batches of 5, 5 and 4, size 13 gives 13 and 1, size 14
    // one full batch, and 256 one batch of 14. Size 0 must behave like 1.
    for (std::size_t Size : {0, 1, 2, 3, 5, 13, 14, 256}) {
        SCOPED_TRACE("batch size " + std::to_string(Size));
        const std::size_t Effective = Size ? Size : 1;
        TList Got;
        std::vector<std::size_t> Sizes;
        TSearchControl Control;
        Control.BatchSize = Size;
        Control.OnBatch = [&](TList& Batch) {
            Sizes.push_back(Batch.size());
            // The callback may move the strings out of the batch; the search must not count on
            // finding them there afterwards.
            for (std::string& P : Batch)
                Got.push_back(std::move(P));
            return true;
        };
        EXPECT_TRUE(SearchWaveFiles(Tmp.Path(), true, Control));
        EXPECT_EQ(Got, Want);
        // Has to stop the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(Sizes.empty());
        // Every batch but the last must be full. The checks after the loop also rule out an empty
        // one at the end, which size 14 would show.
        for (std::size_t I = 0; I + 1 < Sizes.size(); ++I)
            EXPECT_EQ(Sizes[I], Effective) << "batch " << I;
        EXPECT_GE(Sizes.back(), 1u);
        EXPECT_LE(Sizes.back(), Effective);
    }
}

TEST_F(WaveTree, StopsWhenTheBatchSaysSoOrOnCancel)
{
    const TList Want = All();
    // The stop comes after four paths, so more than six makes certain that at least another whole
    // batch was still to come.
    ASSERT_GT(Want.size(), 6u);
    enum TStop { ByReturn, ByCancel };
    for (TStop How : {ByReturn, ByCancel}) {
        SCOPED_TRACE(How == ByReturn ? "by return" : "by cancel");
        std::atomic<bool> Cancel = false;
        TList Got;
        TSearchControl Control;
        Control.BatchSize = 2;
        Control.Cancel = &Cancel;
        Control.OnBatch = [&](TList& Batch) {
            Got.insert(Got.end(), Batch.begin(), Batch.end());
            if (Got.size() < 4)
                return true;
            // Both ways stop at the second batch, when Got reaches four. By return, the flag stays
            // false and the callback returns false; by cancel, the flag is raised and the callback
            // returns true, so the flag alone must end the search.
            Cancel = How == ByCancel;
            return How == ByCancel;
        };
        EXPECT_FALSE(SearchWaveFiles(Tmp.Path(), true, Control));
        EXPECT_EQ(Got, TList(Want.begin(), Want.begin() + 4));
    }

    // Cancelled before it starts: not even a folder error.
    std::atomic<bool> Cancel = true;
    // Both callbacks add to one counter, so zero at the end means that neither ran, not even for
    // the missing folder.
    int Calls = 0;
    TSearchControl Control;
    Control.Cancel = &Cancel;
    Control.OnBatch = [&Calls](TList&) { return ++Calls, true; };
    Control.OnFolderError = [&Calls](const std::string&, const std::string&) { ++Calls; };
    EXPECT_FALSE(SearchWaveFiles(Tmp.Path(), true, Control));
    EXPECT_FALSE(SearchWaveFiles(Tmp.File("missing"), true, Control));
    EXPECT_EQ(Calls, 0);
}

TEST_F(WaveTree, CancelFromAnotherThreadEndsTheSearch)
{
    // The cancel is raised on another thread while the search waits in its
    // first batch; nothing comes after it.
    std::atomic<bool> Cancel = false;
    TList Got;
    TSearchControl Control;
    Control.BatchSize = 1;
    Control.Cancel = &Cancel;
    Control.OnBatch = [&](TList& Batch) {
        Got.insert(Got.end(), Batch.begin(), Batch.end());
        // The thread is joined inside the callback, so the flag is certain to be up before the
        // search goes on. The callback still returns true, leaving the cancel as the only reason
        // to stop.
        if (Got.size() == 1)
            std::thread([&Cancel] { Cancel = true; }).join();
        return true;
    };
    EXPECT_FALSE(SearchWaveFiles(Tmp.Path(), true, Control));
    EXPECT_EQ(Got, TList{All().front()});
}

TEST_F(WaveTree, FolderGivenThroughALinkIsFollowed)
{
    MakeLink("Sub", Tmp.File("via"));
    // Unlike links met during the walk, a link given as the starting folder is followed. The paths
    // keep the name "via" and are not rewritten to "Sub".
    EXPECT_EQ(Search(Tmp.File("via"), true), Prefixed(Tmp.File("via/"), {"c.wav", "zz.wav", "Deeper/d.WaV"}));
}

// A search through the batched interface: every path and every folder error
// in the order they came, errors as "error FOLDER: REASON".
struct TControlled {
    TList Events;
    std::size_t Batches = 0;
    bool Finished = false;
};

// With the default batch size of 1 each path comes in a call of its own, so paths and folder
// errors land in Events in the order the walk met them.
TControlled SearchControlled(const std::string& Folder, bool Recurse, std::size_t BatchSize = 1)
{
    TControlled Run;
    TSearchControl Control;
    Control.BatchSize = BatchSize;
    Control.OnBatch = [&Run](TList& Batch) {
        ++Run.Batches;
        for (std::string& P : Batch)
            Run.Events.push_back(std::move(P));
        return true;
    };
    // Folder here is the one that failed and hides the outer parameter, which is the starting
    // folder.
    Control.OnFolderError = [&Run](const std::string& Folder, const std::string& Reason) {
        Run.Events.push_back("error " + Folder + ": " + Reason);
    };
    Run.Finished = SearchWaveFiles(Folder, Recurse, Control);
    return Run;
}

TEST(WaveSearch, EntriesLookedAtSeveralAtOnceGiveTheSameList)
{
    // Links and folders need a look of their own (where a link leads, which
    // file system a folder is on); enough of them that several threads look
    // at once.
    TTempDir Tmp;
    MakeFile(Tmp.File("target.wav"));
    TList Want;
    for (int I = 0; I < 1000; ++I) {
        // Starting at 1000 gives every number four digits, so order by name is also order by
        // number.
        const std::string N = std::to_string(1000 + I);
        // Every third link, from I = 0 on, leads nowhere and must be dropped. That is 334 of the
        // 1000, so 666 links are expected besides target.wav and the 1000 files in the subfolders.
        MakeLink(I % 3 ? "target.wav" : "nowhere", Tmp.File("link" + N + ".wav"));
        MakeDir(Tmp.File("sub" + N));
        MakeFile(Tmp.File("sub" + N + "/in.wav"));
        if (I % 3)
            Want.push_back(Tmp.File("link" + N + ".wav"));
    }
    Want.push_back(Tmp.File("target.wav"));
    for (int I = 0; I < 1000; ++I)
        Want.push_back(Tmp.File("sub" + std::to_string(1000 + I) + "/in.wav"));
    // The number of looks may change the speed but not the result: the list must match entry by
    // entry, not just as a set.
    for (unsigned Looks : {1u, 2u, 8u}) {
        SCOPED_TRACE("looks " + std::to_string(Looks));
        TList Got;
        TSearchControl Control;
        Control.Looks = Looks;
        Control.OnBatch = [&Got](TList& Batch) {
            Got.insert(Got.end(), Batch.begin(), Batch.end());
            return true;
        };
        EXPECT_TRUE(SearchWaveFiles(Tmp.Path(), true, Control));
        EXPECT_EQ(Got, Want);
    }
}

TEST(WaveSearch, FoldersThatCannotBeReadAddNothingAndSayWhy)
{
    TTempDir Tmp;
    MakeFile(Tmp.File("plain.wav"));
    MakeFifo(Tmp.File("pipe"));
    MakeLink("nowhere", Tmp.File("dangling"));
    MakeLink("loop2", Tmp.File("loop1"));
    MakeLink("loop1", Tmp.File("loop2"));
    const struct {
        std::string Folder;
        const char* Reason;
    } Cases[] = {
        {"", "no such file or folder"},
        {Tmp.File("missing"), "no such file or folder"},
        {Tmp.File("missing/below"), "no such file or folder"},
        {Tmp.File("plain.wav"), "not a folder"},
        {Tmp.File("plain.wav/below"), "not a folder"},
        {Tmp.File("pipe"), "not a folder"},
        {Tmp.File("dangling"), "no such file or folder"},
        {Tmp.File("loop1"), "too many levels of links"},
        {Tmp.Path() + "/" + std::string(300, 'n'), "file name too long"},
    };
    for (const auto& C : Cases) {
        for (bool Recurse : {false, true}) {
            SCOPED_TRACE("folder \"" + C.Folder + "\" recurse " + std::to_string(Recurse));
            // The entry already there shows that a failed folder neither clears the list nor adds
            // to it.
            TList L = {"kept"};
            SearchWaveFiles(C.Folder, Recurse, L);
            EXPECT_EQ(L, TList{"kept"});

            const TControlled Run = SearchControlled(C.Folder, Recurse);
            // Exactly one error is expected, naming the folder just as it was given, also when the
            // trouble lies in an earlier part of the path.
            EXPECT_EQ(Run.Events, TList{"error " + C.Folder + ": " + C.Reason});
            EXPECT_EQ(Run.Batches, 0u);
            EXPECT_TRUE(Run.Finished) << "a folder error does not stop the search";
        }
    }
}

TEST(WaveSearch, UnreadableSubfolderIsReportedAndPassedOver)
{
    TTempDir Tmp;
    MakeFile(Tmp.File("top.wav"));
    MakeDir(Tmp.File("a"));
    MakeFile(Tmp.File("a/a.wav"));
    MakeDir(Tmp.File("locked"));
    MakeFile(Tmp.File("locked/hidden-from-us.wav"));
    MakeDir(Tmp.File("z"));
    MakeFile(Tmp.File("z/z.wav"));
    // Locked only after its file is in place. That file must not turn up in either result.
    ASSERT_EQ(::chmod(Tmp.File("locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod(Tmp.Path().c_str(), 0755), 0);

    // Root reads any folder, so the search runs as an ordinary user.
    const std::string Root = Tmp.Path();
    TList Got;
    const bool Ran = RunInChild(
        [&Root] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(ChildCannotRun);
            // The child goes on only if it can list and enter the root but cannot read the locked
            // folder; otherwise the expected result would not apply.
            if (::access(Root.c_str(), R_OK | X_OK) != 0 || ::access((Root + "/locked").c_str(), R_OK) == 0)
                ::_exit(ChildCannotRun);
            TList Out = Search(Root, true);
            // Divides the two results in the one list that goes back to the parent: the appending
            // search, which has no way to report errors, comes first, then the events of the
            // batched one.
            Out.push_back("--");
            const TControlled Run = SearchControlled(Root, true);
            Out.insert(Out.end(), Run.Events.begin(), Run.Events.end());
            Out.push_back(Run.Finished ? "finished" : "stopped");
            return Out;
        },
        Got);
    if (!Ran)
        GTEST_SKIP() << "cannot search as a user the folder's permissions apply to";
    // The error stands between the files of "a" and "z", so it is reported at the folder's own
    // turn and the walk goes on behind it.
    EXPECT_EQ(
        Got, (TList{Root + "/top.wav", Root + "/a/a.wav", Root + "/z/z.wav", "--", Root + "/top.wav", Root + "/a/a.wav",
                    "error " + Root + "/locked: permission denied", Root + "/z/z.wav", "finished"}));
}

TEST(WaveSearch, FolderPastThePathLengthLimitIsReported)
{
    TTempDir Tmp;
    const std::string Root = Tmp.Path();
    // Long names reach the limit in a few levels. The system takes paths
    // shorter than PATH_MAX only.
    const std::string D(250, 'd'), E(250, 'e');
    std::size_t FirstTooLong = 1;
    // Each level adds 251 bytes, a slash and 250 letters. With a root of 20 bytes and a PATH_MAX
    // of 4096, 16 levels give 4036, which still fits, and 17 give 4287, so FirstTooLong would be
    // 17.
    while (Root.size() + FirstTooLong * (D.size() + 1) < std::size_t(PATH_MAX))
        ++FirstTooLong;
    // Files lie in the first folder, in the last one that a path can reach and in one beyond the
    // limit. The third must not be listed.
    MakeChain(Root, D, FirstTooLong + 3, {1, FirstTooLong - 1, FirstTooLong + 1}, "w.wav");
    // The second chain holds no files; its error shows that the walk goes on to the next folder
    // after giving up on the first chain.
    MakeChain(Root, E, FirstTooLong + 1, {}, "w.wav");
    MakeFile(Tmp.File("z.wav"));
    std::string TooLongD = Root, TooLongE = Root;
    for (std::size_t I = 0; I < FirstTooLong; ++I) {
        TooLongD += "/" + D;
        TooLongE += "/" + E;
    }
    // Cuts the last folder name and its slash, which leaves the deepest folder still within the
    // limit.
    const std::string DeepestD = TooLongD.substr(0, TooLongD.size() - D.size() - 1);

    const TControlled Run = SearchControlled(Root, true);
    EXPECT_EQ(Run.Events,
              (TList{Root + "/z.wav", Root + "/" + D + "/w.wav", DeepestD + "/w.wav",
                     "error " + TooLongD + ": file name too long", "error " + TooLongE + ": file name too long"}));
    EXPECT_TRUE(Run.Finished);

    // A cancel raised while no file is found stops the walk between folders.
    std::atomic<bool> Cancel = false;
    TList Errors;
    TSearchControl Control;
    Control.Cancel = &Cancel;
    Control.OnFolderError = [&](const std::string& Folder, const std::string&) {
        Errors.push_back(Folder);
        Cancel = true;
    };
    EXPECT_FALSE(SearchWaveFiles(Root, true, Control));
    // Only the first chain's error arrives, because the cancel raised in its callback comes before
    // the second chain's turn.
    EXPECT_EQ(Errors, TList{TooLongD});

    RemoveChain(Root, D, "w.wav");
    RemoveChain(Root, E, "w.wav");
}

TEST(WaveSearch, SubfolderGoneOrReplacedBeforeItsTurnIsNoError)
{
    const struct {
        const char* Label;
        // Called once the empty subfolder has been removed, so it decides what, if anything,
        // stands at that path when the walk gets there.
        std::function<void(const std::string& Path)> Replace;
    } Cases[] = {
        {"removed", [](const std::string&) {}},
        {"by a file", [](const std::string& P) { MakeFile(P); }},
        {"by a link to a folder", [](const std::string& P) { MakeLink("other", P); }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Label);
        TTempDir Tmp;
        MakeFile(Tmp.File("a.wav"));
        MakeDir(Tmp.File("other"));
        MakeFile(Tmp.File("other/o.wav"));
        MakeDir(Tmp.File("sub"));
        TList Got;
        TSearchControl Control;
        // With batches of one, a.wav is handed over as soon as it is found, before the walk turns
        // to the subfolders.
        Control.BatchSize = 1;
        Control.OnBatch = [&](TList& Batch) {
            // The root is listed by now; its subfolder changes before its turn.
            if (Batch.front() == Tmp.File("a.wav")) {
                EXPECT_EQ(::rmdir(Tmp.File("sub").c_str()), 0);
                C.Replace(Tmp.File("sub"));
            }
            Got.insert(Got.end(), Batch.begin(), Batch.end());
            return true;
        };
        Control.OnFolderError = [&](const std::string& Folder, const std::string& Reason) {
            Got.push_back("error " + Folder + ": " + Reason);
        };
        EXPECT_TRUE(SearchWaveFiles(Tmp.Path(), true, Control));
        // Errors would land in the same list, so this also shows that none was reported. Had the
        // link been followed, o.wav would appear a second time below "sub".
        EXPECT_EQ(Got, (TList{Tmp.File("a.wav"), Tmp.File("other/o.wav")}));
    }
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
            // After chroot the temporary folder is "/" for the child; chdir brings the working
            // folder inside it too.
            if (::chroot(Root.c_str()) != 0 || ::chdir("/") != 0)
                ::_exit(ChildCannotRun);
            return Search("/", true);
        },
        Got);
    if (!Ran)
        GTEST_SKIP() << "chroot not permitted";
    // Simply joining folder, slash and name would give "//x.wav" here.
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
            // Checks that the mount took hold: seen through it, the folder holds a.wav, whereas
            // without it the folder is empty.
            TList Probe;
            SearchWaveFiles(Root + "/sub/loop", false, Probe);
            if (Probe.size() != 1)
                ::_exit(ChildCannotRun);
            return Search(Root, true);
        },
        Got);
    if (!Ran)
        GTEST_SKIP() << "bind mounts not permitted";
    // Were the mounted folder entered, sub/loop/a.wav and sub/loop/sub/b.wav would be listed as
    // well.
    EXPECT_EQ(Got, Prefixed(Root + "/", {"a.wav", "sub/b.wav"}));
}

// Carries the folder in and the result out through the single pointer a thread function gets. It
// must live until the thread is joined, and Result may be read only after that.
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
    // At 2000 levels, 256 KiB leave about 131 bytes of stack for each level.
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
    // Each turn cuts one "/d" off the path and stops at the root's length, so the root itself
    // stays. The two files had to go first, since rmdir refuses a folder that is not empty.
    for (std::string P = Deepest; P.size() > Root.size(); P.resize(P.size() - 2))
        ASSERT_EQ(::rmdir(P.c_str()), 0) << P.size();
}

} // namespace
