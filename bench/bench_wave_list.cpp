// The window's side of the search: selecting a folder until lvWaves holds and
// has laid out its entries, against the search alone, on the same tree.
// BEATSTAMP_BENCH_DATA names the folder that holds tree/; the flat folder of
// 100,000 files (wide/) is made there on first use.

#include "search/FindWaveFiles.h"
#include "ui/ShellTree.h"
#include "ui/main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QListView>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>

namespace {

std::string TreePath()
{
    const char* data = std::getenv("BEATSTAMP_BENCH_DATA");
    return std::string(data ? data : ".") + "/tree";
}

std::string DataPath(const char* name)
{
    const char* data = std::getenv("BEATSTAMP_BENCH_DATA");
    return std::string(data ? data : ".") + "/" + name;
}

// One folder holding 100,000 empty .wav files: the list at its longest,
// without the cost of descending into folders.
std::string WideFolder()
{
    const std::string wide = DataPath("wide");
    if (::mkdir(wide.c_str(), 0755) == 0) {
        for (int i = 0; i < 100000; ++i) {
            const std::string name = wide + "/loop" + std::to_string(i) + ".wav";
            const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    return wide;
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

// Selecting the wide folder until the view has laid out and can scroll to its
// last item.
void BM_SelectWideFolder(benchmark::State& state)
{
    const std::string wide = WideFolder();
    TMainForm form;
    form.show();
    QApplication::processEvents();
    for (int i = 0; i < 2000 && !form.ShellTree1->SelectPath(wide); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (form.ShellTree1->Path() != wide) {
        state.SkipWithError("the folder tree never showed the wide folder");
        return;
    }
    const std::string parent = wide.substr(0, wide.rfind('/'));
    for (auto _ : state) {
        state.PauseTiming();
        form.ShellTree1->SelectPath(parent);
        QApplication::processEvents();
        state.ResumeTiming();

        form.ShellTree1->SelectPath(wide);
        QApplication::processEvents();
        QAbstractItemModel* model = form.lvWaves->model();
        const QModelIndex last = model->index(model->rowCount() - 1, 0);
        form.lvWaves->doItemsLayout();
        form.lvWaves->scrollTo(last);
        form.lvWaves->viewport()->repaint();
        state.counters["files"] = static_cast<double>(model->rowCount());
    }
}

BENCHMARK(BM_SearchAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectWideFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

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
