// SPDX-License-Identifier: GPL-3.0-or-later
// The wave file search and its folder listing on Windows: real attribute
// bits, reparse points, device names, long paths and the name order.

#include "search/DirEnum.h"
#include "search/FindWaveFiles.h"
#include "search/Win32Attributes.h"
#include "platform/Win32Text.h"
#include "support/TempDir.h"

#include "Win32TestTree.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using TList = std::vector<std::string>;

// Joins without adding a separator, so Base has to end in one where it is needed; a bare "C:" can
// then be joined as it is.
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

// Keeps the order of the listing, so a comparison checks the sorting as well as the names.
TList Names(TDirListing& L)
{
    TList Out;
    for (TDirEntry& E : L.Entries())
        Out.push_back(E.Name());
    return Out;
}

// Asks the system whether the bit was really kept. The test against INVALID_FILE_ATTRIBUTES comes
// first because that value has the read-only bit set too.
bool HeldReadOnly(const std::string& Path)
{
    std::wstring Wide;
    Win32LongPath(Path, Wide);
    const DWORD A = ::GetFileAttributesW(Wide.c_str());
    return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_READONLY);
}

constexpr const char* NoReparsePoints = "this system cannot make junctions or symbolic links (wine before 9 has no "
                                        "reparse points); the mapping of their tags is tested in AttributeTable";

// One tree holding every kind of entry the search must tell apart on Windows.
class WaveTree : public ::testing::Test {
protected:
    // Runs anew for each test of the fixture. The attributes are set after the contents exist.
    // Names such as "a.wave", "song.wav.bak" and "wav" are there to be passed over by the suffix
    // match, and the files in the hidden and system folders must not turn up in a list.
    void SetUp() override
    {
        const auto P = [this](const std::string& Name) { return Tmp.File(Name); };
        for (const char* F : {"b.wav", "A.WAV", "Z.wav", "_u.wav", "hid.wav", "sys.wav", "ro.wav", "NUL.wav",
                              "com1.wav", "notes.txt", "a.wave", "song.wav.bak", "wav"})
            MakeFile(P(F));
        SetAttributes(P("hid.wav"), FILE_ATTRIBUTE_HIDDEN);
        SetAttributes(P("sys.wav"), FILE_ATTRIBUTE_SYSTEM);
        SetAttributes(P("ro.wav"), FILE_ATTRIBUTE_READONLY);

        // A folder whose name ends in ".wav" must be searched as a folder and not listed as a
        // file.
        MakeDir(P("y.wav"));
        MakeFile(P("y.wav/in-y.wav"));
        MakeDir(P("hidden"));
        MakeFile(P("hidden/h.wav"));
        SetAttributes(P("hidden"), FILE_ATTRIBUTE_HIDDEN);
        MakeDir(P("system"));
        MakeFile(P("system/s.wav"));
        SetAttributes(P("system"), FILE_ATTRIBUTE_SYSTEM);
        MakeDir(P("aa"));
        MakeFile(P("aa/one.wav"));
        MakeDir(P("empty"));
        MakeDir(P("Sub"));
        MakeFile(P("Sub/zz.wav"));
        MakeFile(P("Sub/c.wav"));
        MakeDir(P("Sub/Deeper"));
        MakeFile(P("Sub/Deeper/d.WaV"));
        MakeDir(P("ro"));
        MakeFile(P("ro/r.wav"));
        SetAttributes(P("ro"), FILE_ATTRIBUTE_READONLY);
        MakeDir(P("arch"));
        MakeFile(P("arch/ar.wav"));
        SetAttributes(P("arch"), FILE_ATTRIBUTE_ARCHIVE);
    }

    // Hidden, system and read-only files are listed, and so are files named
    // like devices; hidden and system folders are not searched.
    const TList RootFiles = {"A.WAV",  "b.wav",   "com1.wav", "hid.wav", "NUL.wav",
                             "ro.wav", "sys.wav", "Z.wav",    "_u.wav"};
    // A folder's own files come before those of its subfolders, so "Sub\\zz.wav" stands ahead of
    // "Sub\\Deeper\\d.WaV". Sibling folders follow in name order without regard to case: aa, arch,
    // ro, Sub, y.wav.
    const TList BelowRoot = {"aa\\one.wav", "arch\\ar.wav",       "ro\\r.wav",      "Sub\\c.wav",
                             "Sub\\zz.wav", "Sub\\Deeper\\d.WaV", "y.wav\\in-y.wav"};

