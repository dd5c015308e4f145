// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/ListMenuStates.h"

TListMenuStates ListMenuStatesFor(const TListMenuTarget& target)
{
    TListMenuStates on;
    const bool any = target.Rows > 0;
    // A folder whose text names another folder would open that one instead.
    on.OpenInFileManager = any && target.FolderUsable;
    // A path that text cannot carry is copied as it is shown, escapes and all.
    on.CopyPath = any;
    // The first file plays, the one the menu was opened on.
    on.Play = any;
    return on;
}
