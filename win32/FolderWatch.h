// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Watches the folder the list shows for files and folders coming, going
// or renamed, on a worker of its own: the window is told once the folder
// has been quiet a moment, so that a copy of a thousand files costs one
// search and not a thousand.

#include "win32/Workers.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

class TFolderWatch {
public:
    // changed runs on the watch's worker. A folder that cannot be watched
    // (gone, or on a file system that tells nothing) is simply not.
    TFolderWatch(const std::string& folder, bool withSubFolders, std::function<void()> changed, DWORD quietMs,
                 TWorkers& workers);
    // Tells the worker to stop and returns at once: the worker may be
    // waiting on a slow folder, and the window never waits on the disk.
    // The window's workers are joined before it goes.
    ~TFolderWatch();
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    const std::string& Folder() const { return Watched; }
    bool WithSubFolders() const { return Deep; }

private:
    std::string Watched;
    bool Deep;
    std::shared_ptr<void> Stop; // an event, closed when the worker and this are done with it
};
