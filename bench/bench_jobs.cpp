// SPDX-License-Identifier: GPL-3.0-or-later
// bench_jobs [-n FILES] [-l MICROSECONDS] [-r RUNS] FOLDER: stamps FILES small WAV
// files through a file interface that waits LATENCY before every call, as a
// network share makes each call a round trip, with 1, 2, 4 and 8 files in
// flight; interleaved runs, the files rewritten between runs. Prints the
// median time of each and its speed-up over one at a time.

#include "engine/StampQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Times a stamp queue over the same files at several job counts, with an artificial delay standing
// in for a slow server. The class below sleeps and then hands the call on to the system's file
// interface, so the reads and writes really happen and only the wait is added. The main function
// builds one chunk on top of that interface and makes a new queue from it for every timing. Each
// timing starts from freshly written files and counts the outcomes the queue reports. The sorted
// times are turned into medians at the end.
class TSlowIo : public TForwardingIo {
public:
    explicit TSlowIo(std::chrono::microseconds latency) : Latency(latency) {}
    // The comma operator finishes the wait before the real call starts and returns only the real
    // call's result, so errors pass through unchanged.
    TIoError Open(const char* p, TOpenMode m, TFileHandle& h) override { return Wait(), Real.Open(p, m, h); }
    TIoError Fstat(TFileHandle h, TFileStat& st) override { return Wait(), Real.Fstat(h, st); }
    TIoError Stat(const char* p, TFileStat& st) override { return Wait(), Real.Stat(p, st); }
    TIoError CheckWritable(const char* p, TFileHandle h, const TFileStat& st) override
    {
        return Wait(), Real.CheckWritable(p, h, st);
    }
    TIoError Read(TFileHandle h, void* b, std::size_t n, std::uint64_t o, std::size_t& d) override
    {
        return Wait(), Real.Read(h, b, n, o, d);
    }
    TIoError Write(TFileHandle h, const void* b, std::size_t n, std::uint64_t o, std::size_t& d) override
    {
        return Wait(), Real.Write(h, b, n, o, d);
    }
    TIoError Truncate(TFileHandle h, std::uint64_t l) override { return Wait(), Real.Truncate(h, l); }
    TIoError SyncData(TFileHandle h) override { return Wait(), Real.SyncData(h); }
    TIoError Close(TFileHandle h) override { return Wait(), Real.Close(h); }
    // A lease is the local kernel's business, no round trip to a server.
    TIoError TakeLease(TFileHandle h) override { return Real.TakeLease(h); }
    bool LeaseBroken(TFileHandle h) override { return Real.LeaseBroken(h); }

private:
    // Blocks only the calling thread, so waits on different threads can overlap. That overlap is
    // what lets more jobs finish sooner.
    void Wait() const { std::this_thread::sleep_for(Latency); }
    std::chrono::microseconds Latency;
    TFileIo& Real = TFileIo::System();
};

// 46 bytes: RIFF form, 16-byte PCM format, 2 bytes of audio.
std::string SmallWave()
{
    const unsigned char bytes[46] = {'R', 'I', 'F', 'F', 38,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
                                     16,  0,   0,   0,   1,   0,   1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58, 1,   0,
                                     2,   0,   16,  0,   'd', 'a', 't', 'a', 2,    0,    0,   0,   0,    0};
    // The explicit length is needed because the bytes contain zeros: built from the pointer alone,
    // the string would end after five characters.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

} // namespace

int main(int argc, char** argv)
{
    int files = 400, latencyUs = 500, runs = 3, opt;
    // An unknown option or a missing argument makes getopt return '?', which ends in the last
    // branch with exit code 2.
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
        std::fputs("usage: bench_jobs [-n FILES] [-l MICROSECONDS] [-r RUNS] FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[optind];
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i)
        paths.push_back(folder + "/jobs" + std::to_string(i) + ".wav");
    const std::string wave = SmallWave();

    // Declared before the chunk that is built on it, so it is destroyed after it.
    TSlowIo io{std::chrono::microseconds(latencyUs)};
    TAcidRiffChunk prototype(io);
    prototype.AcidData.FlagsLow = 1;
    prototype.AcidData.BeatsLow = 8;
    const unsigned jobs[] = {1, 2, 4, 8};
    std::vector<double> times[std::size(jobs)];
    for (int r = 0; r < runs; ++r) {
        for (std::size_t k = 0; k < std::size(jobs); ++k) {
            // Rotates the starting point by one each run, so no job count always goes first: run 0
            // goes 1, 2, 4, 8 and run 1 goes 2, 4, 8, 1.
            const std::size_t j = (k + static_cast<std::size_t>(r)) % std::size(jobs);
            // Truncating drops the chunk added by the previous timing, so every file is an append
            // again. These writes bypass the slow interface and come before the clock starts.
            for (const std::string& p : paths)
                std::ofstream(p, std::ios::binary | std::ios::trunc) << wave;
            std::size_t appended = 0;
            const auto t0 = std::chrono::steady_clock::now();
            {
                // The inner block destroys the queue before the clock is read, so its setup and
                // teardown both count towards the time.
                TStampQueue queue(prototype, jobs[j], [&](const std::string&, const TWriteOutcome& out) {
                    appended += out.Status == TWriteStatus::Appended;
                });
                for (const std::string& p : paths)
                    queue.Add(p, true);
                queue.Finish();
            }
            times[j].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            // A timing counts only if every file was appended; otherwise the medians would compare
            // different work.
            if (appended != paths.size()) {
                std::fprintf(stderr, "only %zu of %zu files appended\n", appended, paths.size());
                return 1;
            }
        }
    }
    for (const std::string& p : paths)
        ::unlink(p.c_str());
    double one = 0;
    for (std::size_t j = 0; j < std::size(jobs); ++j) {
        std::sort(times[j].begin(), times[j].end());
        // With three runs this is index 1, the middle; with an even number it is the upper of the
        // two middle values.
        const double median = times[j][times[j].size() / 2];
        // Relies on the first entry of the job list being 1. A median of 0.5 s against 2 s for one
        // job prints as 4.00x.
        if (j == 0)
            one = median;
        std::printf("jobs %u: %d files at %d us a call: %.3f s, %.2fx\n", jobs[j], files, latencyUs, median,
                    one / median);
    }
    return 0;
}
