// SPDX-License-Identifier: GPL-3.0-or-later
// bench_window_jobs [-n FILES] [-l MICROSECONDS] [-r RUNS] FOLDER: the
// window's Go! over FILES small WAV files in FOLDER, through a file interface
// that waits LATENCY before every call of a file, as a network share makes
// each call a round trip; with 1 and with 8 files in flight, interleaved
// runs, the files rewritten between runs. Prints the median time of the run
// (its first line to its last) and of the whole Go! (the check before the
// run included), and the speed-up of 8 in flight over 1.

#include "ui/Application.h"
#include "ui/StampRun.h"
#include "ui/main.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ui/ShellTree.h"

namespace {

// Every call on a file of the share waits first. The journal's calls do
// not: the state folder it lives in is a local one.
class TSlowIo : public TForwardingIo {
public:
    // The share is matched as a plain text prefix, so main passes the folder with its trailing
    // slash: without it, "/mnt/a" would also match "/mnt/ab/x.wav".
    TSlowIo(std::string share, std::chrono::microseconds latency) : Share(std::move(share)), Latency(latency) {}
    TIoError Open(const char* p, TOpenMode m, TFileHandle& h) override
    {
        if (!OnShare(p))
            return TForwardingIo::Open(p, m, h);
        Wait();
        const TIoError error = TForwardingIo::Open(p, m, h);
        // Only a handle that was really opened is noted as slow. Later calls carry just the
        // handle, so this set is how they know whether to wait; a file outside the share never
        // enters it.
        if (!error) {
            const std::lock_guard<std::mutex> lock(Lock);
            Slow.insert(h);
        }
        return error;
    }
    TIoError Stat(const char* p, TFileStat& st) override
    {
        if (OnShare(p))
            Wait();
        return TForwardingIo::Stat(p, st);
    }
    TIoError CheckWritable(const char* p, TFileHandle h, const TFileStat& st) override
    {
        // The comma runs the wait first and then returns the forwarded call's result; the calls
        // below do the same.
        return Wait(h), TForwardingIo::CheckWritable(p, h, st);
    }
    TIoError Fstat(TFileHandle h, TFileStat& st) override { return Wait(h), TForwardingIo::Fstat(h, st); }
    TIoError Read(TFileHandle h, void* b, std::size_t n, std::uint64_t o, std::size_t& d) override
    {
        return Wait(h), TForwardingIo::Read(h, b, n, o, d);
    }
    TIoError Write(TFileHandle h, const void* b, std::size_t n, std::uint64_t o, std::size_t& d) override
    {
        return Wait(h), TForwardingIo::Write(h, b, n, o, d);
    }
    TIoError Truncate(TFileHandle h, std::uint64_t l) override { return Wait(h), TForwardingIo::Truncate(h, l); }
    TIoError SyncData(TFileHandle h) override { return Wait(h), TForwardingIo::SyncData(h); }
    TIoError Close(TFileHandle h) override
    {
        // The handle is forgotten before the real close. Once closed, its value may be given to a
        // file another thread opens, and erasing it afterwards could drop that new file's entry.
        Wait(h);
        {
            const std::lock_guard<std::mutex> lock(Lock);
            Slow.erase(h);
        }
        return TForwardingIo::Close(h);
    }

private:
    bool OnShare(const char* path) const { return std::string_view(path).starts_with(Share); }
    void Wait() const { std::this_thread::sleep_for(Latency); }
    // The lock covers the lookup only and is released before the sleep. Sleeping with it held
    // would make files in flight wait one after another, and the gain being measured would vanish.
    void Wait(TFileHandle h)
    {
        bool slow;
        {
            const std::lock_guard<std::mutex> lock(Lock);
            slow = Slow.count(h) > 0;
        }
        if (slow)
            Wait();
    }
    std::string Share;
    std::chrono::microseconds Latency;
    std::mutex Lock;
    std::set<TFileHandle> Slow;
};

// 46 bytes: RIFF form, 16-byte PCM format, 2 bytes of audio.
std::string SmallWave()
{
    const unsigned char bytes[46] = {'R', 'I', 'F', 'F', 38,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
                                     16,  0,   0,   0,   1,   0,   1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58, 1,   0,
                                     2,   0,   16,  0,   'd', 'a', 't', 'a', 2,    0,    0,   0,   0,    0};
    // The length is given because the bytes hold zeros; read as a C string, the header would end
    // after five characters.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Turns the event loop in slices of about 5 ms, with a short sleep between them so as not to spin.
// The condition is called several times, even after it has held, so it must bear repeating. The
// result is false if it still fails at the timeout.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 600000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(100);
    }
    return done();
}