    TList All() const
    {
        TList Names = RootFiles;
        Names.insert(Names.end(), BelowRoot.begin(), BelowRoot.end());
        return Prefixed(Tmp.Path() + "\\", Names);
    }

    TTempDir Tmp;
};

TEST_F(WaveTree, RecursiveListIsExactAndDepthFirst)
{
    EXPECT_EQ(Search(Tmp.Path(), true), All());
    // A separator already typed at the end must not be doubled in the results.
    EXPECT_EQ(Search(Tmp.Path() + "\\", true), All());
}

TEST_F(WaveTree, WithoutRecurseOnlyTheFolderItself)
{
    EXPECT_EQ(Search(Tmp.Path(), false), Prefixed(Tmp.Path() + "\\", RootFiles));
    // Sub also holds Deeper, whose file must stay out when subfolders are not asked for.
    EXPECT_EQ(Search(Tmp.File("Sub"), false), Prefixed(Tmp.File("Sub\\"), {"c.wav", "zz.wav"}));
}

TEST_F(WaveTree, ListingCarriesTheRealAttributes)
{
    TDirListing L;
    ASSERT_TRUE(L.Open(Tmp.Path(), false));
    struct {
        const char* Name;
        unsigned Want; // within read-only, hidden, system, directory, reparse point
        bool IsFile;
    } const Cases[] = {
        {"b.wav", 0, true},
        {"hid.wav", faHidden, true},
        {"sys.wav", faSysFile, true},
        {"ro.wav", faReadOnly, true},
        {"NUL.wav", 0, true},
        {"y.wav", faDirectory, false},
        {"hidden", faDirectory | faHidden, false},
        {"system", faDirectory | faSysFile, false},
        // wine keeps no read-only bit on folders; Windows does.
        {"ro", faDirectory | (HeldReadOnly(Tmp.File("ro")) ? faReadOnly : 0u), false},
    };
    // The archive bit is not asked for, because Windows sets it on new files and the expected
    // values would then depend on the file system.
    const unsigned Asked = faReadOnly | faHidden | faSysFile | faDirectory | faReparsePoint;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto It = std::find_if(L.Entries().begin(), L.Entries().end(),
                               [&C](const TDirEntry& E) { return E.Name() == C.Name; });
        // Stops the test before the iterator is used when the name is not in the listing.
        ASSERT_NE(It, L.Entries().end());
        EXPECT_EQ(It->Attributes(Asked), C.Want);
        EXPECT_EQ(It->IsFile(), C.IsFile);
    }
}

TEST(WaveSearch, NamesInNtfsOrderWhateverTheFileSystemGives)
{
    // Case is ignored beyond ASCII too (é and É), and names compare as UTF-16:
    // U+1F600 (a surrogate pair, D83D...) comes before U+FF21, unlike in
    // UTF-8 byte order.
    TTempDir Tmp;
    // The order follows from comparing upper-case forms: Z is 0x5A and "_" is 0x5F, so "Z.wav"
    // precedes "_u.wav", while lower-case z (0x7A) would come after it. Both accented letters
    // become U+00C9, so the a and b behind them decide.
    const TList Want = {"a.wav",
                        "b.wav",
                        "Z.wav",
                        "_u.wav",
                        "\xc3\xa9"
                        "a.wav",
                        "\xc3\x89"
                        "b.wav",
                        "\xf0\x9f\x98\x80.wav",
                        "\xef\xbc\xa1.wav"};
    // The files are made in reverse, so a file system that returns names in order of creation
    // gives the wrong order unless the listing sorts.
    for (auto It = Want.rbegin(); It != Want.rend(); ++It)
        MakeFile(Tmp.File(*It));
    TDirListing L;
    ASSERT_TRUE(L.Open(Tmp.Path(), false));
    EXPECT_EQ(Names(L), Want);
    EXPECT_EQ(Search(Tmp.Path(), false), Prefixed(Tmp.Path() + "\\", Want));
}

