// SPDX-License-Identifier: GPL-3.0-or-later
// The run and the undo as every window's worker drives them: what reaches
// the window, in which order, and where a cancel stops them.

#include "support/TempDir.h"
#include "support/WavBytes.h"
#include "windowlogic/ReportText.h"
#include "windowlogic/WindowRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

// What the window would be handed: lines, "total N", "done N" and "flush",
// in order.
class TRecorded : public TRunReport {
public:
    // Every callback lands in the one Events vector, so a test can check the order between lines,
    // counts and flushes and not just the presence of each.
    void Add(const std::string& line) override { Events.push_back(line); }
    void Total(std::size_t files) override { Events.push_back("total " + std::to_string(files)); }
    void FileDone(std::size_t done) override { Events.push_back("done " + std::to_string(done)); }
    void Flush() override { Events.push_back("flush"); }
    std::vector<std::string> Events;
};

// Flattens the parts in order, so the expected events can be written as head, flush, files, tail,
// flush.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Sets just the loop mode and 8 beats and leaves the rest of the job at its defaults. That is
// enough for a run to change the bytes of the test files, which the checks on the third file rely
// on.
TStampJob LoopJob()
{
    TStampJob job;
    job.Settings.AcidMode = AcidModeLoop;
    job.Settings.Beats = 8;
    return job;
}

TEST(WindowRun, TheHeadingGoesOutFirstAndACancelStopsAfterTheFileAtHand)
{
    // The WAV files and the run records live in separate folders. The undo at the end is given the
    // same records folder as the runs, and that is how it finds the last one.
    TTempDir dir, runs;
    std::vector<std::string> paths;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        paths.push_back(dir.File(name));
        WriteBytes(paths.back(), RiffWave({FmtChunk(), Chunk("data", Bytes(64, 1))}));
    }
    // The three files are written with identical bytes, so this one copy serves to restore and to
    // compare each of them.
    const std::vector<std::uint8_t> untouched = ReadBytes(paths[2]);
    struct TCase {
        const char* Label;
        std::size_t CancelAfter; // 0: never
        std::size_t Visited;
    };
    for (const TCase& c : {TCase{"to the end", 0, 3}, TCase{"cancelled after the first", 1, 1}}) {
        // The run before this one may have stamped the files, so each case starts again from the
        // plain bytes.
        for (const std::string& path : paths)
            WriteBytes(path, untouched);
        std::atomic<bool> cancel{false};
        TRecorded report;
        TWindowRunHooks hooks;
        hooks.Shown = [](const std::string& path) { return "<" + path + ">"; };
        // The count starts at 1 for the first file, so a CancelAfter of 0 never matches and the
        // run goes to its end. With 1, the flag is set after a.wav and b.wav is not visited.
        hooks.AfterFile = [&](std::size_t done) {
            if (done == c.CancelAfter)
                cancel.store(true);
        };
        const TStampResult result =
            StampForWindow(LoopJob(), runs.Path(), paths, cancel, report, hooks, TFileIo::System());
        EXPECT_EQ(result.Visited, c.Visited) << c.Label;
        std::vector<std::string> files;
        // Each visited file gives its line first and then its count. The names carry the angle
        // brackets from the Shown hook, which proves that the report uses the shown form and not
        // the raw path.
        for (std::size_t i = 0; i < c.Visited; ++i)
            files.insert(files.end(),
                         {ReportText::FileLine(i + 1, "<" + paths[i] + ">", ""), "done " + std::to_string(i + 1)});
        // The comparison covers all events, so a "total" from the stamping run or a flush in
        // another place would fail it. The first flush comes right after the head, before any file
        // is handled.
        EXPECT_EQ(report.Events, Joined({ReportText::RunHead(""),
                                         {"flush"},
                                         files,
                                         ReportText::RunTail(c.CancelAfter != 0, c.Visited, paths.size(), {}),
                                         {"flush"}}))
            << c.Label;
        // The third file tells the cases apart: it keeps its bytes only when the cancel came
        // first, and must differ after the full run.
        EXPECT_EQ(ReadBytes(paths[2]) == untouched, c.CancelAfter != 0) << c.Label;
    }

    // The undo takes back the last run, the cancelled one, and reports its file.
    std::atomic<bool> cancel{false};
    TRecorded report;
    const TWindowUndo undo = UndoForWindow(runs.Path(), cancel, report, {}, TFileIo::System());
    EXPECT_TRUE(undo.Result.Ok());
    // The full run visited three files and the cancelled one visited one, so a count of 1 shows
    // that the undo took the later run alone.
    EXPECT_EQ(undo.Visited, 1u);
    EXPECT_EQ(ReadBytes(paths[0]), untouched);
    EXPECT_EQ(std::count(report.Events.begin(), report.Events.end(), "done 1"), 1);
    // The progress bar learns where the end is before the first file.
    const auto total = std::find(report.Events.begin(), report.Events.end(), "total 1");
    // If "total 1" were absent, find would return the end and this comparison would fail too. The
    // count above has already made sure that "done 1" is there.
    EXPECT_LT(total, std::find(report.Events.begin(), report.Events.end(), "done 1"));
    EXPECT_EQ(report.Events.back(), "flush");
}

} // namespace
