// SPDX-License-Identifier: GPL-3.0-or-later
// Windows side of the path probe: the attributes the folder holds for the
// name, and for a link or junction those of what it leads to.

#include "search/PathProbe.h"

#include "platform/Win32Text.h"

#include "Win32DirStatus.h"

#include <windows.h>

namespace {

TPathProbe Failed(DWORD Code)
{
    const TDirStatus Status = DirStatusOfWin32(Code);
    if (Status.Error == TDirError::Missing || Status.Error == TDirError::NotAFolder)
        return {TPathKind::Missing, {}};
    return {TPathKind::Error, Status.Reason};
}

TPathProbe KindOf(DWORD Attributes)
{
    if (Attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {TPathKind::Folder, {}};
    if (Attributes & FILE_ATTRIBUTE_DEVICE)
        return {TPathKind::Other, {}};
    return {TPathKind::Regular, {}};
}

} // namespace

TPathProbe ProbePath(const std::string& Path)
{
    std::wstring Wide;
    if (!Win32LongPath(Path, Wide))
        return {TPathKind::Missing, {}};
    // "\\.\" names devices and pipes; opening a pipe, even only to look at
    // it, takes an instance away from the program that waits on it.
    if (Wide.compare(0, 4, L"\\\\.\\") == 0)
        return {TPathKind::Other, {}};
    const DWORD Attributes = ::GetFileAttributesW(Wide.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES)
        return Failed(::GetLastError());
    if (!(Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return KindOf(Attributes);
    // A link is followed: what it leads to, asked of that thing itself.
    const HANDLE H =
        ::CreateFileW(Wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (H == INVALID_HANDLE_VALUE)
        return Failed(::GetLastError());
    BY_HANDLE_FILE_INFORMATION Info{};
    const bool Known = ::GetFileInformationByHandle(H, &Info);
    const DWORD Code = ::GetLastError();
    const DWORD Type = ::GetFileType(H);
    ::CloseHandle(H);
    if (!Known)
        return Failed(Code);
    if (Type != FILE_TYPE_DISK)
        return {TPathKind::Other, {}};
    return KindOf(Info.dwFileAttributes);
}

bool OnNetworkFileSystem(const std::string& Path)
{
    std::wstring Wide;
    if (!Win32LongPath(Path, Wide))
        return false;
    // The root of the volume the path lies on: a mapped drive, a share, or a
    // folder mounted from one.
    std::wstring Root(Wide.size() + 1, L'\0');
    if (!::GetVolumePathNameW(Wide.c_str(), Root.data(), static_cast<DWORD>(Root.size())))
        return false;
    return ::GetDriveTypeW(Root.c_str()) == DRIVE_REMOTE;
}
