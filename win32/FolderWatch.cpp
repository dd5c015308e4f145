// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/FolderWatch.h"

#include "platform/Win32Text.h"

namespace {

// Waits on a worker for names in a folder to change and calls back once they have settled. The
// TFolderWatch constructor makes a stop event and starts the loop with it; the destructor sets
// that event, which ends whichever wait the loop is in. A failed wait or rearming ends the loop
// too.
void Watch(const std::string& folder, bool deep, HANDLE stop, const std::function<void()>& changed, DWORD quietMs)
{
    std::wstring path;
    if (!Win32LongPath(folder, path))
        return;
    // Names only: a stamp writes into files in place and renames nothing,
    // so the window's own runs do not wake it.
    const HANDLE change = ::FindFirstChangeNotificationW(path.c_str(), deep ? TRUE : FALSE,
                                                         FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    if (change == INVALID_HANDLE_VALUE)
        return;
    // stop comes first, because the lowest signalled index wins when both are set.
    const HANDLE both[] = {stop, change};
    for (;;) {
        if (::WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            break;
        // Wait until the changes stop coming for a moment.
        DWORD waited = WAIT_OBJECT_0 + 1;
        // Each round rearms the handle and starts the quiet time afresh: with quietMs 500, changes
        // at 0, 300 and 600 ms give one call at about 1100 ms.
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

} // namespace

TFolderWatch::TFolderWatch(const std::string& folder, bool withSubFolders, std::function<void()> changed, DWORD quietMs,
                           TWorkers& workers)
    : Watched(folder), Deep(withSubFolders)
{
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event)
        return;
    Stop = std::shared_ptr<void>(event, [](void* handle) { ::CloseHandle(handle); });
    workers.Start([folder, withSubFolders, stop = Stop, changed = std::move(changed), quietMs] {
        Watch(folder, withSubFolders, stop.get(), changed, quietMs);
    });
}

TFolderWatch::~TFolderWatch()
{
    if (Stop)
        ::SetEvent(Stop.get());
}
