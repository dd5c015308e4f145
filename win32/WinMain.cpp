// SPDX-License-Identifier: GPL-3.0-or-later
// beatstamp.exe: the window on Windows. A folder given as the first
// argument is opened in the tree and listed.

#include "win32/MainWindow.h"
#include "win32/Wide.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    // The shell's icons and links want a single-threaded apartment.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (!RegisterMainWindow(instance))
        return 1;
    TMainWindow window;
    // Shown maximized, as the program always starts.
    if (!window.Create(show == SW_SHOWMINIMIZED || show == SW_SHOWMINNOACTIVE ? show : SW_SHOWMAXIMIZED))
        return 1;

    int argc = 0;
    if (wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc)) {
        if (argc > 1) {
            // Made absolute by name only; whether it exists is the search's to find.
            wchar_t full[32768];
            const DWORD length = ::GetFullPathNameW(argv[1], static_cast<DWORD>(std::size(full)), full, nullptr);
            window.OpenFolder(Utf8(length > 0 && length < std::size(full) ? full : argv[1]));
        }
        ::LocalFree(argv);
    }

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!window.PreTranslate(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return static_cast<int>(message.wParam);
}
