// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixErrorText.h"

#include <cerrno>
#include <system_error>

// Maps an errno value to a code that callers branch on and a short reason to show; 0 gives the
// default, successful status.
TDirStatus DirStatusOfErrno(int Errno)
{
    switch (Errno) {
    case 0: return {};
    case ENOENT: return {TDirError::Missing, "no such file or folder"};
    case ENOTDIR: return {TDirError::NotAFolder, "not a folder"};
    // OpenHandle reports a link it refused to follow before it gets here.
    case ELOOP: return {TDirError::Other, "too many levels of links"};
    case EACCES:
    case EPERM: return {TDirError::NoAccess, "permission denied"};
    case ENAMETOOLONG: return {TDirError::NameTooLong, "file name too long"};
    case EIO: return {TDirError::Other, "input/output error"};
    case EMFILE:
    case ENFILE: return {TDirError::Other, "too many open files"};
    case ENOMEM: return {TDirError::Other, "out of memory"};
    default: {
        // The system's own words, from a call that is safe on any thread.
        std::string Text = std::generic_category().message(Errno);
        // Lowers a leading ASCII capital unless another capital follows: "Invalid argument"
        // becomes "invalid argument", but a text starting "RPC" stays.
        if (!Text.empty() && Text[0] >= 'A' && Text[0] <= 'Z' && (Text.size() < 2 || Text[1] < 'A' || Text[1] > 'Z'))
            Text[0] = static_cast<char>(Text[0] - 'A' + 'a');
        return {TDirError::Other, std::move(Text)};
    }
    }
}
