// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Watches the folder the list shows for files and folders coming, going
// or renamed, on a thread of its own: the window is told once the folder
// has been quiet a moment, so that a copy of a thousand files costs one
// search and not a thousand.

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

class TFolderWatch {
public:
    // changed runs on the watch's thread. A folder that cannot be watched
    // (gone, or on a file system that tells nothing) is simply not.
    TFolderWatch(const std::string& folder, bool withSubFolders, std::function<void()> changed, DWORD quietMs = 300);
    // Stops the watch; changed is not called after this returns.
    ~TFolderWatch();
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    const std::string& Folder() const { return Watched; }
    bool WithSubFolders() const { return Deep; }

private:
    void Run(std::function<void()> changed, DWORD quietMs);

    std::string Watched;
    bool Deep;
    HANDLE Stop;
    std::thread Thread;
};
