// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32DirStatus.h"

#include "platform/Win32Text.h"

#include <windows.h>

// Sorts Windows error codes into the listing's error kinds, with fixed texts for common failures
// and the system's text for the rest.
TDirStatus DirStatusOfWin32(unsigned long Code)
{
    switch (Code) {
    case ERROR_SUCCESS: return {};
    // The path probe's Failed turns Missing into a plain missing path and drops the reason, so a
    // code added here is no longer reported there.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return {TDirError::Missing, "no such file or folder"};
    case ERROR_DIRECTORY: return {TDirError::NotAFolder, "not a folder"};
    case ERROR_ACCESS_DENIED: return {TDirError::NoAccess, "permission denied"};
    case ERROR_FILENAME_EXCED_RANGE: return {TDirError::NameTooLong, "file name too long"};
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return {TDirError::Other, "out of memory"};
    default: return {TDirError::Other, Win32ErrorText(Code)};
    }
}
