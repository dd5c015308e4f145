// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a Windows directory entry's attribute bits and reparse tag map onto the
// attribute set of a listing entry.

#include <cstdint>

// The attribute set of an entry from the attribute bits and the reparse tag
// its folder listing reports:
//   read-only, hidden, system, directory, archive   the bits of the same name
//   reparse point   only a reparse point that names another place (a
//                   symbolic link, a junction, a mount point): the search
//                   does not follow those. Any other reparse point, such as a
//                   cloud file's placeholder, is an ordinary file or folder.
unsigned Win32Attributes(std::uint32_t FileAttributes, std::uint32_t ReparseTag);

// True for a reparse tag that names another place (the name-surrogate bit).
bool IsLinkTag(std::uint32_t ReparseTag);
