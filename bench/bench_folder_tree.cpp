// SPDX-License-Identifier: GPL-3.0-or-later
// What the folder tree costs the window's thread when a folder of 20,000 WAV
// files and a few sub-folders is opened, and when something changes inside
// it: the window thread's CPU time from the expand until the listing is
// shown, the wall time, and the longest stall of its event loop meanwhile.
// For reference the opening is also measured for Qt's QFileSystemModel set to
// folders only with a fixed icon provider, which the tree was built on before.
//
//   bench_folder_tree [folder]   (default: a new folder under $TMPDIR)

#include "ui/ShellTree.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QTimer>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int FileCount = 20000;
constexpr int Rounds = 5;

double ThreadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void Touch(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

struct TFigures {
    double CpuMs = 0;
    double WallMs = 0;
    double StallMs = 0;
};

// Runs the event loop until done() holds; the window thread's CPU time and
// the longest gap between two turns of its loop, beyond the timer's period.
// A timer of 1 ms catches stalls but costs CPU time of its own; a slow one
// leaves the CPU time to what is measured.
TFigures Measure(const std::function<void()>& start, const std::function<bool()>& done, int tickMs = 1)
{
    TFigures figures;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(tickMs);
    QElapsedTimer clock;
    qint64 last = 0;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        figures.StallMs = std::max(figures.StallMs, static_cast<double>(now - last) / 1e6 - tickMs);
        last = now;
        if (done() || clock.elapsed() > 600000)
            loop.quit();
    });
    const double cpu = ThreadCpuMs();
    clock.start();
    start();
    figures.StallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    last = clock.nsecsElapsed();
    tick.start();
    if (!done())
        loop.exec();
    figures.WallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    figures.CpuMs = ThreadCpuMs() - cpu;
    return figures;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time and wall time from the runs with a slow timer, stalls from those
// with a fast one.
void Report(const char* what, const std::vector<TFigures>& quiet, const std::vector<TFigures>& runs)
{
    std::vector<double> cpu, wall, stall;
    for (const TFigures& f : quiet) {
        cpu.push_back(f.CpuMs);
        wall.push_back(f.WallMs);
    }
    for (const TFigures& f : runs)
        stall.push_back(f.StallMs);
    std::printf("%-56s window-thread CPU %8.2f ms   wall %8.2f ms   longest stall %8.2f ms   (median of %zu)\n", what,
                Median(cpu), Median(wall), Median(stall), quiet.size());
}

class TFixedIcons : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType) const override { return {}; }
    QIcon icon(const QFileInfo&) const override { return {}; }
    QString type(const QFileInfo&) const override { return QStringLiteral("Folder"); }
};

// Each round runs twice, once with a slow and once with a fast timer.
constexpr int Ticks[2] = {50, 1};

void OurTree(const std::string& folder, int& serial, const std::string& what)
{
    std::vector<TFigures> opens[2], changes[2];
    for (int round = 0; round < Rounds; ++round)
        for (int t = 0; t < 2; ++t) {
            TShellTree tree;
            tree.resize(400, 600);
            tree.show();
            tree.Build();
            TShellTreeModel* model = tree.ShellModel();
            tree.SelectPath(folder);
            Measure([] {}, [&] { return model->ListingsRunning() == 0; });
            const QModelIndex index = tree.currentIndex();
            opens[t].push_back(Measure([&] { tree.expand(index); },
                                       [&] { return model->ListingsRunning() == 0 && model->rowCount(index) > 0; },
                                       Ticks[t]));
            // A change: 100 more files and one more folder.
            const int before = model->rowCount(index);
            changes[t].push_back(Measure(
                [&] {
                    const std::string batch = folder + "/new" + std::to_string(serial++);
                    for (int i = 0; i < 100; ++i)
                        Touch(batch + "-" + std::to_string(i) + ".wav");
                    ::mkdir(batch.c_str(), 0755);
                },
                [&] { return model->rowCount(index) > before && model->ListingsRunning() == 0; }, Ticks[t]));
        }
    Report(("Folder tree, " + what + ": open").c_str(), opens[0], opens[1]);
    Report(("Folder tree, " + what + ": 100 files and a folder added").c_str(), changes[0], changes[1]);
}

void FileSystemModel(const std::string& folder)
{
    std::vector<TFigures> opens[2];
    const QString path = QString::fromStdString(folder);
    for (int round = 0; round < Rounds; ++round)
        for (int t = 0; t < 2; ++t) {
            TFixedIcons icons;
            QFileSystemModel model;
            model.setIconProvider(&icons);
            model.setFilter(QDir::AllDirs | QDir::Dirs | QDir::NoDotAndDotDot);
            model.setReadOnly(true);
            QTreeView view;
            view.setModel(&model);
            view.resize(400, 600);
            view.show();
            model.setRootPath(QStringLiteral("/"));
            const QModelIndex index = model.index(path);
            const int expected = static_cast<int>(
                std::count_if(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator(),
                              [](const auto& entry) { return entry.is_directory(); }));
            // The view shows the folder's parent, read in full, before the timing.
            view.setRootIndex(index.parent());
            Measure([] {}, [&] { return model.rowCount(index.parent()) > 0; });
            opens[t].push_back(
                Measure([&] { view.expand(index); }, [&] { return model.rowCount(index) >= expected; }, Ticks[t]));
            view.setModel(nullptr);
        }
    Report("QFileSystemModel, folders only, fixed icons: open", opens[0], opens[1]);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string base;
    if (argc > 1) {
        base = argv[1];
    } else {
        const char* tmp = std::getenv("TMPDIR");
        base = std::string(tmp ? tmp : "/tmp") + "/beatstamp-tree-bench";
    }
    const std::string folder = base + "/loops";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < FileCount; ++i)
        Touch(folder + "/loop" + std::to_string(i) + ".wav");
    for (const char* sub : {"Drums", "Bass", "Keys", "FX", "Vocals"})
        ::mkdir((folder + "/" + sub).c_str(), 0755);
    // The same folders without the files: what the folders alone cost.
    const std::string few = base + "/folders only";
    for (const char* sub : {"Drums", "Bass", "Keys", "FX", "Vocals"})
        std::filesystem::create_directories(few + "/" + sub);
    std::printf("%d WAV files and 5 folders in %s\n", FileCount, folder.c_str());

    int serial = 0;
    OurTree(folder, serial, "20,000 files");
    OurTree(few, serial, "no files");
    if (!std::getenv("BEATSTAMP_TREE_ONLY"))
        FileSystemModel(folder);
    if (argc <= 1)
        std::filesystem::remove_all(base);
    return 0;
}