TEST(WaveSearch, PathsLongerThan260Characters)
{
    TTempDir Tmp;
    // Each level is a separator, 60 letters and a digit, 62 characters in all, so five levels give
    // 310 before the temporary folder's path is added.
    const std::string Step(60, 'x');
    std::string Deep = Tmp.Path();
    for (int I = 0; I < 5; ++I) {
        Deep += "\\" + Step + std::to_string(I);
        MakeDir(Deep);
    }
    MakeFile(Deep + "\\\xf0\x9f\xa5\x81 long.wav");
    ASSERT_GT(Deep.size(), 300u);
    // The first search grows into the long path from a short folder; the second is given the long
    // folder itself, which is a separate way to fail.
    EXPECT_EQ(Search(Tmp.Path(), true), TList{Deep + "\\\xf0\x9f\xa5\x81 long.wav"});
    EXPECT_EQ(Search(Deep, false), TList{Deep + "\\\xf0\x9f\xa5\x81 long.wav"});
}

TEST(WaveSearch, FoldersThatCannotBeReadAddNothing)
{
    TTempDir Tmp;
    MakeFile(Tmp.File("plain.wav"));
    // Among these are a file given as a folder, a device name, and a byte that is not valid UTF-8
    // and so has no UTF-16 form.
    for (const std::string& Folder : {std::string(), Tmp.File("missing"), Tmp.File("missing\\below"),
                                      Tmp.File("plain.wav"), Tmp.File("NUL"), Tmp.File("\xff")}) {
        for (bool Recurse : {false, true}) {
            // The entry already in the list shows that an unreadable folder neither clears the
            // caller's list nor adds to it.
            TList L = {"kept"};
            SearchWaveFiles(Folder, Recurse, L);
            EXPECT_EQ(L, TList{"kept"}) << "folder \"" << Folder << "\"";
        }
    }
}

