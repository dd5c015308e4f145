// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the window as the README shows it: the details view after a Loop
// run with the beats counted from each file's length at the tempo in its
// name and the root note from its name, saved as a 24-bit BMP.
//
//   beatstamp_screenshot.exe FOLDER OUT.bmp

#include "win32/ControlIds.h"
#include "win32/MainWindow.h"
#include "win32/Wide.h"

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// Set by wmain before the first PumpUntil, which uses it without a null check.
TMainWindow* Shown = nullptr;

// Runs the message loop until done holds or the seconds are up, and returns the same way in both
// cases. done is asked only between drained queues, and the wait of at most 10 ms lets it be asked
// again even when no message comes.
void PumpUntil(const std::function<bool()>& done, int seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    MSG message;
    while (!done() && std::chrono::steady_clock::now() < end) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!Shown->PreTranslate(message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Copies the window's rectangle from the screen, so the window must be visible with nothing lying
// over it.
bool SaveBmp(HWND window, const std::wstring& path)
{
    RECT frame;
    ::GetWindowRect(window, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // What the screen shows there: the controls as the system drew them.
    const HDC screen = ::GetDC(nullptr);
    const HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height makes the rows run bottom-up, the order a BMP file keeps them in, so the
    // bits can be written out as they are.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    ::GdiFlush();
    // Each row is padded to a multiple of four bytes: a width of 1181 takes 3543 bytes of pixels
    // and a stride of 3544.
    const DWORD stride = static_cast<DWORD>((width * 3 + 3) & ~3);
    const DWORD size = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    // 24-bit pixels need no colour table, so they start right after the two headers, at 14 + 40 =
    // 54.
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + size;
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    // The bits belong to the bitmap, so they are written before it is deleted.
    out.write(static_cast<const char*>(bits), size);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return static_cast<bool>(out);
}

} // namespace

// Exits with 0 once the picture is saved, 1 when the window or the file failed, 2 on a wrong
// argument count.
int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: beatstamp_screenshot FOLDER OUT.bmp\n");
        return 2;
    }
    RegisterMainWindow(::GetModuleHandleW(nullptr));
    TWindowOptions options;
    options.QuitOnClose = false;
    // Answers the run's question with nobody at the keyboard. The click is posted, not sent, so
    // this callback returns before the question handles it.
    options.QuestionShown = [](HWND question) { ::PostMessageW(question, TDM_CLICK_BUTTON, IdAnswerStamp, 0); };
    TMainWindow window(options);
    Shown = &window;
    if (!window.Create(SW_SHOWNORMAL))
        return 1;
    ::SetWindowPos(window.Handle(), nullptr, 0, 0, 1180, 720, SWP_NOZORDER);
    for (int id : {IdRb2, IdRbBeatsFromLength, IdCbNoteFromName})
        ::SendMessageW(window.Control(id), BM_CLICK, 0, 0);
    const std::string folder = Utf8(argv[1]);
    window.OpenFolder(folder);
    // The folder is compared as well, so details filled for another list do not end the wait.
    PumpUntil([&] { return window.List().Folder() == folder && window.List().DetailsFilled(); });
    ::SendMessageW(window.Control(IdBtnGo), BM_CLICK, 0, 0);
    PumpUntil([&] { return !window.Run().Busy() && window.List().DetailsFilled() && !window.WorkPending(); });
    ::SendMessageW(window.Handle(), WM_COMMAND, CmdViewDetails, 0);
    ::SetFocus(window.Control(IdLvWaves));
    // Keeps messages flowing for another 1.5 seconds, so the new view and focus are painted before
    // the screen is copied.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= settle; });
    return SaveBmp(window.Handle(), argv[2]) ? 0 : 1;
}
