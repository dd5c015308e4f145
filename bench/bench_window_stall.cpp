// SPDX-License-Identifier: GPL-3.0-or-later
// bench_window_stall [-s FILES] [-w] [-d] [-o] [-r FILES] [-n ROUNDS] [-v] FOLDER: how long
// the window's event loop is kept from turning while it works through a large
// folder, measured by a probe on that loop (a 1 ms timer; the gap between two
// of its turns, less its period, is how long some event held the thread):
//
//   search: selecting FOLDER/search (FILES small WAV files, 1,000 to a
//           sub-folder with "Search Sub Directories?" on, or all in one
//           folder with -w) until every file's details are in, in the list
//           view or with -d the details view; also the time until every
//           name is listed, against the search alone in process;
//   sort:   with -o, the details view sorted by name, then by length, each
//           until its order is in;
//   leave:  selecting FOLDER/run after that, which first puts the long
//           list away, until the new one is in;
//   run:    Go! over FOLDER/run (FILES small WAV files) until the run has
//           ended and the list has read its files again;
//   undo:   Undo Last Run over that run, as long;
//   save:   File, Save Report... of the search's details as CSV, and of the
//           run's output as text, until each file is written (into FOLDER).
//
// Prints for each the longest stall, the number over 100 ms, and the wall
// time; the median of the rounds; then the process's peak resident size. The files are made on first use and kept.
// With -v, every event that took over 50 ms is named as it ends (receiver and
// event type), to tell where a stall comes from.

#include "ui/Application.h"
#include "ui/ReportSaver.h"
#include "ui/ShellTree.h"
#include "ui/StampRun.h"
#include "ui/main.h"
#include "ui/WaveOrderModel.h"

#include "search/FindWaveFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QTreeView>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

double ThreadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times every event the window's thread handles, for -v.
class TTimedApplication : public TApplication {
public:
    using TApplication::TApplication;
    bool Verbose = false;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!Verbose || QThread::currentThread() != thread())
            return TApplication::notify(receiver, event);
        const int type = event->type();
        QElapsedTimer clock;
        clock.start();
        const double cpu = ThreadCpuMs();
        const bool handled = TApplication::notify(receiver, event);
        const qint64 ms = clock.elapsed();
        // Wall time well over the thread's CPU time is the thread waiting
        // for a core, not working.
        if (ms > 50)
            std::fprintf(stderr, "  %5lld ms (%5.1f ms CPU): event %d to %s \"%s\" of %s\n", static_cast<long long>(ms),
                         ThreadCpuMs() - cpu, type, receiver->metaObject()->className(),
                         receiver->objectName().toUtf8().constData(),
                         receiver->parent() ? receiver->parent()->metaObject()->className() : "nothing");
        return handled;
    }
};

// 46 bytes: RIFF form, 16-byte PCM format, 2 bytes of audio.
const unsigned char SmallWave[46] = {'R', 'I', 'F', 'F', 38,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
                                     16,  0,   0,   0,   1,   0,   1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58, 1,   0,
                                     2,   0,   16,  0,   'd', 'a', 't', 'a', 2,    0,    0,   0,   0,    0};

void WriteWave(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, SmallWave, sizeof SmallWave) != static_cast<ssize_t>(sizeof SmallWave)) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// FILES waves under folder, perFolder to a sub-folder (all in folder itself
// when perFolder is 0); kept when a marker says they are there already.
void MakeFiles(const std::string& folder, int files, int perFolder)
{
    const std::string marker = folder + ".made-" + std::to_string(files) + "-" + std::to_string(perFolder);
    if (std::filesystem::exists(marker))
        return;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::fprintf(stderr, "making %d files in %s...\n", files, folder.c_str());
    for (int i = 0; i < files; ++i) {
        std::string dir = folder;
        if (perFolder > 0) {
            dir += "/pack" + std::to_string(i / perFolder);
            if (i % perFolder == 0)
                ::mkdir(dir.c_str(), 0755);
        }
        WriteWave(dir + "/loop " + std::to_string(i) + " 124bpm.wav");
    }
    WriteWave(marker);
}

double ResidentMiB()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct TFigures {
    double LongestMs = 0;
    int Over100 = 0;
    double WallMs = 0;
};

// Runs the event loop until done() holds, with the probe on it. act() runs
// on every turn of the probe, for answering questions as they come.
TFigures Watch(const std::function<void()>& start, const std::function<bool()>& done,
               const std::function<void()>& act = {})
{
    constexpr int TickMs = 1;
    TFigures figures;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(TickMs);
    QElapsedTimer clock;
    qint64 last = 0;
    const auto gap = [&](qint64 now) {
        const double ms = static_cast<double>(now - last) / 1e6 - TickMs;
        figures.LongestMs = std::max(figures.LongestMs, ms);
        figures.Over100 += ms > 100 ? 1 : 0;
        last = now;
    };
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        gap(clock.nsecsElapsed());
        if (act)
            act();
        if (done() || clock.elapsed() > 900000)
            loop.quit();
    });
    clock.start();
    start();
    gap(clock.nsecsElapsed());
    tick.start();
    if (!done())
        loop.exec();
    figures.WallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return figures;
}

