// SPDX-License-Identifier: GPL-3.0-or-later
// What the undo journal costs a run: a stamp of 10,000 small WAV files with
// and without the journal, side by side in one process, rounds alternating so
// that both meet the same cache and disk. Half the files carry an "acid"
// chunk after the audio (update in place), half do not (append). Every round
// starts from the same bytes; writing them back is not timed. The journaled
// run includes making the journal, its batch writes and its sync at the end.
// The undo of the last journaled run is timed too, for the record.
//
//   bench_journal [FILES [ROUNDS]]     (default 10000 files, 7 rounds)
//
// Files and journals go to a fresh folder under $TMPDIR, removed at the end.

#include "acid/AcidChunkApi.h"
#include "engine/RunJournal.h"
#include "engine/Undo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<std::uint8_t>;

void Put32(TBytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutId(TBytes& b, const char* id)
{
    b.insert(b.end(), id, id + 4);
}

// A 1 KiB-class PCM file, with or without an "acid" chunk after its audio.
TBytes WaveFile(bool withAcid)
{
    TBytes b;
    PutId(b, "RIFF");
    Put32(b, 0);
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, 16);
    for (std::uint32_t v : {0x00010001u, 8000u, 16000u, 0x00100002u})
        Put32(b, v);
    PutId(b, "data");
    Put32(b, 1000);
    b.insert(b.end(), 1000, 0x55);
    if (withAcid) {
        PutId(b, "acid");
        Put32(b, 24);
        b.push_back(0x01); // one-shot, as another program set it
        b.insert(b.end(), 23, 0);
    }
    const std::uint32_t size = static_cast<std::uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return b;
}

void Write(const std::string& path, const TBytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path root =
        fs::path(tmp && *tmp ? tmp : "/tmp") /
        ("beatstamp-bench-journal-" +
         std::to_string(static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count())));
    fs::create_directories(root / "wav");
    const std::string runs = (root / "runs").string();

    const TBytes plain = WaveFile(false);
    const TBytes carrying = WaveFile(true);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < files; ++i)
        paths.push_back((root / "wav" / ("loop" + std::to_string(i) + ".wav")).string());
    auto reset = [&] {
        for (std::size_t i = 0; i < files; ++i)
            Write(paths[i], i % 2 ? carrying : plain);
    };

    TAcidRiffChunk chunk;
    chunk.Clear();
    chunk.AcidData.FlagsLow = AcidFlagsLoop;
    chunk.AcidData.RootNote = 69;
    chunk.AcidData.BeatsLow = 8;

    std::vector<double> plainTimes, journalTimes;
    std::size_t changed = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int journaled = 0; journaled < 2; ++journaled) {
            reset();
            const auto start = std::chrono::steady_clock::now();
            TRunJournal journal;
            if (journaled) {
                if (!journal.Prepare(runs)) {
                    std::fprintf(stderr, "%s\n", journal.ErrorText().c_str());
                    return 1;
                }
                chunk.Observer = &journal;
            } else {
                chunk.Observer = nullptr;
            }
            changed = 0;
            for (const std::string& p : paths)
                changed += chunk.WriteToFile(p).Changed() ? 1 : 0;
            if (journaled && !journal.Finish(TRunEnd::Finished)) {
                std::fprintf(stderr, "%s\n", journal.ErrorText().c_str());
                return 1;
            }
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (journaled ? journalTimes : plainTimes).push_back(s);
        }
    }
    if (changed != files) {
        std::fprintf(stderr, "only %zu of %zu files were stamped\n", changed, files);
        return 1;
    }

    const auto undoStart = std::chrono::steady_clock::now();
    const TJournalReading run = FindLastRun(runs).Run;
    const TUndoCounts counts =
        UndoRun(run, TFileIo::System(), false, [](const TFileChange&, const TUndoOutcome&) { return true; });
    const double undoTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - undoStart).count();
    std::uintmax_t journalBytes = fs::file_size(*FindLastRun(runs).Path);

    const double p = Median(plainTimes);
    const double j = Median(journalTimes);
    std::printf("files %zu, rounds %d (median)\n", files, rounds);
    std::printf("stamp            %.3f s\n", p);
    std::printf("stamp + journal  %.3f s   ratio %.3f (goal at most 1.15)\n", j, j / p);
    std::printf("journal          %ju bytes, %.0f bytes a file\n", journalBytes,
                static_cast<double>(journalBytes) / static_cast<double>(files));
    std::printf("undo             %.3f s, %s\n", undoTime, UndoSummary(counts, false).c_str());

    std::error_code ec;
    fs::remove_all(root, ec);
    return counts.Restored == files ? 0 : 1;
}
