// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX listing: opendir/readdir with the entry types the directory itself
// carries, and *at calls relative to the open folder for everything else.

#include "search/DirEnum.h"
#include "search/PosixAttributes.h"

#include "PosixErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/vfs.h>
#if __has_include(<sys/sysmacros.h>)
#include <sys/sysmacros.h>
#endif
#endif

struct TDirHandle {
    DIR* Dir = nullptr;
    int Fd = -1;
};

namespace {

#ifndef AT_NO_AUTOMOUNT
#define AT_NO_AUTOMOUNT 0
#endif

// Autofs mount points stay unmounted while we look at them.
constexpr int kLstatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

TDirEntry::TKind KindOfMode(unsigned Mode)
{
    if (S_ISREG(Mode))
        return TDirEntry::TKind::Regular;
    if (S_ISDIR(Mode))
        return TDirEntry::TKind::Directory;
    if (S_ISLNK(Mode))
        return TDirEntry::TKind::Link;
    return TDirEntry::TKind::Other;
}

TDirEntry::TKind KindOfDirent(unsigned char Type)
{
    switch (Type) {
    case DT_REG: return TDirEntry::TKind::Regular;
    case DT_DIR: return TDirEntry::TKind::Directory;
    case DT_LNK: return TDirEntry::TKind::Link;
    case DT_UNKNOWN: return TDirEntry::TKind::Unknown;
    default: return TDirEntry::TKind::Other;
    }
}

// The mode bits of a kind, for an entry whose own mode was never fetched. The
// owner-write bit is set so that read-only is only ever claimed from a stat.
unsigned ModeOfKind(TDirEntry::TKind Kind)
{
    switch (Kind) {
    case TDirEntry::TKind::Regular: return S_IFREG | S_IWUSR;
    case TDirEntry::TKind::Directory: return S_IFDIR | S_IWUSR;
    case TDirEntry::TKind::Link: return S_IFLNK | S_IWUSR;
    default: return S_IWUSR;
    }
}

#if defined(__linux__)
bool IsDevtmpfsDevice(dev_t Device)
{
    std::FILE* F = std::fopen("/proc/self/mountinfo", "re");
    if (!F)
        return false;
    std::string Text;
    char Buf[4096];
    std::size_t N;
    while ((N = std::fread(Buf, 1, sizeof Buf, F)) > 0)
        Text.append(Buf, N);
    std::fclose(F);
    return MountinfoSaysDevtmpfs(Text, major(Device), minor(Device));
}
#endif

// Whether the folder Name in the open folder Fd is the root of a virtual
// kernel file system. Only a mount point can be the root of another file
// system, and a mount point sits on another device than the folder holding
// it, so the caller asks only for those.
bool IsKernelFsRoot([[maybe_unused]] int Fd, [[maybe_unused]] const std::string& Name, [[maybe_unused]] dev_t Device)
{
#if defined(__linux__)
    const int Sub = ::openat(Fd, Name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Sub < 0)
        return false;
    struct statfs Fs {};
    const bool Known = ::fstatfs(Sub, &Fs) == 0;
    ::close(Sub);
    if (!Known)
        return false;
    const auto Type = static_cast<unsigned long>(Fs.f_type);
    if (IsKernelFsType(Type))
        return true;
    return MayBeDevtmpfs(Type) && IsDevtmpfsDevice(Device);
#else
    return false;
#endif
}

} // namespace

std::string EntryPathPrefix(const std::string& Folder)
{
    return !Folder.empty() && Folder.back() == '/' ? Folder : Folder + '/';
}

void TDirListing::THandleFree::operator()(TDirHandle* H) const
{
    if (H->Dir)
        ::closedir(H->Dir);
    else if (H->Fd >= 0)
        ::close(H->Fd);
    delete H;
}

TDirStatus TDirListing::OpenHandle(const std::string& Path, bool FollowLink)
{
    const int Flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (FollowLink ? 0 : O_NOFOLLOW);
    const int Fd = ::open(Path.c_str(), Flags);
    if (Fd < 0) {
        const int Errno = errno;
        // A link met where none is followed comes back as ENOTDIR or ELOOP,
        // which a loop of links or a file on the way also gives.
        struct stat St {};
        if (!FollowLink && (Errno == ENOTDIR || Errno == ELOOP) && ::lstat(Path.c_str(), &St) == 0 &&
            S_ISLNK(St.st_mode))
            return {TDirError::NotAFolder, "a link"};
        return DirStatusOfErrno(Errno);
    }
    std::unique_ptr<TDirHandle, THandleFree> H(new TDirHandle);
    H->Fd = Fd;
    struct stat St {};
    if (::fstat(Fd, &St) != 0)
        return DirStatusOfErrno(errno);
    FId = {static_cast<std::uint64_t>(St.st_dev), static_cast<std::uint64_t>(St.st_ino)};
    FHandle = std::move(H);
    return {};
}

void TDirListing::ReadEntries()
{
    FHandle->Dir = ::fdopendir(FHandle->Fd);
    if (!FHandle->Dir) {
        FReadStatus = DirStatusOfErrno(errno);
        return;
    }
    for (;;) {
        errno = 0;
        const struct dirent* D = ::readdir(FHandle->Dir);
        if (!D) {
            if (errno != 0)
                FReadStatus = DirStatusOfErrno(errno);
            break;
        }
        const char* Name = D->d_name;
        if (Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0')))
            continue;
        // The entry type settles directory and link; a non-folder cannot be a
        // system folder; hidden and archive follow from the name alone.
        const TDirEntry::TKind Kind = KindOfDirent(D->d_type);
        unsigned Known = faHidden | faArchive;
        if (Kind != TDirEntry::TKind::Unknown)
            Known |= faDirectory | faReparsePoint | (Kind == TDirEntry::TKind::Directory ? 0u : faSysFile);
        FEntries.emplace_back(Name, Kind, PosixAttributes(Name, ModeOfKind(Kind), false) & Known, Known, *this);
    }
    SortByDirName(FEntries);
}

void TDirEntry::Settle(unsigned)
{
    // Whatever the listing left open comes from one look at the entry itself,
    // which settles every attribute at once.
    const TDirHandle& Folder = *FOwner->FHandle;
    const TFolderId& FolderId = FOwner->FId;
    struct stat St {};
    unsigned Mode = S_IWUSR;
    bool KernelRoot = false;
    if (::fstatat(Folder.Fd, FName.c_str(), &St, kLstatFlags) != 0) {
        // Gone since the listing was read: nothing more can be said of it.
        if (FKind == TKind::Unknown)
            FKind = TKind::Other;
    } else {
        Mode = St.st_mode;
        FKind = KindOfMode(Mode);
        KernelRoot = S_ISDIR(Mode) && static_cast<std::uint64_t>(St.st_dev) != FolderId.Device &&
                     IsKernelFsRoot(Folder.Fd, FName, St.st_dev);
    }
    FAttributes = static_cast<std::uint16_t>(PosixAttributes(FName, Mode, KernelRoot));
    FKnown = faAllAttributes;
}

bool TDirEntry::IsFile()
{
    if (FKind == TKind::Unknown)
        Settle(faDirectory);
    if (FKind == TKind::Regular)
        return true;
    if (FKind != TKind::Link)
        return false;
    if (FLinkToFile < 0) {
        struct stat St {};
        FLinkToFile = ::fstatat(FOwner->FHandle->Fd, FName.c_str(), &St, 0) == 0 && S_ISREG(St.st_mode);
    }
    return FLinkToFile > 0;
}