// Clicks the named button of a question of the window's once it shows.
void Answer(TMainForm& form, const char* box, const char* button)
{
    for (QMessageBox* question : form.findChildren<QMessageBox*>(QString::fromLatin1(box)))
        if (question->isVisible())
            if (auto* b = question->findChild<QPushButton*>(QString::fromLatin1(button)))
                b->click();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Report(const char* what, const std::vector<TFigures>& rounds)
{
    std::vector<double> longest, over, wall;
    for (const TFigures& f : rounds) {
        longest.push_back(f.LongestMs);
        over.push_back(f.Over100);
        wall.push_back(f.WallMs);
    }
    std::printf("%-44s longest stall %8.1f ms (worst %8.1f)   over 100 ms: %3.0f   wall %9.1f ms   (median of %zu)\n",
                what, Median(longest), *std::max_element(longest.begin(), longest.end()), Median(over), Median(wall),
                rounds.size());
}

} // namespace

int main(int argc, char** argv)
{
    int searchFiles = 600000, runFiles = 22000, rounds = 3, opt;
    bool wide = false, verbose = false, details = false, sorts = false;
    while ((opt = ::getopt(argc, argv, "s:r:n:wvdo")) != -1) {
        if (opt == 's')
            searchFiles = std::atoi(optarg);
        else if (opt == 'r')
            runFiles = std::atoi(optarg);
        else if (opt == 'n')
            rounds = std::max(1, std::atoi(optarg));
        else if (opt == 'w')
            wide = true;
        else if (opt == 'v')
            verbose = true;
        else if (opt == 'd')
            details = true;
        else if (opt == 'o')
            sorts = true;
        else
            return 2;
    }
    if (optind + 1 != argc) {
        std::fputs("usage: bench_window_stall [-s FILES] [-w] [-d] [-o] [-r FILES] [-n ROUNDS] [-v] FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = std::filesystem::absolute(argv[optind]).string();
    const std::string searchFolder = folder + "/search";
    const std::string runFolder = folder + "/run";
    if (searchFiles > 0)
        MakeFiles(searchFolder, searchFiles, wide ? 0 : 1000);
    if (runFiles > 0)
        MakeFiles(runFolder, runFiles, 0);
    // The journals of these runs go to a state folder of their own.
    const std::string state = folder + "/state";
    std::filesystem::create_directories(state);
    qputenv("XDG_STATE_HOME", state.c_str());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    TTimedApplication application(argc, argv);
    application.Verbose = verbose;
    TMainForm form;
    form.SetSearchDelayMs(0);
    form.resize(1000, 700);
    form.show();
    if (details)
        form.ViewDetails1->trigger();
    // Lets the window settle: the tree lists its roots.
    Watch([] {}, [] { return true; });

    std::vector<double> listed, alone;
    const auto select = [&](const std::string& path, bool subFolders) {
        form.ShellTree1->SelectPath(folder);
        Watch([] {}, [&] { return form.DetailsFilled() || form.ListState() == TListState::Done; });
        form.cbxSubDirs->setChecked(subFolders);
        if (verbose)
            std::fputs("-- measured from here\n", stderr);
        QElapsedTimer since;
        double listedMs = 0;
        bool searching = false; // the list was of the folder before until then
        TFigures figures = Watch(
            [&] {
                since.start();
                form.ShellTree1->SelectPath(path);
            },
            [&] {
                searching = searching || form.ListState() != TListState::Done;
                if (listedMs == 0 && searching && form.ListState() == TListState::Done)
                    listedMs = static_cast<double>(since.nsecsElapsed()) / 1e6;
                return form.DetailsFilled();
            });
        if (path == searchFolder)
            listed.push_back(listedMs);
        return figures;
    };
    // The search alone, in process, over the same folder: what listing the
    // names in the window is measured against.
    const auto searchAlone = [&](const std::string& path, bool subFolders) {
        QElapsedTimer clock;
        clock.start();
        std::size_t found = 0;
        TSearchControl control;
        control.OnBatch = [&](std::vector<std::string>& batch) {
            found += batch.size();
            batch.clear();
            return true;
        };
        SearchWaveFiles(path, subFolders, control);
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };

    std::vector<TFigures> searches, leaves, runs, undos, csvs, texts, byName, byLength;
    bool saved = false;
    QObject::connect(form.Report, &TReportSaver::Saved, &form, [&](bool ok) {
        saved = true;
        if (!ok)
            std::fprintf(stderr, "bench_window_stall: %s\n", form.OutputLines().back().toUtf8().constData());
    });
    const auto save = [&](const std::string& name, ReportFile::TKind kind) {
        saved = false;
        return Watch([&] { form.Report->SaveTo(QString::fromStdString(folder + "/" + name), kind); },
                     [&] { return saved; });
    };
    for (int round = 0; round < rounds; ++round) {
        if (searchFiles > 0) {
            if (verbose)
                std::fputs("-- search\n", stderr);
            searches.push_back(select(searchFolder, !wide));
            if (verbose)
                std::fputs("-- search ended\n", stderr);
            if (form.ListedCount() != static_cast<std::size_t>(searchFiles)) {
                std::fprintf(stderr, "bench_window_stall: %zu files listed of %d\n", form.ListedCount(), searchFiles);
                return 1;
            }
            std::printf("resident once the search's details are in: %.1f MiB\n", ResidentMiB());
            alone.push_back(searchAlone(searchFolder, !wide));
            if (sorts) {
                form.ViewDetails1->trigger();
                auto* order = qobject_cast<TWaveOrderModel*>(form.lvWavesDetails->model());
                const auto sortBy = [&](int column, Qt::SortOrder direction) {
                    return Watch([&] { form.lvWavesDetails->sortByColumn(column, direction); },
                                 [&] { return !order->Working(); });
                };
                byName.push_back(sortBy(0, Qt::DescendingOrder));
                byLength.push_back(sortBy(1, Qt::AscendingOrder));
                std::printf("resident once sorted: %.1f MiB\n", ResidentMiB());
                form.lvWavesDetails->sortByColumn(-1, Qt::AscendingOrder);
                if (!details)
                    form.ViewList1->trigger();
            }
            csvs.push_back(save("details.csv", ReportFile::TKind::Csv));
        }
        if (runFiles > 0) {
            if (searchFiles > 0) {
                form.cbxSubDirs->setChecked(false);
                leaves.push_back(
                    Watch([&] { form.ShellTree1->SelectPath(runFolder); }, [&] { return form.DetailsFilled(); }));
            }
            select(runFolder, false);
            bool finished = false;
            QObject::connect(&form, &TMainForm::RunFinished, &form, [&] { finished = true; });
            runs.push_back(Watch([&] { form.btnGo->click(); }, [&] { return finished && form.DetailsFilled(); },
                                 [&] { Answer(form, "StampQuestion", "btnStamp"); }));
            finished = false;
            Watch([] {}, [&] { return form.UndoLastRun1->isEnabled(); });
            undos.push_back(Watch([&] { form.UndoLastRun1->trigger(); },
                                  [&] { return finished && form.DetailsFilled(); },
                                  [&] { Answer(form, "UndoQuestion", "btnUndo"); }));
            QObject::disconnect(&form, &TMainForm::RunFinished, &form, nullptr);
            if (form.OutputLines().back() != QStringLiteral("%1 restored.").arg(runFiles)) {
                std::fprintf(stderr, "bench_window_stall: the undo ended with \"%s\"\n",
                             form.OutputLines().back().toUtf8().constData());
                return 1;
            }
            texts.push_back(save("report.txt", ReportFile::TKind::Text));
        }
    }
    char what[128];
    if (!searches.empty()) {
        std::snprintf(what, sizeof what, "search, %d files%s", searchFiles, wide ? " in one folder" : "");
        Report(what, searches);
    }
    if (!searches.empty()) {
        std::printf("%-44s %9.1f ms, the search alone %9.1f ms: %.2fx   (median of %zu)\n",
                    details ? "every name listed, details view" : "every name listed, list view", Median(listed),
                    Median(alone), Median(listed) / Median(alone), listed.size());
    }
    if (!byName.empty()) {
        std::snprintf(what, sizeof what, "sort %d rows by name", searchFiles);
        Report(what, byName);
        std::snprintf(what, sizeof what, "sort %d rows by length", searchFiles);
        Report(what, byLength);
    }
    if (!csvs.empty()) {
        std::snprintf(what, sizeof what, "save the details of %d files as CSV", searchFiles);
        Report(what, csvs);
    }
    if (!leaves.empty()) {
        std::snprintf(what, sizeof what, "leave it for a folder of %d files", runFiles);
        Report(what, leaves);
    }
    if (!runs.empty()) {
        std::snprintf(what, sizeof what, "run, %d files", runFiles);
        Report(what, runs);
        std::snprintf(what, sizeof what, "undo, %d files", runFiles);
        Report(what, undos);
        std::snprintf(what, sizeof what, "save the output of that undo as text");
        Report(what, texts);
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident size: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
