// SPDX-License-Identifier: GPL-3.0-or-later
// Timings behind the speed goals. The data sets are made by run.sh in the
// folder named by BEATSTAMP_BENCH_DATA:
//   size/small.wav, size/large.wav   a 1 KiB and a 3.5 GiB (sparse) WAV file
//   flat/                            10,000 small WAV files
//   tree/                            100,000 files, half .wav, in 1,000 folders
// Each comparison is a group of benchmarks run one after the other in the
// same process; run.sh turns them into ratios.

#include "acid/AcidChunkApi.h"
#include "search/FindWaveFiles.h"
#include "support/Spawn.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string DataPath(const std::string& name)
{
    const char* dir = std::getenv("BEATSTAMP_BENCH_DATA");
    return std::string(dir && *dir ? dir : ".") + "/" + name;
}

// The length and RIFF size a file had before any stamp, so an append can be
// taken back: cut the file and put the size back.
struct TPristine {
    std::string Path;
    off_t Length = 0;
};

bool Restore(const TPristine& file)
{
    const int fd = ::open(file.Path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const std::uint32_t size = static_cast<std::uint32_t>(file.Length - 8);
    const unsigned char le[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                 static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    const bool ok = ::ftruncate(fd, file.Length) == 0 && ::pwrite(fd, le, sizeof le, 4) == 4;
    return ::close(fd) == 0 && ok;
}

std::vector<TPristine> Pristine(const std::vector<std::string>& paths)
{
    std::vector<TPristine> files;
    for (const std::string& p : paths) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0)
            files.push_back({p, st.st_size});
    }
    return files;
}

TAcidRiffChunk LoopChunk()
{
    TAcidRiffChunk chunk;
    chunk.Clear();
    chunk.AcidData.FlagsLow = AcidFlagsLoop;
    chunk.AcidData.RootNote = 69;
    chunk.AcidData.BeatsLow = 8;
    return chunk;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// --- Cost does not grow with the audio ----------------------------------------

void BM_Append(benchmark::State& state, const char* file)
{
    const std::vector<TPristine> files = Pristine({DataPath(file)});
    if (files.empty()) {
        state.SkipWithError("no data; run bench/run.sh");
        return;
    }
    TAcidRiffChunk chunk = LoopChunk();
    for (auto _ : state) {
        if (!Restore(files[0])) {
            state.SkipWithError("cannot restore the file");
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const TWriteOutcome outcome = chunk.WriteToFile(files[0].Path);
        const auto t1 = std::chrono::steady_clock::now();
        if (outcome.Status != TWriteStatus::Appended) {
            state.SkipWithError(outcome.Text.c_str());
            break;
        }
        state.SetIterationTime(Seconds(t0, t1));
    }
    Restore(files[0]);
}

void BM_Update(benchmark::State& state, const char* file)
{
    const std::string path = DataPath(file);
    TAcidRiffChunk chunk = LoopChunk();
    const std::vector<TPristine> files = Pristine({path});
    if (files.empty() || chunk.WriteToFile(path).Status != TWriteStatus::Appended) {
        state.SkipWithError("no unstamped data; run bench/run.sh");
        return;
    }
    for (auto _ : state) {
        const TWriteOutcome outcome = chunk.WriteToFile(path);
        if (outcome.Status != TWriteStatus::Updated) {
            state.SkipWithError(outcome.Text.c_str());
            break;
        }
    }
    Restore(files[0]);
}

BENCHMARK_CAPTURE(BM_Append, small_1KiB, "size/small.wav")->UseManualTime()->MinTime(0.5);
BENCHMARK_CAPTURE(BM_Append, large_3_5GiB, "size/large.wav")->UseManualTime()->MinTime(0.5);
BENCHMARK_CAPTURE(BM_Update, small_1KiB, "size/small.wav")->MinTime(0.5);
BENCHMARK_CAPTURE(BM_Update, large_3_5GiB, "size/large.wav")->MinTime(0.5);

// --- Throughput on 10,000 files ------------------------------------------------

void BM_StampFolder(benchmark::State& state, bool append)
{
    std::vector<std::string> paths;
    SearchWaveFiles(DataPath("flat"), false, paths);
    const std::vector<TPristine> files = Pristine(paths);
    if (files.empty()) {
        state.SkipWithError("no data; run bench/run.sh");
        return;
    }
    TAcidRiffChunk chunk = LoopChunk();
    const TWriteStatus expected = append ? TWriteStatus::Appended : TWriteStatus::Updated;
    if (!append)
        for (const TPristine& f : files)
            chunk.WriteToFile(f.Path);
    for (auto _ : state) {
        if (append)
            for (const TPristine& f : files)
                Restore(f);
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t done = 0;
        for (const TPristine& f : files)
            done += chunk.WriteToFile(f.Path).Status == expected;
        const auto t1 = std::chrono::steady_clock::now();
        if (done != files.size()) {
            state.SkipWithError("a file was not stamped as expected");
            break;
        }
        state.SetIterationTime(Seconds(t0, t1));
    }
    for (const TPristine& f : files)
        Restore(f);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
}

BENCHMARK_CAPTURE(BM_StampFolder, append_10k, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StampFolder, update_10k, false)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Search against find -----------------------------------------------------------

// Runs a program with its output thrown away and waits for it.
bool RunQuiet(const std::vector<std::string>& args)
{
    TSpawnOptions quiet;
    quiet.Quiet = true;
    return Spawn(args, quiet).ExitedWith(0);
}

void BM_SearchProgram(benchmark::State& state)
{
    const std::vector<std::string> args{BENCH_LIST_WAVES, DataPath("tree")};
    RunQuiet(args); // warm the caches
    for (auto _ : state)
        if (!RunQuiet(args)) {
            state.SkipWithError("bench_list_waves failed");
            break;
        }
}

void BM_FindProgram(benchmark::State& state)
{
    const std::vector<std::string> args{"find", DataPath("tree"), "-iname", "*.wav"};
    RunQuiet(args);
    for (auto _ : state)
        if (!RunQuiet(args)) {
            state.SkipWithError("find failed");
            break;
        }
}

// The search alone, without a process around it.
void BM_SearchInProcess(benchmark::State& state)
{
    std::vector<std::string> list;
    for (auto _ : state) {
        list.clear();
        SearchWaveFiles(DataPath("tree"), true, list);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["files"] = static_cast<double>(list.size());
}

// run.sh repeats these interleaved at random, so a change in the machine's
// load hits both sides alike.
BENCHMARK(BM_SearchProgram)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FindProgram)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchInProcess)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
