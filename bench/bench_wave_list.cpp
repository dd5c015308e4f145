// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of the search, against the search alone on the same files:
// selecting a folder until lvWaves holds every name and has laid them out, the
// time to the first names, to every file's details, and the longest time the
// window's event loop was kept from running meanwhile.
//
// BEATSTAMP_BENCH_DATA names the folder that holds tree/ (made by measure.py);
// the flat folder of 100,000 WAV files (wide/) is made there on first use.

#include "search/FindWaveFiles.h"
#include "ui/ShellTree.h"
#include "ui/WaveSearch.h"
#include "ui/main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string DataPath(const char* name)
{
    const char* data = std::getenv("BEATSTAMP_BENCH_DATA");
    return std::string(data ? data : ".") + "/" + name;
}

// One folder holding 100,000 small WAV files (44-byte header, 2 bytes of
// audio): the list at its longest, without the cost of descending into folders.
std::string WideFolder()
{
    const std::string wide = DataPath("wide");
    if (::mkdir(wide.c_str(), 0755) == 0) {
        const unsigned char wave[46] = {
            'R', 'I',  'F',  'F', 38, 0,    0,    0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0, 0, 0, 1, 0, 1,
            0,   0x44, 0xAC, 0,   0,  0x88, 0x58, 1, 0,   2,   0,   16,  0,   'd', 'a', 't', 'a', 2, 0, 0, 0, 0, 0};
        for (int i = 0; i < 100000; ++i) {
            const std::string name = wide + "/loop" + std::to_string(i) + ".wav";
            const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0)
                continue;
            if (::write(fd, wave, sizeof wave) != static_cast<ssize_t>(sizeof wave))
                std::abort();
            ::close(fd);
        }
    }
    return wide;
}

void SearchAlone(benchmark::State& state, const std::string& folder, bool recurse)
{
    for (auto _ : state) {
        std::vector<std::string> list;
        SearchWaveFiles(folder, recurse, list);
        benchmark::DoNotOptimize(list.data());
        state.counters["files"] = static_cast<double>(list.size());
    }
}

// Runs the event loop until the condition holds; tells the longest gap
// between two turns of the loop, which is the longest any event kept it.
struct TLoopWatch {
    qint64 LongestStallUs = 0;

    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 120000)
    {
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            // The timer's own period is no stall.
            LongestStallUs = std::max(LongestStallUs, (now - last) / 1000 - 1000);
            last = now;
            if (done() || clock.elapsed() > timeoutMs)
                loop.quit();
        });
        tick.start();
        if (!done())
            loop.exec();
        return done();
    }
};

void SelectFolder(benchmark::State& state, const std::string& folder, bool recurse)
{
    TMainForm form;
    form.show();
    form.cbxSubDirs->setChecked(recurse);
    form.SetSearchDelayMs(0);
    TLoopWatch waiting;
    // The file model reads folders in the background; wait until it knows
    // the folder, so the timing is of the selection only.
    if (!waiting.RunUntil([&] { return form.ShellTree1->SelectPath(folder); }, 20000)) {
        state.SkipWithError("the folder tree never showed the data folder");
        return;
    }
    waiting.RunUntil([&] { return form.DetailsFilled(); });
    const std::string parent = folder.substr(0, folder.rfind('/'));
    double firstNamesMs = 0;
    double detailsMs = 0;
    double stallMs = 0;
    for (auto _ : state) {
        // Step to the parent (which holds no WAV files of its own) and
        // back, so selecting the folder again is a real change.
        form.cbxSubDirs->setChecked(false);
        form.ShellTree1->SelectPath(parent);
        waiting.RunUntil([&] { return form.ListState() == TListState::Done && !form.Search()->Busy(); });
        form.cbxSubDirs->setChecked(recurse);
        QApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        form.ShellTree1->SelectPath(folder);
        TLoopWatch watch;
        watch.RunUntil([&] { return !form.ListedFiles().empty(); });
        const double first = clock.nsecsElapsed() / 1e6;
        watch.RunUntil([&] { return form.ListState() == TListState::Done; });
        form.lvWaves->doItemsLayout();
        form.lvWaves->viewport()->repaint();
        const double names = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(names);
        watch.RunUntil([&] { return form.DetailsFilled(); });
        const double details = clock.nsecsElapsed() / 1e6;
        firstNamesMs += first;
        detailsMs += details;
        stallMs = std::max(stallMs, watch.LongestStallUs / 1000.0);
        state.counters["files"] = static_cast<double>(form.lvWaves->model()->rowCount());
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["first_names_ms"] = firstNamesMs / runs;
    state.counters["all_details_ms"] = detailsMs / runs;
    state.counters["longest_stall_ms"] = stallMs;
}

// The tree: 1,000 folders of 50 WAV and 50 other files, searched with its sub-folders.
void BM_SearchAlone(benchmark::State& state)
{
    SearchAlone(state, DataPath("tree"), true);
}

void BM_SelectFolder(benchmark::State& state)
{
    SelectFolder(state, DataPath("tree"), true);
}

// One folder of 100,000 WAV files.
void BM_SearchWideAlone(benchmark::State& state)
{
    SearchAlone(state, WideFolder(), false);
}

void BM_SelectWideFolder(benchmark::State& state)
{
    SelectFolder(state, WideFolder(), false);
}

BENCHMARK(BM_SearchAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_SearchWideAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectWideFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