// For an even count this is the upper of the two middle values: of 1, 2, 3 and 4 it gives 3.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int files = 400, latencyUs = 500, runs = 3, opt;
    while ((opt = ::getopt(argc, argv, "n:l:r:")) != -1) {
        if (opt == 'n')
            files = std::atoi(optarg);
        else if (opt == 'l')
            latencyUs = std::atoi(optarg);
        else if (opt == 'r')
            runs = std::atoi(optarg);
        else
            return 2;
    }
    if (optind + 1 != argc) {
        std::fputs("usage: bench_window_jobs [-n FILES] [-l MICROSECONDS] [-r RUNS] FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[optind];
    // The journals of these runs go to a state folder of their own, on the
    // local disk.
    char state[] = "/tmp/bench_window_jobs.XXXXXX";
    if (!::mkdtemp(state))
        return 1;
    // The environment is set before the application and the form are made, since Qt chooses its
    // platform when the application is constructed.
    qputenv("XDG_STATE_HOME", state);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i)
        paths.push_back(folder + "/window" + std::to_string(i) + ".wav");
    const std::string wave = SmallWave();
    for (const std::string& p : paths)
        std::ofstream(p, std::ios::binary | std::ios::trunc) << wave;

    TApplication application(argc, argv);
    // Declared before the form that uses it, so it is destroyed after it.
    TSlowIo io{folder + "/", std::chrono::microseconds(latencyUs)};
    TMainForm form(nullptr, io);
    form.SetSearchDelayMs(0);
    form.show();
    // The three conditions run in this order: select, wait for the details, then compare the
    // count. Other files listed in FOLDER would make the count differ and end the benchmark here.
    if (!RunUntil([&] { return form.ShellTree1->SelectPath(folder); }, 20000) ||
        !RunUntil([&] { return form.DetailsFilled(); }) || form.ListedCount() != paths.size()) {
        std::fputs("bench_window_jobs: the folder was not listed\n", stderr);
        return 1;
    }

    QElapsedTimer clock;
    // Minus one means that no line of the current run has come yet, so only the first signal sets
    // the time.
    qint64 runStart = -1;
    bool finished = false;
    QObject::connect(form.Runner(), &TStampRun::Lines, &form, [&] {
        if (runStart < 0)
            runStart = clock.nsecsElapsed();
    });
    QObject::connect(&form, &TMainForm::RunFinished, &form, [&] { finished = true; });

    const unsigned jobs[] = {1, 8};
    std::vector<double> runTimes[2], goTimes[2];
    for (int r = 0; r < runs; ++r) {
        for (std::size_t k = 0; k < 2; ++k) {
            // The order alternates: run 0 goes 1 then 8 in flight, run 1 goes 8 then 1, so neither
            // setting always comes first.
            const std::size_t j = (k + static_cast<std::size_t>(r)) % 2;
            // Truncating the files takes away what the previous run wrote, before the clock
            // starts.
            for (const std::string& p : paths)
                std::ofstream(p, std::ios::binary | std::ios::trunc) << wave;
            form.Runner()->JobsFor = [n = jobs[j]](const std::string&) { return n; };
            runStart = -1;
            finished = false;
            clock.start();
            form.btnGo->click();
            if (!RunUntil([&] { return finished; })) {
                std::fputs("bench_window_jobs: the run never ended\n", stderr);
                return 1;
            }
            // Both times come from one clock started just before the click: a first line at 0.4 s
            // and an end at 2.4 s give a run of 2.0 s and a Go! of 2.4 s.
            const qint64 end = clock.nsecsElapsed();
            runTimes[j].push_back((end - runStart) / 1e9);
            goTimes[j].push_back(end / 1e9);
            const QStringList lines = form.OutputLines();
            // The report must have exactly FILES plus five lines, 405 for the default 400;
            // otherwise no figures are printed.
            if (lines.size() != files + 5) {
                std::fprintf(stderr, "bench_window_jobs: %lld report lines for %d files\n",
                             static_cast<long long>(lines.size()), files);
                return 1;
            }
            // Lets the list finish reading the files, untimed, before the next round rewrites
            // them.
            RunUntil([&] { return form.DetailsFilled(); });
        }
    }
    for (const std::string& p : paths)
        ::unlink(p.c_str());
    std::filesystem::remove_all(state);
    // Ratios are against one file in flight, so the first row shows 1.00x; medians of 2.0 s and
    // 0.5 s would show 4.00x in the second.
    for (std::size_t j = 0; j < 2; ++j)
        std::printf("window, %u in flight: %d files at %d us a call: run %.3f s (%.2fx), Go! with its check %.3f s "
                    "(%.2fx)\n",
                    jobs[j], files, latencyUs, Median(runTimes[j]), Median(runTimes[0]) / Median(runTimes[j]),
                    Median(goTimes[j]), Median(goTimes[0]) / Median(goTimes[j]));
    return 0;
}