// The volume and file number of the file at Path; nothing when it cannot be
// opened.
std::string FileIdentity(const std::string& Path)
{
    std::wstring Wide;
    if (!Win32LongPath(Path, Wide))
        return {};
    // Asking for attributes only and sharing everything lets this open succeed beside other
    // handles. The backup flag is what CreateFileW needs to open a folder, so folders have an
    // identity here too.
    const HANDLE H =
        ::CreateFileW(Wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (H == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION Info{};
    // The result is kept in a variable so that the handle is closed whether or not the call
    // succeeded.
    const bool Known = ::GetFileInformationByHandle(H, &Info);
    ::CloseHandle(H);
    if (!Known)
        return {};
    // The separators keep neighbouring numbers from running together: 1 and 23 would otherwise
    // read the same as 12 and 3.
    return std::to_string(Info.dwVolumeSerialNumber) + ":" + std::to_string(Info.nFileIndexHigh) + ":" +
           std::to_string(Info.nFileIndexLow);
}

// The process's current folder for the life of the object.
class TCurrentFolder {
public:
    // The current folder belongs to the whole process, so while the object lives it changes what
    // relative paths mean on all threads.
    explicit TCurrentFolder(const std::string& Path)
    {
        const DWORD N = ::GetCurrentDirectoryW(MAX_PATH, Saved);
        std::wstring Wide;
        Utf8ToWide(Path, Wide);
        // When the buffer is too small, GetCurrentDirectoryW returns the size it needs, so N must
        // be below MAX_PATH for Saved to be usable. The folder is changed last, and only if there
        // is a saved one to go back to.
        Set = N > 0 && N < MAX_PATH && ::SetCurrentDirectoryW(Wide.c_str());
    }
    ~TCurrentFolder()
    {
        if (Set)
            ::SetCurrentDirectoryW(Saved);
    }
    // A copy would restore the folder a second time, at the end of its own life.
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;
    bool Set = false;

private:
    wchar_t Saved[MAX_PATH];
};

TEST(WaveSearch, DriveRelativeFolderListsTheFilesOfTheDrivesCurrentFolder)
{
    // "C:" is the current folder of drive C, not its root: every path listed
    // for it must lead to a file of that folder, never to one of the root.
    TTempDir Tmp;
    // Makes sure the path starts with a drive letter, as the first two characters are used as the
    // drive below.
    ASSERT_EQ(Tmp.Path().substr(1, 2), ":\\");
    const std::string Drive = Tmp.Path().substr(0, 2);
    MakeFile(Tmp.File("aux.wav"));
    MakeDir(Tmp.File("sub"));
    MakeFile(Tmp.File("sub\\b.wav"));
    // Declared after Tmp and so destroyed before it: the process leaves the folder before it is
    // removed, since Windows does not remove a folder that is a process's current one.
    TCurrentFolder Current(Tmp.Path());
    ASSERT_TRUE(Current.Set);

    const struct {
        std::string Folder;
        bool Recurse;
        TList Want; // below the temporary folder
    } Cases[] = {
        {Drive, false, {"aux.wav"}},
        {Drive, true, {"aux.wav", "sub\\b.wav"}},
        {Drive + ".", false, {"aux.wav"}},
        {Drive + "sub", false, {"sub\\b.wav"}},
        {Drive + "sub\\", false, {"sub\\b.wav"}},
        {Drive + "sub\\..", true, {"aux.wav", "sub\\b.wav"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Folder + (C.Recurse ? " with subfolders" : ""));
        const TList Listed = Search(C.Folder, C.Recurse);
        // Has to stop the test on a mismatch, because the loop uses the same index in both lists.
        ASSERT_EQ(Listed.size(), C.Want.size());
        for (std::size_t I = 0; I < Listed.size(); ++I) {
            EXPECT_EQ(Listed[I].rfind(C.Folder, 0), 0u) << Listed[I] << " does not start as typed";
            const std::string Want = FileIdentity(Tmp.File(C.Want[I]));
            // Two files that cannot be opened would both give an empty identity and compare as
            // equal.
            ASSERT_FALSE(Want.empty());
            EXPECT_EQ(FileIdentity(Listed[I]), Want) << Listed[I] << " is not " << C.Want[I];
        }
    }
    // Nothing may be put between the drive and the name: "C:aux.wav" is in the current folder,
    // "C:\\aux.wav" in the root.
    EXPECT_EQ(Search(Drive, true), (TList{Drive + "aux.wav", Drive + "sub\\b.wav"}));
}

TEST(DirListing, OneFolderOneIdentityWhateverThePath)
{
    TTempDir Tmp;
    MakeDir(Tmp.File("Dir"));
    MakeDir(Tmp.File("Other"));
    TDirListing L;
    ASSERT_TRUE(L.Open(Tmp.File("Dir"), false));
    // A copy is kept because the same listing object is opened again below and then reports the
    // new folder's identity.
    const TFolderId Dir = L.Id();
    // Another spelling of the same folder: case, "." and "..", "/".
    ASSERT_TRUE(L.Open(Tmp.Path() + "/other/../DIR/.", false));
    EXPECT_EQ(L.Id(), Dir);
    ASSERT_TRUE(L.Open(Tmp.File("Other"), false));
    EXPECT_NE(L.Id(), Dir);
    EXPECT_FALSE(L.Open(Tmp.File("missing"), false));
}

struct TDeepRun {
    std::string Folder;
    TList Result;
};

// The argument points to a TDeepRun on the test's stack, which stays valid because the test waits
// for the thread without a time limit before it reads the result.
DWORD WINAPI RunDeepSearch(void* Arg)
{
    auto* Run = static_cast<TDeepRun*>(Arg);
    SearchWaveFiles(Run->Folder, true, Run->Result);
    return 0;
}

TEST(WaveSearch, TreeAsDeepAsLongPathsAllowOnASmallStack)
{
    TTempDir Tmp;
    const std::string Root = Tmp.Path();
    // One-letter folders, far past the 260 characters of a plain path.
    const std::size_t Levels = 300;
    // Each level adds two characters, so 300 levels add 600 to the path. Only the first and the
    // last level hold a file, so the walk has to cross 298 folders without a match to find the
    // second.
    std::string Deepest = Root;
    for (std::size_t I = 0; I < Levels; ++I) {
        Deepest += "\\d";
        MakeDir(Deepest);
        if (I == 0)
            MakeFile(Deepest + "\\w.wav");
    }
    MakeFile(Deepest + "\\w.wav");

    // A walk that recursed once per level would overflow this stack.
    TDeepRun Run{Root, {}};
    // The flag makes 64 KB the reserved size. Without it the number would be only the memory
    // committed at the start, and the stack could grow to the program's default. Spread over 300
    // levels, 64 KB leaves about 218 bytes for each.
    const HANDLE Thread =
        ::CreateThread(nullptr, 64 * 1024, RunDeepSearch, &Run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(Thread, nullptr);
    ::WaitForSingleObject(Thread, INFINITE);
    // Starts at 1 so that a failed GetExitCodeThread is not taken for the thread's 0.
    DWORD Exit = 1;
    ::GetExitCodeThread(Thread, &Exit);
    ::CloseHandle(Thread);
    EXPECT_EQ(Exit, 0u);
    EXPECT_EQ(Run.Result, (TList{Root + "\\d\\w.wav", Deepest + "\\w.wav"}));
}

TEST(WaveSearch, JunctionsAndLinksAreNotFollowedBelowTheFolder)
{
    TTempDir Tmp;
    MakeFile(Tmp.File("a.wav"));
    MakeDir(Tmp.File("sub"));
    MakeFile(Tmp.File("sub\\b.wav"));
    // The first argument is the target. "sub\\loop" leads back to the top, so a search that
    // followed it would go round in circles; "junc" would list b.wav a second time.
    if (!MakeJunction(Tmp.Path(), Tmp.File("sub\\loop")) || !MakeJunction(Tmp.File("sub"), Tmp.File("junc")))
        GTEST_SKIP() << NoReparsePoints;
    // Making symbolic links can need a privilege that junctions do not, so the test goes on
    // without them. If just the folder link could be made, the expected list is still right, as
    // that link adds no entry.
    const bool Links = MakeSymlink(Tmp.File("sub"), Tmp.File("dirlink"), true) &&
                       MakeSymlink(Tmp.File("a.wav"), Tmp.File("filelink.wav"), false);

    TList Want = {"a.wav"};
    if (Links)
        Want.push_back("filelink.wav"); // a link to a file is listed as the file
    Want.push_back("sub\\b.wav");
    EXPECT_EQ(Search(Tmp.Path(), true), Prefixed(Tmp.Path() + "\\", Want));

    TDirListing L;
    // The second argument says whether a folder that is itself a link may be opened. Through the
    // junction the listing must report the identity of the target, which is what lets two paths be
    // recognised as one folder.
    EXPECT_FALSE(L.Open(Tmp.File("junc"), false));
    ASSERT_TRUE(L.Open(Tmp.File("junc"), true));
    const TFolderId ViaJunction = L.Id();
    ASSERT_TRUE(L.Open(Tmp.File("sub"), false));
    EXPECT_EQ(L.Id(), ViaJunction);
    // The folder asked for is followed when it is a junction itself.
    EXPECT_EQ(Search(Tmp.File("junc"), true), Prefixed(Tmp.File("junc\\"), {"b.wav"}));
}

TEST(AttributeTable, BitsAsTheyAreAndOnlyLinksAsReparsePoints)
{
    // The tag counts only when the reparse bit is set, as the last case shows, and then only link
    // and junction tags keep faReparsePoint. A cloud folder comes out as plain faDirectory, so a
    // search that skips links does not skip it.
    struct {
        const char* Label;
        std::uint32_t Attributes;
        std::uint32_t Tag;
        unsigned Want;
    } const Cases[] = {
        {"plain", FILE_ATTRIBUTE_NORMAL, 0, 0},
        {"all bits",
         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
             FILE_ATTRIBUTE_ARCHIVE,
         0, faReadOnly | faHidden | faSysFile | faDirectory | faArchive},
        {"other bits dropped",
         FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
             FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_SPARSE_FILE,
         0, 0},
        {"symbolic link", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_SYMLINK,
         faDirectory | faReparsePoint},
        {"file link", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, faReparsePoint},
        {"junction", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT,
         faDirectory | faReparsePoint},
        {"WSL link", FILE_ATTRIBUTE_REPARSE_POINT, 0xA000001D, faReparsePoint},
        {"cloud placeholder folder", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0x9000601A, faDirectory},
        {"cloud placeholder file", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, 0x9000001A, faArchive},
        {"deduplicated file", FILE_ATTRIBUTE_REPARSE_POINT, 0x80000013, 0},
        {"app alias", FILE_ATTRIBUTE_REPARSE_POINT, 0x8000001B, 0},
        {"tag without the bit", FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT, faDirectory},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Win32Attributes(C.Attributes, C.Tag), C.Want) << C.Label;
}

} // namespace
