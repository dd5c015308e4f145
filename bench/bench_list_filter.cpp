// SPDX-License-Identifier: GPL-3.0-or-later
// bench_list_filter [-n FILES] [-p PLAN]: how long the window's event loop is
// kept from turning while the wave list's filter box and show-only choice
// change over a long list, measured by a probe on that loop (a 1 ms timer;
// the gap between two of its turns, less its period, is how long some event
// held the thread). The list is made in memory (FILES names, a tenth of them
// with ACID properties, all details read) and shown in both views, as the
// window shows it; no disk is touched. With -p 1 the files' beats are
// counted from their lengths, so that "Left by the run" works out each
// row's values; with -s the details view is sorted by name. Prints, for each step, the longest stall and the time until
// the filter is in.

#include "ui/Application.h"
#include "ui/WaveFilterModel.h"
#include "ui/WaveListModel.h"
#include "ui/WaveOrderModel.h"

#include <QElapsedTimer>
#include <QListView>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct TProbe {
    QElapsedTimer Clock;
    qint64 Last = 0;
    qint64 Longest = 0;
    QTimer Timer;
    TProbe()
    {
        Timer.setInterval(1);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            const qint64 now = Clock.elapsed();
            Longest = std::max(Longest, now - Last - 1);
            Last = now;
        });
    }
    void Start()
    {
        Clock.start();
        Last = 0;
        Longest = 0;
        Timer.start();
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::size_t files = 1000000;
    bool plan = false;
    bool sort = false;
    for (int opt; (opt = ::getopt(argc, argv, "n:p:s")) != -1;) {
        if (opt == 's')
            sort = true;
        else if (opt == 'n')
            files = std::strtoul(optarg, nullptr, 10);
        else if (opt == 'p')
            plan = std::atoi(optarg) != 0;
        else {
            std::fprintf(stderr, "usage: bench_list_filter [-n FILES] [-p 0|1] [-s]\n");
            return 2;
        }
    }
    TApplication app(argc, argv);

    TPathList names([](std::string_view path) { return NativePath::NameStart(path); });
    TWaveListModel table(names);
    TWaveFilterModel shown(table);
    TWaveNameModel list(shown);
    TWaveOrderModel sorted(table, shown);
    QListView listView;
    listView.setUniformItemSizes(true);
    listView.setModel(&list);
    QTreeView details;
    details.setUniformRowHeights(true);
    details.setModel(&sorted);
    details.show();

    const char* kinds[] = {"Kick", "Snare", "Bass_Loop", "Pad", "HiHat_Open", "Vox_Chop"};
    std::vector<std::string> batch;
    std::vector<TWaveDetails> rows;
    const std::size_t step = 65536;
    for (std::size_t first = 0; first < files; first += step) {
        const std::size_t count = std::min(step, files - first);
        batch.clear();
        rows.assign(count, TWaveDetails{});
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t n = first + i;
            batch.push_back("/loops/pack" + std::to_string(n / 1000) + "/" + kinds[n % 6] + "_" +
                            std::to_string(90 + n % 60) + "bpm_" + std::to_string(n) + ".wav");
            rows[i].Read = true;
            rows[i].Format = TWaveFormat{};
            rows[i].Format->SampleRate = 44100;
            rows[i].Format->Frames = 44100 * 2;
            rows[i].HasAcid = n % 10 == 0;
        }
        table.Append(batch);
        table.SetDetails(first, rows);
    }
    TAcidSettings settings;
    settings.AcidMode = AcidModeLoop;
    TValueChoices choices;
    choices.BeatsFromLength = plan;
    table.SetPlan(settings, choices, false);
    if (sort) {
        sorted.sort(0, Qt::DescendingOrder);
        while (sorted.Working())
            app.processEvents(QEventLoop::AllEvents, 5);
    }
    app.processEvents();

    struct TStep {
        const char* Text;
        TShowOnly ShowOnly;
    };
    const TStep steps[] = {
        {"k", TShowOnly::All},
        {"ki", TShowOnly::All},
        {"kick", TShowOnly::All},
        {"kick_1", TShowOnly::All},
        {"", TShowOnly::All},
        {"", TShowOnly::WithoutAcid},
        {"loop", TShowOnly::WithoutAcid},
        {"", TShowOnly::LeftByRun},
        {"", TShowOnly::All},
    };
    TProbe probe;
    std::printf("%zu files, %s%s\n", files, plan ? "beats from each file's length" : "one body for all",
                sort ? ", details sorted by name" : "");
    for (const TStep& s : steps) {
        probe.Start();
        QElapsedTimer wall;
        wall.start();
        QTimer::singleShot(5, [&] { shown.SetFilter(TNameFilter(s.Text), s.ShowOnly); });
        // Until the filter is in, and a little after for the views.
        qint64 doneAt = -1;
        while (doneAt < 0 || wall.elapsed() < doneAt + 50) {
            app.processEvents(QEventLoop::AllEvents, 5);
            if (doneAt < 0 && wall.elapsed() > 10 && !shown.Working() && !sorted.Working())
                doneAt = wall.elapsed();
        }
        std::printf("  filter \"%s\", %-24s %8d rows shown in %5lld ms, longest stall %4lld ms\n", s.Text,
                    std::string(ShowOnlyText(s.ShowOnly)).c_str(), shown.rowCount(), static_cast<long long>(doneAt),
                    static_cast<long long>(probe.Longest));
    }
    return 0;
}
