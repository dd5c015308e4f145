// SPDX-License-Identifier: GPL-3.0-or-later
// The folder listing: its order and the attribute set of its entries.

#include "search/DirEnum.h"
#include "search/PosixAttributes.h"
#include "support/Spawn.h"
#include "support/TempDir.h"

#include "SearchTestTree.h"

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace {

using TList = std::vector<std::string>;

// Checks how folder entries get their attribute bits and their order, first on bare values and
// then on real folders. The early tests pass modes, file system types and mount table text
// straight to the functions under test, so they need no special file systems. The later ones
// mostly build a temporary tree, open it through a listing and compare names, attributes, folder
// identity and failure reasons. Two situations depend on the machine, a folder denied to its
// reader and a mounted proc, and those tests skip themselves when the situation cannot be had.
struct TModeCase {
    const char* Label;
    const char* Name;
    unsigned Mode;
    bool KernelFsRoot;
    unsigned Want;
};

// Only the owner's write bit decides faReadOnly: 0466 lets group and others write and still gives
// the bit, while 0200 does not. The kernel file system flag adds faSysFile to a folder and nothing
// to a file. A leading dot gives faHidden for files, folders and links alike, on top of their
// other bits.
const TModeCase ModeCases[] = {
    {"PlainFile", "a.wav", S_IFREG | 0644, false, 0},
    {"ReadOnlyFile", "a.wav", S_IFREG | 0444, false, faReadOnly},
    {"OnlyOwnerWriteCounts", "a.wav", S_IFREG | 0466, false, faReadOnly},
    {"OwnerWriteAlone", "a.wav", S_IFREG | 0200, false, 0},
    {"HiddenFile", ".a.wav", S_IFREG | 0644, false, faHidden},
    {"Directory", "d", S_IFDIR | 0755, false, faDirectory},
    {"ReadOnlyDirectory", "d", S_IFDIR | 0555, false, faDirectory | faReadOnly},
    {"HiddenDirectory", ".d", S_IFDIR | 0755, false, faDirectory | faHidden},
    {"KernelFsRoot", "proc", S_IFDIR | 0555, true, faDirectory | faSysFile | faReadOnly},
    {"HiddenKernelFsRoot", ".k", S_IFDIR | 0755, true, faDirectory | faSysFile | faHidden},
    {"KernelFsRootOnlyForDirectories", "f", S_IFREG | 0644, true, 0},
    {"Link", "l", S_IFLNK | 0777, false, faReparsePoint},
    {"HiddenLink", ".l", S_IFLNK | 0777, false, faReparsePoint | faHidden},
    {"Fifo", "x.wav", S_IFIFO | 0644, false, 0},
    {"Socket", "s", S_IFSOCK | 0755, false, 0},
    {"DotInsideIsNotHidden", "a.b", S_IFREG | 0644, false, 0},
};

class ModeTable : public ::testing::TestWithParam<TModeCase> {};

TEST_P(ModeTable, MapsToAttributes)
{
    const TModeCase& C = GetParam();
    EXPECT_EQ(PosixAttributes(C.Name, C.Mode, C.KernelFsRoot), C.Want);
}

// The label becomes the last part of the test's name, so labels must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, ModeTable, ::testing::ValuesIn(ModeCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// statfs's f_type is a signed word: types with the top bit set arrive sign
// extended on 64-bit systems.
unsigned long AsFType(std::uint32_t Magic)
{
    // The inner cast makes the top bit a sign, the middle one widens it, the outer one drops the
    // sign again. With a 64-bit long, 0x80000001 becomes 0xffffffff80000001, while 0x00000001
    // stays as it is.
    return static_cast<unsigned long>(static_cast<long>(static_cast<std::int32_t>(Magic)));
}

TEST(KernelFsTypes, TheVirtualKernelFileSystemsAndNoOthers)
{
    const std::uint32_t Kernel[] = {
        PROC_SUPER_MAGIC,
        SYSFS_MAGIC,
        DEVPTS_SUPER_MAGIC,
        CGROUP_SUPER_MAGIC,
        CGROUP2_SUPER_MAGIC,
        DEBUGFS_MAGIC,
        TRACEFS_MAGIC,
        SECURITYFS_MAGIC,
        PSTOREFS_MAGIC,
        BPF_FS_MAGIC,
        0x62656570 /* configfs */,
        EFIVARFS_MAGIC,
        0x19800202 /* mqueue */,
        HUGETLBFS_MAGIC,
        0x65735543 /* fusectl */,
        BINFMTFS_MAGIC,
        AUTOFS_SUPER_MAGIC,
    };
    // Each type is tried both as the plain 32-bit value and as statfs would deliver it; the two
    // differ only when the top bit is set.
    for (std::uint32_t M : Kernel) {
        EXPECT_TRUE(IsKernelFsType(M)) << std::hex << M;
        EXPECT_TRUE(IsKernelFsType(AsFType(M))) << std::hex << M;
        EXPECT_FALSE(MayBeDevtmpfs(AsFType(M))) << std::hex << M;
    }
    // tmpfs and ramfs count as ordinary here although devtmpfs may report either: the type alone
    // cannot settle that case.
    const std::uint32_t Ordinary[] = {
        EXT4_SUPER_MAGIC,
        BTRFS_SUPER_MAGIC,
        0x58465342 /* xfs */,
        NFS_SUPER_MAGIC,
        OVERLAYFS_SUPER_MAGIC,
        0x65735546 /* fuse */,
        MSDOS_SUPER_MAGIC,
        SQUASHFS_MAGIC,
        TMPFS_MAGIC,
        RAMFS_MAGIC,
        0,
    };
    for (std::uint32_t M : Ordinary)
        EXPECT_FALSE(IsKernelFsType(AsFType(M))) << std::hex << M;

    // devtmpfs reports the type of the file system it is built on.
    EXPECT_TRUE(MayBeDevtmpfs(AsFType(TMPFS_MAGIC)));
    EXPECT_TRUE(MayBeDevtmpfs(AsFType(RAMFS_MAGIC)));
    // A yes from MayBeDevtmpfs means only that the mount table has to be asked; a no, as for ext4,
    // settles it.
    EXPECT_FALSE(MayBeDevtmpfs(AsFType(EXT4_SUPER_MAGIC)));
}

TEST(KernelFsTypes, DevtmpfsIsToldByTheMountTable)
{
    // The optional fields before the lone dash vary in number: one on the first line, two on the
    // second, none on the others. The type therefore has to be found from the dash, not by
    // counting from the start of the line.
    const std::string Mountinfo = "22 1 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=4096k\n"
                                  "23 22 0:20 / /dev/shm rw,nosuid shared:3 master:1 - tmpfs tmpfs rw\n"
                                  "25 1 0:30 / /x rw - tmpfs devtmpfs rw\n"
                                  "26 1 8:1 /dev /mnt/with\\040space rw - ext4 /dev/sda1 rw\n"
                                  "24 1 0:21 / /tmp rw - devtmpfs none rw";
    // Besides the prefix case, 5:0 is the first line's device with its numbers swapped, 8:1 has
    // /dev only as a path, and 0:99 is not in the table at all.
    struct {
        unsigned Major, Minor;
        bool Want;
    } const Cases[] = {
        {0, 5, true},   {0, 21, true},  // last line has no newline
        {0, 20, false}, {0, 2, false},  // 0:2 is only a prefix of 0:20
        {5, 0, false},  {0, 30, false}, // devtmpfs as the source, not the type
        {8, 1, false},  {0, 99, false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(MountinfoSaysDevtmpfs(Mountinfo, C.Major, C.Minor), C.Want) << C.Major << ":" << C.Minor;
}

TList Names(TDirListing& L)
{
    TList Out;
    for (TDirEntry& E : L.Entries())
        Out.push_back(E.Name());
    return Out;
}

TEST(DirListing, NamesInCaseBlindOrderTiesByBytes)
{
    TTempDir Tmp;
    // Letters compare as upper case, so "_" (0x5f) follows "Z" (0x5a) although it comes before "a"
    // (0x61) by plain bytes. "a.b" precedes "ab" because the dot is lower than "B". Bytes above
    // 0x7f compare as unsigned and come last.
    for (const char* N : {"b", "A", "a", "_", "Z", "ab", "a.b", "\xc3\xa4", "\xff", "B1", ".x"})
        MakeFile(Tmp.File(N));
    TDirListing L;
    ASSERT_TRUE(L.Open(Tmp.Path(), false));
    EXPECT_EQ(Names(L), (TList{".x", "A", "a", "a.b", "ab", "b", "B1", "Z", "_", "\xc3\xa4", "\xff"}));
}

TEST(DirListing, LongNamesOrderPastTheirFirstEightBytes)
{
    // Names alike in their first eight bytes, or in all but case, or one the
    // start of another: the order DirNameLess gives them.
    TList Want = {"Loop-Take-01.wav",
                  "loop-take-01.WAV",
                  "loop-take-01.wav",
                  "Loop-Take-01.wav.bak",
                  "LOOP-TAKE-02.wav",
                  "loop-take-1.wav",
                  "Loop-Take-_.wav",
                  "loop-takeA",
                  "loop-takes",
                  "loop-take\xc3\xa4",
                  "loops",
                  "loops-\xff\x01",
                  "loopsX"};
    TList Shuffled = Want;
    std::reverse(Shuffled.begin(), Shuffled.end());
    // The reversed list is turned by five places, so the sort starts from "loop-takeA" and its
    // input is neither in order nor exactly backwards.
    std::rotate(Shuffled.begin(), Shuffled.begin() + 5, Shuffled.end());
    // No folder is opened here; the entries are built by hand. Owner is declared before them and
    // so is destroyed after them.
    TDirListing Owner;
    std::vector<TDirEntry> Entries;
    for (const std::string& N : Shuffled)
        Entries.emplace_back(N, TDirEntry::TKind::Regular, 0u, faAllAttributes, Owner);
    SortByDirName(Entries);
    TList Got;
    for (const TDirEntry& E : Entries)
        Got.push_back(E.Name());
    EXPECT_EQ(Got, Want);
    // The expected list is also held against DirNameLess itself, so the sort and the plain
    // comparison cannot drift apart unnoticed.
    EXPECT_TRUE(std::is_sorted(Want.begin(), Want.end(), DirNameLess));
}

// Make creates the entry at the path it is given. IsFile looks through a link, so a link to a file
// counts as a file, while a dangling link, a link to a folder and a fifo do not.
struct TEntryCase {
    const char* Name;
    std::function<void(const std::string& Path)> Make;
    unsigned Want;
    bool IsFile;
};

TEST(DirListing, AttributesOfRealEntries)
{
    TTempDir Tmp;
    // Wraps a maker and sets the mode after it has run. The inner lambda must return nothing,
    // because a failed ASSERT leaves it with a bare return.
    const auto ReadOnly = [](unsigned Mode, void (*Make)(const std::string&)) {
        return [Mode, Make](const std::string& P) {
            Make(P);
            ASSERT_EQ(::chmod(P.c_str(), Mode), 0);
        };
    };
    const auto File = [](const std::string& P) { MakeFile(P); };
    const auto Dir = [](const std::string& P) { MakeDir(P); };
    // Only the pointer to Target is captured, which holds because the table passes string
    // literals.
    const auto LinkTo = [](const char* Target) { return [Target](const std::string& P) { MakeLink(Target, P); }; };

    const TEntryCase Cases[] = {
        {"plain.wav", File, 0, true},
        {"ro.wav", ReadOnly(0444, +File), faReadOnly, true},
        {".hidden.wav", File, faHidden, true},
        {"dir", Dir, faDirectory, false},
        {"rodir", ReadOnly(0555, +Dir), faDirectory | faReadOnly, false},
        {".hiddendir", Dir, faDirectory | faHidden, false},
        {"tofile.wav", LinkTo("plain.wav"), faReparsePoint, true},
        {"todir", LinkTo("dir"), faReparsePoint, false},
        {"dangling.wav", LinkTo("nowhere"), faReparsePoint, false},
        {"fifo.wav", [](const std::string& P) { MakeFifo(P); }, 0, false},
    };
    for (const TEntryCase& C : Cases)
        C.Make(Tmp.File(C.Name));

    TDirListing L;
    ASSERT_TRUE(L.Open(Tmp.Path(), true));
    // An equal count shows that "." and ".." are not among the entries; the search by name below
    // then finds each case wherever the order put it.
    ASSERT_EQ(L.Entries().size(), std::size(Cases));
    for (const TEntryCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto It = std::find_if(L.Entries().begin(), L.Entries().end(),
                               [&C](const TDirEntry& E) { return E.Name() == C.Name; });
        ASSERT_NE(It, L.Entries().end());
        EXPECT_EQ(It->IsFile(), C.IsFile);
        // Each bit alone first, so no answer leans on one fetched before.
        for (unsigned Bit : {faReadOnly, faHidden, faSysFile, faDirectory, faArchive, faReparsePoint})
            EXPECT_EQ(It->Attributes(Bit), C.Want & Bit) << "bit " << Bit;
        EXPECT_EQ(It->Attributes(), C.Want);
    }
}

TEST(DirListing, OpenRefusesWhatIsNoFolderAndSaysWhy)
{
    TTempDir Tmp;
    MakeDir(Tmp.File("dir"));
    MakeFile(Tmp.File("file"));
    MakeLink("dir", Tmp.File("link"));
    // The two links name each other, so following either one never reaches a folder.
    MakeLink("loop2", Tmp.File("loop1"));
    MakeLink("loop1", Tmp.File("loop2"));
    MakeFifo(Tmp.File("fifo"));

    // FollowLink governs the last part of the path only. That is why "link" is refused as a link
    // when it is false, while "loop1/below" still runs into the loop on its way.
    const struct {
        std::string Path;
        bool FollowLink;
        TDirError Error;
        const char* Reason;
    } Cases[] = {
        {Tmp.File("missing"), true, TDirError::Missing, "no such file or folder"},
        {"", true, TDirError::Missing, "no such file or folder"},
        {Tmp.File("file"), true, TDirError::NotAFolder, "not a folder"},
        {Tmp.File("file/below"), true, TDirError::NotAFolder, "not a folder"},
        {Tmp.File("fifo"), true, TDirError::NotAFolder, "not a folder"},
        {Tmp.File("link"), false, TDirError::NotAFolder, "a link"},
        {Tmp.File("loop1"), true, TDirError::Other, "too many levels of links"},
        {Tmp.File("loop1/below"), false, TDirError::Other, "too many levels of links"},
        {Tmp.File(std::string(300, 'n')), true, TDirError::NameTooLong, "file name too long"},
    };
    TDirListing L;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Path);
        const TDirStatus S = L.Open(C.Path, C.FollowLink);
        EXPECT_FALSE(S);
        EXPECT_EQ(S.Error, C.Error);
        EXPECT_EQ(S.Reason, C.Reason);
        EXPECT_TRUE(L.Entries().empty());
    }

    ASSERT_TRUE(L.Open(Tmp.File("dir"), true));
    // The id belongs to the folder, not to the path: opened through the link it must be the same,
    // and the parent's must differ.
    const TFolderId Dir = L.Id();
    ASSERT_TRUE(L.Open(Tmp.File("link"), true));
    EXPECT_EQ(L.Id(), Dir);
    ASSERT_TRUE(L.Open(Tmp.Path(), true));
    EXPECT_NE(L.Id(), Dir);
    EXPECT_EQ(L.Entries().size(), 6u);
    EXPECT_TRUE(L.ReadStatus());
}

TEST(DirListing, FolderWithoutReadRightSaysPermissionDenied)
{
    TTempDir Tmp;
    MakeDir(Tmp.File("locked"), 0);
    // Another user must be able to pass through the parent, or the refusal would not come from the
    // locked folder itself.
    ASSERT_EQ(::chmod(Tmp.Path().c_str(), 0755), 0);
    const std::string Locked = Tmp.File("locked");
    std::vector<std::string> Got;
    const bool Ran = RunInChild(
        [&Locked] {
            // The group has to change first, since after setuid the process no longer has the
            // right to change it. Neither step can be taken back, hence the child process.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(ChildCannotRun);
            // If the folder can be read even so, the test would prove nothing, and the child
            // reports that it cannot run.
            if (::access(Locked.c_str(), R_OK) == 0)
                ::_exit(ChildCannotRun);
            TDirListing L;
            const TDirStatus S = L.Open(Locked, true);
            return std::vector<std::string>{std::to_string(static_cast<int>(S.Error)), S.Reason};
        },
        Got);
    if (!Ran)
        GTEST_SKIP() << "cannot open the folder as a user its permissions apply to";
    EXPECT_EQ(Got,
              (std::vector<std::string>{std::to_string(static_cast<int>(TDirError::NoAccess)), "permission denied"}));
}

TEST(DirListing, KernelFileSystemRootsAreSystemFolders)
{
    struct stat Root {
    }, Proc{};
    struct statfs Fs {};
    // Equal device numbers would mean that /proc is just a folder on the root file system.
    if (::stat("/", &Root) != 0 || ::stat("/proc", &Proc) != 0 || Root.st_dev == Proc.st_dev ||
        ::statfs("/proc", &Fs) != 0 || Fs.f_type != PROC_SUPER_MAGIC)
        GTEST_SKIP() << "/proc is not a mounted proc file system here";

    TDirListing L;
    ASSERT_TRUE(L.Open("/", false));
    bool SawProc = false;
    for (TDirEntry& E : L.Entries()) {
        if (E.Name() == "proc") {
            SawProc = true;
            // Only the bits in the mask are compared; faReadOnly is left out of it and goes
            // unchecked.
            EXPECT_EQ(E.Attributes(faSysFile | faDirectory | faHidden | faReparsePoint), faSysFile | faDirectory);
        }
    }
    // Without this the loop would pass silently if the listing had left proc out.
    EXPECT_TRUE(SawProc);

    // Below its root, proc's folders are ordinary ones.
    ASSERT_TRUE(L.Open("/proc/self", true));
    // The folder "fd" lies on the same file system as the folder that holds it, so it is no mount
    // root and must not get faSysFile.
    const auto Fd =
        std::find_if(L.Entries().begin(), L.Entries().end(), [](const TDirEntry& E) { return E.Name() == "fd"; });
    ASSERT_NE(Fd, L.Entries().end());
    EXPECT_EQ(Fd->Attributes(faSysFile | faDirectory), faDirectory);
}

} // namespace
