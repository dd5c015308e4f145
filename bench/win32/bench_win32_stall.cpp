// SPDX-License-Identifier: GPL-3.0-or-later
// The window's thread during a large search under Windows (or wine): how
// long, at worst, it leaves a message unanswered while a folder tree's WAV
// files are found, listed and read. A prober thread sends the window an
// empty message every few milliseconds and times each answer; the window's
// own thread runs its message loop as the program's does.
//
//   bench_win32_stall.exe FOLDER [SECONDS [list|details|sorted]]
//
// The folder is searched with its sub-folders. The stalls are told for the
// search (until every name is listed) and for the reading of the details
// after it, which is cut off after SECONDS (default 30): under wine a
// header read costs milliseconds, and 100,000 of them take many minutes.

#include "win32/ControlIds.h"
#include "win32/MainWindow.h"
#include "win32/Wide.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: bench_win32_stall FOLDER [SECONDS [list|details|sorted]]\n");
        return 2;
    }
    RegisterMainWindow(::GetModuleHandleW(nullptr));
    TWindowOptions options;
    options.QuitOnClose = false;
    TMainWindow window(options);
    if (!window.Create(SW_SHOWMAXIMIZED)) {
        std::fprintf(stderr, "the window could not be made\n");
        return 1;
    }
    ::SendMessageW(window.Control(IdCbxSubDirs), BM_CLICK, 0, 0);

    const int detailSeconds = argc >= 3 ? _wtoi(argv[2]) : 30;
    const std::wstring view = argc == 4 ? argv[3] : L"list";
    if (view == L"details" || view == L"sorted")
        ::SendMessageW(window.Handle(), WM_COMMAND, CmdViewDetails, 0);
    if (view == L"sorted") {
        // Sorted by name before the search: each batch of names is put in
        // its place as it comes.
        NMLISTVIEW click{};
        click.hdr.hwndFrom = window.Control(IdLvWaves);
        click.hdr.idFrom = IdLvWaves;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iSubItem = 0;
        ::SendMessageW(window.Handle(), WM_NOTIFY, IdLvWaves, reinterpret_cast<LPARAM>(&click));
    }
    std::atomic<bool> done{false};
    std::atomic<std::size_t> searchAnswers{0};
    std::atomic<bool> proberDone{false};
    std::vector<double> answers;
    const HWND target = window.Handle();
    std::thread prober([&] {
        while (!done.load()) {
            const auto sent = Clock::now();
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
            answers.push_back(Ms(Clock::now() - sent));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        proberDone.store(true);
    });

    const std::string folder = Utf8(argv[1]);
    const auto start = Clock::now();
    window.OpenFolder(folder);
    Clock::time_point listed{};
    auto told = start;
    double longestDispatch = 0;
    UINT longestMessage = 0;
    wchar_t longestClass[64] = L"";
    MSG message;
    while (!(window.List().Folder() == folder && window.List().DetailsFilled() && !window.WorkPending())) {
        if (listed != Clock::time_point{} && Clock::now() - listed > std::chrono::seconds(detailSeconds))
            break;
        if (Clock::now() - told > std::chrono::seconds(10)) {
            told = Clock::now();
            std::fprintf(stderr, "%.0f s: %zu files listed, list state %d\n", Ms(told - start) / 1000,
                         window.WaveFiles().size(), static_cast<int>(window.List().State()));
        }
        if (listed == Clock::time_point{} && window.List().Folder() == folder && window.List().Complete() &&
            !window.WorkPending()) {
            listed = Clock::now();
            searchAnswers.store(answers.size());
        }
        if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            const auto begun = Clock::now();
            if (!window.PreTranslate(message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
            // Which message held the thread longest, and in which window.
            const double took = Ms(Clock::now() - begun);
            if (took > longestDispatch) {
                longestDispatch = took;
                longestMessage = message.message;
                ::GetClassNameW(message.hwnd, longestClass, 64);
            }
        } else {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    const auto end = Clock::now();
    done.store(true);
    // The prober's last message needs the loop to answer it.
    while (!proberDone.load()) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    prober.join();

    const auto report = [](const char* phase, std::vector<double> times) {
        if (times.empty())
            return;
        std::sort(times.begin(), times.end());
        const auto at = [&](double share) { return times[static_cast<std::size_t>(share * (times.size() - 1))]; };
        const auto over50 = std::count_if(times.begin(), times.end(), [](double ms) { return ms > 50.0; });
        std::printf("%s: %zu messages answered; median %.1f ms, 99th percentile %.1f ms, longest %.1f ms; over 50 "
                    "ms: %td\n",
                    phase, times.size(), at(0.5), at(0.99), times.back(), over50);
    };
    const std::size_t split = std::min(searchAnswers.load(), answers.size());
    std::printf("files listed: %zu\n", window.WaveFiles().size());
    std::printf("search and listing: %.0f ms; details read for %.0f ms%s\n", Ms(listed - start), Ms(end - listed),
                window.List().DetailsFilled() ? "" : " (cut off)");
    std::printf("longest message handled: 0x%04X to %ls, %.1f ms\n", longestMessage, longestClass, longestDispatch);
    report("during the search",
           std::vector<double>(answers.begin(), answers.begin() + static_cast<std::ptrdiff_t>(split)));
    report("during the details",
           std::vector<double>(answers.begin() + static_cast<std::ptrdiff_t>(split), answers.end()));
    return 0;
}
