// SPDX-License-Identifier: GPL-3.0-or-later
// The window's thread during a large search under Windows (or wine): how
// long, at worst, it leaves a message unanswered while a folder tree's WAV
// files are found, listed and read. A prober thread sends the window an
// empty message every few milliseconds and times each answer; the window's
// own thread runs its message loop as the program's does.
//
//   bench_win32_stall.exe FOLDER [SECONDS [list|details|sorted|resort]]
//
// The folder is searched with its sub-folders. The stalls are told for the
// tree's opening down to the folder (until its search starts), for the
// search (until every name is listed) and for the reading of the details
// after it, which is cut off after SECONDS (default 30): under wine a
// header read costs milliseconds, and 100,000 of them take many minutes.
// "resort" shows the details and, once every name is listed, clicks the
// Name column twice (up, then down): the stalls until the list shows that
// order are told apart.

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
        std::fprintf(stderr, "usage: bench_win32_stall FOLDER [SECONDS [list|details|sorted|resort]]\n");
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
    if (view != L"list")
        ::SendMessageW(window.Handle(), WM_COMMAND, CmdViewDetails, 0);
    const auto clickName = [&] {
        NMLISTVIEW click{};
        click.hdr.hwndFrom = window.Control(IdLvWaves);
        click.hdr.idFrom = IdLvWaves;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iSubItem = 0;
        ::SendMessageW(window.Handle(), WM_NOTIFY, IdLvWaves, reinterpret_cast<LPARAM>(&click));
    };
    // Sorted by name before the search: each batch of names is put in its
    // place as it comes.
    if (view == L"sorted")
        clickName();
    std::atomic<bool> done{false};
    std::atomic<bool> proberDone{false};
    struct TAnswer {
        Clock::time_point Sent;
        double Ms;
    };
    std::vector<TAnswer> answers;
    const HWND target = window.Handle();
    std::thread prober([&] {
        while (!done.load()) {
            const auto sent = Clock::now();
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
            answers.push_back({sent, Ms(Clock::now() - sent)});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        proberDone.store(true);
    });

    const std::string folder = Utf8(argv[1]);
    const auto start = Clock::now();
    window.OpenFolder(folder);
    Clock::time_point searching{}, listed{}, sortClicked{}, sorted{};
    auto told = start;
    double longestDispatch = 0;
    UINT longestMessage = 0;
    wchar_t longestClass[64] = L"";
    MSG message;
    while (!(window.List().Folder() == folder && window.List().DetailsFilled() && !window.WorkPending())) {
        if (listed != Clock::time_point{} && Clock::now() - listed > std::chrono::seconds(detailSeconds) &&
            (sortClicked == Clock::time_point{} || sorted != Clock::time_point{}))
            break;
        if (Clock::now() - told > std::chrono::seconds(10)) {
            told = Clock::now();
            std::fprintf(stderr, "%.0f s: %zu files listed, list state %d\n", Ms(told - start) / 1000,
                         window.WaveFiles().size(), static_cast<int>(window.List().State()));
        }
        if (searching == Clock::time_point{} && window.List().Folder() == folder &&
            window.List().State() == TListState::Searching)
            searching = Clock::now();
        if (listed == Clock::time_point{} && window.List().Folder() == folder && window.List().Complete() &&
            !window.WorkPending()) {
            listed = Clock::now();
            if (view == L"resort") {
                sortClicked = Clock::now();
                clickName();
                clickName();
            }
        }
        if (sortClicked != Clock::time_point{} && sorted == Clock::time_point{} && !window.ListSorting())
            sorted = Clock::now();
        if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            const auto begun = Clock::now();
            if (!window.PreTranslate(message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
            // Which message held the thread longest, and in which window.
            const double took = Ms(Clock::now() - begun);
            // Each message over half the goal, on the error stream.
            if (took > 50) {
                wchar_t name[64] = L"";
                ::GetClassNameW(message.hwnd, name, 64);
                std::fprintf(stderr, "%.0f ms in: message 0x%04X (%llu) to %ls held the thread %.1f ms\n",
                             Ms(begun - start), message.message, static_cast<unsigned long long>(message.wParam), name,
                             took);
            }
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

    // An answer counts in the phase it was asked in; with overlapping, in
    // every phase it was waited for in.
    const auto report = [&](const char* phase, Clock::time_point from, Clock::time_point to, bool overlapping) {
        std::vector<double> times;
        for (const TAnswer& answer : answers) {
            const auto answered = answer.Sent + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double, std::milli>(answer.Ms));
            if (overlapping ? answer.Sent < to && answered >= from : answer.Sent >= from && answer.Sent < to)
                times.push_back(answer.Ms);
        }
        if (times.empty())
            return;
        std::sort(times.begin(), times.end());
        const auto at = [&](double share) { return times[static_cast<std::size_t>(share * (times.size() - 1))]; };
        const auto over50 = std::count_if(times.begin(), times.end(), [](double ms) { return ms > 50.0; });
        std::printf("%s: %zu messages answered; median %.1f ms, 99th percentile %.1f ms, longest %.1f ms; over 50 "
                    "ms: %td\n",
                    phase, times.size(), at(0.5), at(0.99), times.back(), over50);
    };
    std::printf("files listed: %zu\n", window.WaveFiles().size());
    std::printf("tree opened to the folder in %.0f ms; search and listing: %.0f ms; details read for %.0f ms%s\n",
                Ms(searching - start), Ms(listed - searching), Ms(end - listed),
                window.List().DetailsFilled() ? "" : " (cut off)");
    std::printf("longest message handled: 0x%04X to %ls, %.1f ms\n", longestMessage, longestClass, longestDispatch);
    if (listed == Clock::time_point{})
        listed = end;
    if (searching == Clock::time_point{})
        searching = listed;
    report("while the tree opens to the folder", start, searching, false);
    report("during the search", searching, listed, false);
    report("during the details", listed, end, false);
    if (sorted != Clock::time_point{}) {
        std::printf("sorted by name, up then down, in %.0f ms\n", Ms(sorted - sortClicked));
        report("during the sort", sortClicked, sorted, true);
    }
    return 0;
}
