// The window's side of the search: selecting a folder until lvWaves holds and
// has laid out its entries, against the search alone, on the same tree.
// BEATSTAMP_BENCH_DATA names the folder that holds tree/.

#include "search/FindWaveFiles.h"
#include "ui/ShellTree.h"
#include "ui/main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QListView>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string TreePath()
{
    const char* data = std::getenv("BEATSTAMP_BENCH_DATA");
    return std::string(data ? data : ".") + "/tree";
}

void BM_SearchAlone(benchmark::State& state)
{
    const std::string tree = TreePath();
    for (auto _ : state) {
        std::vector<std::string> list;
        SearchWaveFiles(tree, true, list);
        benchmark::DoNotOptimize(list.data());
        state.counters["files"] = static_cast<double>(list.size());
    }
}

void BM_SelectFolder(benchmark::State& state)
{
    const std::string tree = TreePath();
    TMainForm form;
    form.show();
    form.cbxSubDirs->setChecked(true);
    QApplication::processEvents();
    // The file model reads folders in the background; wait until it knows
    // the tree's folder, so the timing is of the selection only.
    for (int i = 0; i < 2000 && !form.ShellTree1->SelectPath(tree); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (form.ShellTree1->Path() != tree) {
        state.SkipWithError("the folder tree never showed the data folder");
        return;
    }
    const std::string parent = tree.substr(0, tree.rfind('/'));
    for (auto _ : state) {
        state.PauseTiming();
        // Step to the parent without searching it, so selecting the tree
        // again is a real change.
        form.cbxSubDirs->setChecked(false);
        form.ShellTree1->SelectPath(parent);
        QApplication::processEvents();
        form.cbxSubDirs->setChecked(true);
        state.ResumeTiming();

        form.ShellTree1->SelectPath(tree);
        QApplication::processEvents();
        form.lvWaves->doItemsLayout();
        form.lvWaves->viewport()->repaint();
        state.counters["files"] = static_cast<double>(form.lvWaves->model()->rowCount());
    }
}

BENCHMARK(BM_SearchAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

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
