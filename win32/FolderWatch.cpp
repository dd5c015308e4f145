// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/FolderWatch.h"

#include "platform/Win32Text.h"

TFolderWatch::TFolderWatch(const std::string& folder, bool withSubFolders, std::function<void()> changed, DWORD quietMs)
    : Watched(folder), Deep(withSubFolders), Stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    if (Stop)
        Thread = std::thread([this, changed = std::move(changed), quietMs] { Run(changed, quietMs); });
}

TFolderWatch::~TFolderWatch()
{
    if (Stop)
        ::SetEvent(Stop);
    if (Thread.joinable())
        Thread.join();
    if (Stop)
        ::CloseHandle(Stop);
}

void TFolderWatch::Run(std::function<void()> changed, DWORD quietMs)
{
    std::wstring path;
    if (!Win32LongPath(Watched, path))
        return;
    // Names only: a stamp writes into files in place and renames nothing,
    // so the window's own runs do not wake it.
    const HANDLE change = ::FindFirstChangeNotificationW(path.c_str(), Deep ? TRUE : FALSE,
                                                         FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    if (change == INVALID_HANDLE_VALUE)
        return;
    const HANDLE both[] = {Stop, change};
    for (;;) {
        if (::WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            break;
        // Wait until the changes stop coming for a moment.
        DWORD waited = WAIT_OBJECT_0 + 1;
        while (waited == WAIT_OBJECT_0 + 1) {
            if (!::FindNextChangeNotification(change)) {
                waited = WAIT_FAILED;
                break;
            }
            waited = ::WaitForMultipleObjects(2, both, FALSE, quietMs);
        }
        if (waited != WAIT_TIMEOUT)
            break;
        changed();
    }
    ::FindCloseChangeNotification(change);
}
