// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of the attribute set.

#include "search/Win32Attributes.h"

#include "search/DirEnum.h"

#include <windows.h>

static_assert(faReadOnly == FILE_ATTRIBUTE_READONLY && faHidden == FILE_ATTRIBUTE_HIDDEN &&
              faSysFile == FILE_ATTRIBUTE_SYSTEM && faDirectory == FILE_ATTRIBUTE_DIRECTORY &&
              faArchive == FILE_ATTRIBUTE_ARCHIVE && faReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);

bool IsLinkTag(std::uint32_t ReparseTag)
{
    return IsReparseTagNameSurrogate(ReparseTag);
}

unsigned Win32Attributes(std::uint32_t FileAttributes, std::uint32_t ReparseTag)
{
    // The listing's bits have the very values of the attribute set; only the
    // reparse bit is narrowed to links.
    unsigned A = FileAttributes & (faReadOnly | faHidden | faSysFile | faDirectory | faArchive);
    if ((FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(ReparseTag))
        A |= faReparsePoint;
    return A;
}
