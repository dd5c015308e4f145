// Windows listing: FindFirstFileExW over a folder held open by handle, with
// the attribute bits and reparse tags the listing itself carries.
//
// Name order: the names are compared as UTF-16 with CompareStringOrdinal
// ignoring case, names equal that way by their UTF-16 code units. That is
// the order NTFS keeps its names in, so a listing reads as it always has on
// Windows, and it is the same order on FAT, network shares and under wine,
// which hand names out unsorted. For ASCII names it is the POSIX order.

#include "search/DirEnum.h"
#include "search/Win32Attributes.h"

#include "platform/Win32Text.h"

#include <algorithm>
#include <windows.h>

struct TDirHandle {
    HANDLE Folder = INVALID_HANDLE_VALUE;
    std::wstring Path; // the "\\?\" form
    TFolderId Id;
    // Attribute bits and reparse tag of each entry, in the order of the
    // listing's entries.
    std::vector<std::pair<DWORD, DWORD>> Found;
};

namespace {

TDirEntry::TKind KindOf(DWORD Attributes, DWORD Tag)
{
    if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(Tag))
        return TDirEntry::TKind::Link;
    if (Attributes & FILE_ATTRIBUTE_DIRECTORY)
        return TDirEntry::TKind::Directory;
    if (Attributes & FILE_ATTRIBUTE_DEVICE)
        return TDirEntry::TKind::Other;
    return TDirEntry::TKind::Regular;
}

bool WideNameLess(const std::wstring& A, const std::wstring& B)
{
    const int Blind = ::CompareStringOrdinal(A.data(), static_cast<int>(A.size()), B.data(),
                                             static_cast<int>(B.size()), TRUE);
    if (Blind != CSTR_EQUAL)
        return Blind == CSTR_LESS_THAN;
    return A < B;
}

TFolderId IdOf(HANDLE Folder)
{
    // 128-bit file IDs where the file system has them (ReFS); on NTFS the
    // upper half is zero and the lower half is the file index.
    FILE_ID_INFO Info{};
    if (::GetFileInformationByHandleEx(Folder, FileIdInfo, &Info, sizeof Info)) {
        std::uint64_t Low = 0, High = 0;
        static_assert(sizeof Info.FileId.Identifier == 16);
        for (int I = 7; I >= 0; --I) {
            Low = (Low << 8) | Info.FileId.Identifier[I];
            High = (High << 8) | Info.FileId.Identifier[I + 8];
        }
        // Folded into 64 bits only where the upper half is used at all.
        return {Info.VolumeSerialNumber, Low ^ (High * 0x9E3779B97F4A7C15ULL)};
    }
    BY_HANDLE_FILE_INFORMATION Basic{};
    if (::GetFileInformationByHandle(Folder, &Basic))
        return {Basic.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(Basic.nFileIndexHigh) << 32) | Basic.nFileIndexLow};
    return {};
}

HANDLE OpenFolder(const std::wstring& Path, bool OpenLink)
{
    // Delete is not shared: while listed, the folder cannot be renamed or
    // replaced, so the identity taken here is that of the folder listed.
    return ::CreateFileW(Path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (OpenLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                         nullptr);
}

} // namespace

void TDirListing::THandleFree::operator()(TDirHandle* H) const
{
    if (H->Folder != INVALID_HANDLE_VALUE)
        ::CloseHandle(H->Folder);
    delete H;
}

TDirListing::TDirListing() = default;
TDirListing::~TDirListing() = default;

bool TDirListing::Open(const std::string& Path, bool FollowLink)
{
    FHandle.reset();
    FEntries.clear();
    FRead = false;

    std::unique_ptr<TDirHandle, THandleFree> H(new TDirHandle);
    if (!Win32LongPath(Path, H->Path))
        return false;
    // The entry itself first: a link is refused or followed as asked, any
    // other reparse point is the folder it stands for.
    H->Folder = OpenFolder(H->Path, true);
    if (H->Folder == INVALID_HANDLE_VALUE)
        return false;
    FILE_ATTRIBUTE_TAG_INFO Tag{};
    if (!::GetFileInformationByHandleEx(H->Folder, FileAttributeTagInfo, &Tag, sizeof Tag))
        return false;
    if ((Tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(Tag.ReparseTag)) {
        if (!FollowLink)
            return false;
        ::CloseHandle(H->Folder);
        H->Folder = OpenFolder(H->Path, false);
        if (H->Folder == INVALID_HANDLE_VALUE ||
            !::GetFileInformationByHandleEx(H->Folder, FileAttributeTagInfo, &Tag, sizeof Tag))
            return false;
    }
    if (!(Tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    H->Id = IdOf(H->Folder);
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

    struct TFound {
        std::wstring Name;
        DWORD Attributes;
        DWORD Tag;
    };
    std::vector<TFound> Found;
    WIN32_FIND_DATAW Data;
    const std::wstring Pattern = Win32JoinPath(FHandle->Path, L"*");
    const HANDLE Find =
        ::FindFirstFileExW(Pattern.c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (Find == INVALID_HANDLE_VALUE)
        return FEntries;
    do {
        const wchar_t* N = Data.cFileName;
        if (N[0] == L'.' && (N[1] == L'\0' || (N[1] == L'.' && N[2] == L'\0')))
            continue;
        // dwReserved0 holds the reparse tag when the reparse bit is set.
        const DWORD Tag = (Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Data.dwReserved0 : 0;
        Found.push_back({N, Data.dwFileAttributes, Tag});
    } while (::FindNextFileW(Find, &Data));
    ::FindClose(Find);

    std::sort(Found.begin(), Found.end(), [](const TFound& A, const TFound& B) { return WideNameLess(A.Name, B.Name); });
    FEntries.reserve(Found.size());
    FHandle->Found.reserve(Found.size());
    for (const TFound& F : Found) {
        FEntries.emplace_back(WideToUtf8(F.Name), KindOf(F.Attributes, F.Tag), *this);
        FHandle->Found.emplace_back(F.Attributes, F.Tag);
    }
    return FEntries;
}

// On Windows the listing told everything: the attribute bits go in the mode
// field and the reparse tag in the device field.
void TDirEntry::LoadStat()
{
    if (FHaveStat)
        return;
    FHaveStat = true;
    const std::size_t Index = static_cast<std::size_t>(this - FOwner->FEntries.data());
    if (Index < FOwner->FHandle->Found.size()) {
        FMode = FOwner->FHandle->Found[Index].first;
        FDevice = FOwner->FHandle->Found[Index].second;
    }
}

bool TDirEntry::IsKernelFsRoot()
{
    return false;
}

unsigned TDirEntry::Attributes(unsigned Wanted)
{
    LoadStat();
    return Win32Attributes(FMode, static_cast<std::uint32_t>(FDevice)) & Wanted;
}

bool TDirEntry::IsFile()
{
    if (FKind == TKind::Regular)
        return true;
    LoadStat();
    if (FKind != TKind::Link || (FMode & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (FLinkToFile < 0) {
        // A link to a file: what it leads to, if anything.
        const std::wstring Path = Win32JoinPath(FOwner->FHandle->Path, [this] {
            std::wstring W;
            Utf8ToWide(FName, W);
            return W;
        }());
        const HANDLE H = ::CreateFileW(Path.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION Info{};
        FLinkToFile = H != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(H, &Info) &&
                      !(Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ::GetFileType(H) == FILE_TYPE_DISK;
        if (H != INVALID_HANDLE_VALUE)
            ::CloseHandle(H);
    }
    return FLinkToFile > 0;
}
