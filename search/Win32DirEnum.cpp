// SPDX-License-Identifier: GPL-3.0-or-later
// Windows listing: FindFirstFileExW over a folder held open by handle, with
// the attribute bits and reparse tags the listing itself carries.
//
// Name order: the names are compared as UTF-16, each unit upper-cased by the
// system's own table (the one CompareStringOrdinal ignores case by), names
// equal that way by their bytes. That is the order NTFS keeps its names in
// and hands them out in, and sorting gives the same order on FAT, network
// shares and under wine, which hand names out unsorted. For
// ASCII names it is the POSIX order. Each name is upper-cased once, into the
// key the shared sort compares.

#include "search/DirEnum.h"
#include "search/Win32Attributes.h"

#include "platform/Win32Text.h"

#include "DirSort.h"
#include "Win32DirStatus.h"

#include <windows.h>

// The system's upper-case table, as file names and CompareStringOrdinal use
// it; exported by ntdll, declared only in the driver kit's headers.
extern "C" __declspec(dllimport) WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR SourceCharacter);

struct TDirHandle {
    HANDLE Folder = INVALID_HANDLE_VALUE;
    std::wstring Path; // the "\\?\" form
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

// The key of a name: its UTF-16 units upper-cased, each as two bytes, high
// byte first, so that the keys' byte order is the units' order. Names equal
// this way differ in case only, and for those the UTF-8 bytes the sort falls
// back on order them as their UTF-16 units do: the table maps no unit into or
// out of the surrogates, where the two orders part.
void AppendNameKey(const std::wstring& Name, std::string& Out)
{
    for (const wchar_t C : Name) {
        const auto U = static_cast<unsigned>(RtlUpcaseUnicodeChar(C));
        Out.push_back(static_cast<char>(U >> 8));
        Out.push_back(static_cast<char>(U & 0xFF));
    }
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
                         nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | (OpenLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

} // namespace

std::string EntryPathPrefix(const std::string& Folder)
{
    if (!Folder.empty() && (Folder.back() == '\\' || Folder.back() == '/'))
        return Folder;
    const bool BareDrive = Folder.size() == 2 && Folder[1] == ':' &&
                           ((Folder[0] >= 'A' && Folder[0] <= 'Z') || (Folder[0] >= 'a' && Folder[0] <= 'z'));
    return BareDrive ? Folder : Folder + '\\';
}

void TDirListing::THandleFree::operator()(TDirHandle* H) const
{
    if (H->Folder != INVALID_HANDLE_VALUE)
        ::CloseHandle(H->Folder);
    delete H;
}

TDirStatus TDirListing::OpenHandle(const std::string& Path, bool FollowLink)
{
    std::unique_ptr<TDirHandle, THandleFree> H(new TDirHandle);
    if (!Win32LongPath(Path, H->Path))
        return {TDirError::Missing, "no such file or folder"};
    // The entry itself first: a link is refused or followed as asked, any
    // other reparse point is the folder it stands for.
    H->Folder = OpenFolder(H->Path, true);
    if (H->Folder == INVALID_HANDLE_VALUE)
        return DirStatusOfWin32(::GetLastError());
    FILE_ATTRIBUTE_TAG_INFO Tag{};
    if (!::GetFileInformationByHandleEx(H->Folder, FileAttributeTagInfo, &Tag, sizeof Tag))
        return DirStatusOfWin32(::GetLastError());
    if ((Tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(Tag.ReparseTag)) {
        if (!FollowLink)
            return {TDirError::NotAFolder, "a link"};
        ::CloseHandle(H->Folder);
        H->Folder = OpenFolder(H->Path, false);
        if (H->Folder == INVALID_HANDLE_VALUE ||
            !::GetFileInformationByHandleEx(H->Folder, FileAttributeTagInfo, &Tag, sizeof Tag))
            return DirStatusOfWin32(::GetLastError());
    }
    if (!(Tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {TDirError::NotAFolder, "not a folder"};
    FId = IdOf(H->Folder);
    FHandle = std::move(H);
    return {};
}

void TDirListing::ReadEntries()
{
    struct TFound {
        std::wstring Name;
        DWORD Attributes;
        DWORD Tag;
    };
    std::vector<TFound> Found;
    WIN32_FIND_DATAW Data;
    const std::wstring Pattern = Win32JoinPath(FHandle->Path, L"*");
    const HANDLE Find = ::FindFirstFileExW(Pattern.c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (Find == INVALID_HANDLE_VALUE) {
        // A volume root has no "." entry: empty, it has nothing to find.
        const DWORD Code = ::GetLastError();
        if (Code != ERROR_FILE_NOT_FOUND)
            FReadStatus = DirStatusOfWin32(Code);
        return;
    }
    do {
        const wchar_t* N = Data.cFileName;
        if (N[0] == L'.' && (N[1] == L'\0' || (N[1] == L'.' && N[2] == L'\0')))
            continue;
        // dwReserved0 holds the reparse tag when the reparse bit is set.
        const DWORD Tag = (Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Data.dwReserved0 : 0;
        Found.push_back({N, Data.dwFileAttributes, Tag});
    } while (::FindNextFileW(Find, &Data));
    const DWORD Code = ::GetLastError();
    if (Code != ERROR_NO_MORE_FILES)
        FReadStatus = DirStatusOfWin32(Code);
    ::FindClose(Find);

    FEntries.reserve(Found.size());
    // The listing tells every attribute; nothing is left to look up later.
    for (const TFound& F : Found)
        FEntries.emplace_back(WideToUtf8(F.Name), KindOf(F.Attributes, F.Tag), Win32Attributes(F.Attributes, F.Tag),
                              faAllAttributes, *this);
    SortByKeys(FEntries, [&Found](std::size_t I, std::string& Out) { AppendNameKey(Found[I].Name, Out); });
}

void TDirEntry::Settle(unsigned)
{
    FKnown = faAllAttributes;
}

bool TDirEntry::IsFile()
{
    if (FKind == TKind::Regular)
        return true;
    if (FKind != TKind::Link || (FAttributes & faDirectory))
        return false;
    if (FLinkToFile < 0) {
        // A link to a file: what it leads to, if anything.
        std::wstring Name;
        Utf8ToWide(FName, Name);
        const std::wstring Path = Win32JoinPath(FOwner->FHandle->Path, Name);
        const HANDLE H =
            ::CreateFileW(Path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION Info{};
        FLinkToFile = H != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(H, &Info) &&
                      !(Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ::GetFileType(H) == FILE_TYPE_DISK;
        if (H != INVALID_HANDLE_VALUE)
            ::CloseHandle(H);
    }
    return FLinkToFile > 0;
}
