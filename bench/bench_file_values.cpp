// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of taking each file's values from the file: a stamp that counts
// every file's beats from its length at the tempo in its name, against one
// that writes the same body into every file. Both read the same headers; the
// per-file stamp only adds the name's parsing and a little arithmetic.
//
// Makes its own 10,000 files (sparse, 2 s of 8 kHz audio each, named
// "Loop_NNNNN_120bpm.wav") in a temporary folder under $TMPDIR and removes
// them afterwards. Run with
//   bench_file_values --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// and compare the medians.

#include "acid/AcidChunkApi.h"
#include "acid/FileValues.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FileCount = 10000;
constexpr std::uint32_t Rate = 8000;
constexpr std::uint32_t DataBytes = 16000; // 2 s of 8-bit mono: 4 beats at 120 bpm

void PutLe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutLe16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// A folder of unstamped files, made once for the whole run.
class TFolder {
public:
    TFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/beatstamp-values-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        Dir = pattern;
        unsigned char header[44] = {};
        std::memcpy(header, "RIFF", 4);
        PutLe32(header + 4, 36 + DataBytes);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        PutLe32(header + 16, 16);
        PutLe16(header + 20, 1); // PCM
        PutLe16(header + 22, 1); // mono
        PutLe32(header + 24, Rate);
        PutLe32(header + 28, Rate); // bytes per second
        PutLe16(header + 32, 1);    // block align
        PutLe16(header + 34, 8);    // bits
        std::memcpy(header + 36, "data", 4);
        PutLe32(header + 40, DataBytes);
        for (int i = 0; i < FileCount; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/Loop_%05d_120bpm.wav", i);
            const std::string path = Dir + name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                return;
            const bool ok = ::write(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
                            ::ftruncate(fd, sizeof header + DataBytes) == 0;
            ::close(fd);
            if (!ok)
                return;
            Paths.push_back(path);
        }
    }
    ~TFolder()
    {
        if (!Dir.empty())
            std::filesystem::remove_all(Dir);
    }

    // Takes an appended chunk back: cut the file and put the size back.
    bool Restore(const std::string& path) const
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0)
            return false;
        unsigned char le[4];
        PutLe32(le, 36 + DataBytes);
        const bool ok = ::ftruncate(fd, 44 + DataBytes) == 0 && ::pwrite(fd, le, sizeof le, 4) == 4;
        return ::close(fd) == 0 && ok;
    }

    std::string Dir;
    std::vector<std::string> Paths;
};

const TFolder& Folder()
{
    static const TFolder folder;
    return folder;
}

TAcidSettings LoopSettings()
{
    TAcidSettings s;
    s.AcidMode = AcidModeLoop;
    s.Beats = 4;
    s.RootNoteIndex = 10;
    return s;
}

void Stamp(benchmark::State& state, bool perFile, bool append)
{
    const TFolder& folder = Folder();
    if (folder.Paths.size() != FileCount) {
        state.SkipWithError("cannot make the files");
        return;
    }
    TAcidRiffChunk chunk;
    chunk.Clear();
    BuildAcidChunkData(LoopSettings(), chunk.AcidData);
    if (perFile) {
        TValueChoices choices;
        choices.BeatsFromLength = true;
        choices.CountTempoFromName = true;
        chunk.BodyForFile = [choices](const std::string& path, const TWaveLayout& layout, TRiffFile&) {
            return ResolveFileValues(LoopSettings(), choices, path, WaveLengthOf(layout.Format));
        };
    }
    const TWriteStatus expected = append ? TWriteStatus::Appended : TWriteStatus::Updated;
    for (const std::string& p : folder.Paths)
        folder.Restore(p);
    if (!append)
        for (const std::string& p : folder.Paths)
            chunk.WriteToFile(p);
    for (auto _ : state) {
        if (append)
            for (const std::string& p : folder.Paths)
                folder.Restore(p);
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t done = 0;
        for (const std::string& p : folder.Paths)
            done += chunk.WriteToFile(p).Status == expected;
        const auto t1 = std::chrono::steady_clock::now();
        if (done != folder.Paths.size()) {
            state.SkipWithError("a file was not stamped as expected");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    for (const std::string& p : folder.Paths)
        folder.Restore(p);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * folder.Paths.size()));
}

BENCHMARK_CAPTURE(Stamp, append_fixed_beats, false, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Stamp, append_beats_auto, true, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Stamp, update_fixed_beats, false, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Stamp, update_beats_auto, true, false)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
