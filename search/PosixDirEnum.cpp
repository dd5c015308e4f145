// POSIX listing: opendir/readdir with the entry types the directory itself
// carries, and *at calls relative to the open folder for everything else.

#include "search/DirEnum.h"
#include "search/PosixAttributes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/vfs.h>
#endif

struct TDirHandle {
    DIR* Dir = nullptr;
    int Fd = -1;
    TFolderId Id;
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
    case DT_REG:
        return TDirEntry::TKind::Regular;
    case DT_DIR:
        return TDirEntry::TKind::Directory;
    case DT_LNK:
        return TDirEntry::TKind::Link;
    case DT_UNKNOWN:
        return TDirEntry::TKind::Unknown;
    default:
        return TDirEntry::TKind::Other;
    }
}

// The mode bits of a kind, for an entry whose own mode was never fetched. The
// owner-write bit is set so that read-only is only ever claimed from a stat.
unsigned ModeOfKind(TDirEntry::TKind Kind)
{
    switch (Kind) {
    case TDirEntry::TKind::Regular:
        return S_IFREG | S_IWUSR;
    case TDirEntry::TKind::Directory:
        return S_IFDIR | S_IWUSR;
    case TDirEntry::TKind::Link:
        return S_IFLNK | S_IWUSR;
    default:
        return S_IWUSR;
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

} // namespace

void TDirListing::THandleFree::operator()(TDirHandle* H) const
{
    if (H->Dir)
        ::closedir(H->Dir);
    else if (H->Fd >= 0)
        ::close(H->Fd);
    delete H;
}

TDirListing::TDirListing() = default;
TDirListing::~TDirListing() = default;

bool TDirListing::Open(const std::string& Path, bool FollowLink)
{
    FHandle.reset();
    FEntries.clear();
    FRead = false;

    const int Flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (FollowLink ? 0 : O_NOFOLLOW);
    const int Fd = ::open(Path.c_str(), Flags);
    if (Fd < 0)
        return false;
    std::unique_ptr<TDirHandle, THandleFree> H(new TDirHandle);
    H->Fd = Fd;
    struct stat St {};
    if (::fstat(Fd, &St) != 0)
        return false;
    H->Id = {static_cast<std::uint64_t>(St.st_dev), static_cast<std::uint64_t>(St.st_ino)};
    FHandle = std::move(H);
    return true;
}

TFolderId TDirListing::Id() const
{
    return FHandle ? FHandle->Id : TFolderId{};
}

std::vector<TDirEntry>& TDirListing::Entries()
{
    if (FRead || !FHandle)
        return FEntries;
    FRead = true;

    FHandle->Dir = ::fdopendir(FHandle->Fd);
    if (!FHandle->Dir)
        return FEntries;
    while (const struct dirent* D = ::readdir(FHandle->Dir)) {
        const char* Name = D->d_name;
        if (Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0')))
            continue;
        FEntries.emplace_back(Name, KindOfDirent(D->d_type), *this);
    }
    std::sort(FEntries.begin(), FEntries.end(),
              [](const TDirEntry& A, const TDirEntry& B) { return DirNameLess(A.Name(), B.Name()); });
    return FEntries;
}

void TDirEntry::LoadStat()
{
    if (FHaveStat)
        return;
    FHaveStat = true;
    struct stat St {};
    if (::fstatat(FOwner->FHandle->Fd, FName.c_str(), &St, kLstatFlags) != 0) {
        // Gone since the listing was read: nothing more can be said of it.
        FMode = S_IWUSR;
        if (FKind == TKind::Unknown)
            FKind = TKind::Other;
        return;
    }
    FMode = St.st_mode;
    FDevice = static_cast<std::uint64_t>(St.st_dev);
    FKind = KindOfMode(St.st_mode);
}

bool TDirEntry::IsKernelFsRoot()
{
    // Only a mount point can be the root of another file system, and a
    // mount point sits on another device than the folder holding it.
    if (FDevice == FOwner->FHandle->Id.Device)
        return false;
#if defined(__linux__)
    const int Fd = ::openat(FOwner->FHandle->Fd, FName.c_str(),
                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0)
        return false;
    struct statfs Fs {};
    const bool Known = ::fstatfs(Fd, &Fs) == 0;
    ::close(Fd);
    if (!Known)
        return false;
    const auto Type = static_cast<unsigned long>(Fs.f_type);
    if (IsKernelFsType(Type))
        return true;
    return MayBeDevtmpfs(Type) && IsDevtmpfsDevice(static_cast<dev_t>(FDevice));
#else
    return false;
#endif
}

unsigned TDirEntry::Attributes(unsigned Wanted)
{
    if (FKind == TKind::Unknown)
        LoadStat();
    const bool WantSystem = (Wanted & faSysFile) && FKind == TKind::Directory;
    if ((Wanted & faReadOnly) || WantSystem)
        LoadStat();
    const bool KernelRoot = WantSystem && FKind == TKind::Directory && IsKernelFsRoot();
    const unsigned Mode = FHaveStat ? FMode : ModeOfKind(FKind);
    return PosixAttributes(FName, Mode, KernelRoot) & Wanted;
}

bool TDirEntry::IsFile()
{
    if (FKind == TKind::Unknown)
        LoadStat();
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
