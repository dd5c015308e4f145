// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which items of the wave list's right-click menu are enabled, decided from
// the rows it was opened on.

#include <cstddef>

struct TListMenuTarget {
    std::size_t Rows = 0;      // files the menu acts on
    bool FolderUsable = false; // the first one's folder can be handed to the file manager as it is
};

struct TListMenuStates {
    bool OpenInFileManager = false;
    bool CopyPath = false;
    bool Play = false;

    bool operator==(const TListMenuStates&) const = default;
};

TListMenuStates ListMenuStatesFor(const TListMenuTarget& target);
