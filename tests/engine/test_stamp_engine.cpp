// SPDX-License-Identifier: GPL-3.0-or-later
// The run engine as the front ends drive it: the preview counts exactly what
// the run then does, and a journal that fails mid-run stops the run with
// every change it made still undoable.

#include "engine/StampEngine.h"
#include "support/FaultIo.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace {

TBytes VendorBody()
{
    return AcidBody(AcidFlagsOneShot, 0, 0, 0.0f);
}

struct TFolder {
    TTempDir Dir;
    std::vector<std::string> Paths;
    std::map<std::string, TBytes> Before;
    void Add(const std::string& name, const TBytes& bytes)
    {
        Paths.push_back(Dir.File(name));
        Before[Paths.back()] = bytes;
        WriteBytes(Paths.back(), bytes);
    }
};

// Files whose names give a tempo or none, with and without ACID properties.
void FillMixed(TFolder& f)
{
    const TBytes plain = RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3))});
    const TBytes carrying = RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3)), Chunk("acid", VendorBody())});
    f.Add("Bass_124bpm_F#m.wav", plain);
    f.Add("take07.wav", plain);
    f.Add("Pad_90_Am.wav", carrying);
    f.Add("Loop 3.wav", carrying);
    f.Add("broken_120bpm.wav", Bytes(40, 'x'));
}

TEST(StampEngine, PreviewCountsExactlyWhatTheRunDoes)
{
    struct TCase {
        const char* Name;
        TStampJob Job;
        std::size_t Change, Replace;
    };
    TStampJob tempoFromName;
    tempoFromName.Settings.AcidMode = AcidModeDiskBased;
    tempoFromName.Choices.TempoFromName = true;
    TStampJob keep = tempoFromName;
    keep.KeepExisting = true;
    TStampJob keyFromName;
    keyFromName.Settings.AcidMode = AcidModeLoop;
    keyFromName.Choices.RootNoteFromName = true;
    TStampJob inFlight = tempoFromName;
    inFlight.Jobs = 4;
    const TCase cases[] = {
        // The names without a tempo are left: only two change, one of them replaced.
        {"tempo from the name", tempoFromName, 2, 1},
        {"keep existing", keep, 1, 0},
        {"files in flight", inFlight, 2, 1},
        // A name without a key still gets "Don't Transpose".
        {"key from the name", keyFromName, 4, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFolder folder;
        FillMixed(folder);
        std::vector<TFilePreview> forecast;
        TStampPreviewer preview(c.Job, [&](const std::string& path, const TFilePreview& p) {
            EXPECT_EQ(path, folder.Paths[forecast.size()]) << "in the order added";
            forecast.push_back(p);
        });
        for (const std::string& p : folder.Paths)
            preview.Add(p);
        preview.Finish();
        EXPECT_EQ(preview.Counts().WouldChange, c.Change);
        EXPECT_EQ(preview.Counts().WouldReplace, c.Replace);

        std::vector<bool> changed;
        std::vector<std::string> noKey;
        TStampEngine run(c.Job, folder.Dir.File("runs"), [&](const TStampEvent& e) {
            changed.push_back(e.Outcome.Changed());
            if (e.Outcome.NoKeyInName)
                noKey.push_back(e.Path);
            EXPECT_EQ(e.Path, folder.Paths[e.Number - 1]) << "in the order added";
        });
        for (const std::string& p : folder.Paths)
            run.Add(p);
        const TStampResult result = run.Finish(false);
        ASSERT_EQ(changed.size(), forecast.size());
        for (std::size_t i = 0; i < changed.size(); ++i)
            EXPECT_EQ(changed[i], forecast[i].Changes) << folder.Paths[i] << forecast[i].Mark;
        EXPECT_EQ(result.Changed, c.Change);
        EXPECT_TRUE(result.Notes.empty());
        EXPECT_TRUE(result.Undoable);
        if (c.Job.Choices.RootNoteFromName) {
            EXPECT_EQ(noKey, (std::vector<std::string>{folder.Paths[1], folder.Paths[3]}));
            EXPECT_EQ(forecast[1].Mark.rfind(" (no key in the name) (would append: ", 0), 0u) << forecast[1].Mark;
        }
    }
}

// Fails the journal's writes once it has taken a given number of records,
// as a disk that fills up mid-run; the stamps' own writes go on. The journal
// is written record by record here, as where the file system maps no files.
class TJournalDiskFills final : public TForwardingIo {
public:
    explicit TJournalDiskFills(int records) : Left(records) {}
    TIoError Map(TFileHandle, std::uint64_t, void*& base) override
    {
        base = nullptr;
        return FaultError(ENODEV);
    }
    TIoError CreateNew(const char* path, TFileHandle& handle) override
    {
        const TIoError e = TForwardingIo::CreateNew(path, handle);
        Journal = e ? NoFileHandle : handle;
        return e;
    }
    TIoError Write(TFileHandle h, const void* buf, std::size_t count, std::uint64_t offset, std::size_t& done) override
    {
        if (h == Journal && Left-- <= 0) {
            done = 0;
            return FaultError(ENOSPC);
        }
        return TForwardingIo::Write(h, buf, count, offset, done);
    }

private:
    int Left;
    TFileHandle Journal = NoFileHandle;
};

// The journal's disk fills after 4 of 10 changes: the run stops there and
// says so, no file is changed without its record, and undo takes back all
// that was changed.
TEST(StampEngine, JournalThatFailsStopsTheRunAndEveryChangeStaysUndoable)
{
    for (const unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        TFolder folder;
        for (int i = 0; i < 10; ++i)
            folder.Add("loop" + std::to_string(i) + ".wav", RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3))}));
        TJournalDiskFills io(4);
        TStampJob job;
        job.Jobs = jobs;
        const std::string runs = folder.Dir.File("runs");
        std::set<std::string> changed;
        TStampEngine run(
            job, runs,
            [&](const TStampEvent& e) {
                if (e.Outcome.Changed())
                    changed.insert(e.Path);
                else
                    EXPECT_EQ(e.Outcome.Reason, TSkipReason::NotRecorded);
            },
            io);
        for (const std::string& p : folder.Paths)
            if (!run.Halted())
                run.Add(p);
        const TStampResult result = run.Finish(false);
        EXPECT_TRUE(result.JournalFailed);
        EXPECT_EQ(changed.size(), 4u);
        ASSERT_EQ(result.Notes.size(), 1u);
        EXPECT_NE(result.Notes[0].find("could not be written"), std::string::npos) << result.Notes[0];
        EXPECT_TRUE(result.Undoable);
        for (const std::string& p : folder.Paths) {
            if (!changed.count(p)) {
                EXPECT_EQ(ReadBytes(p), folder.Before[p]) << p;
            }
        }

        std::vector<std::string> lines;
        TUndoEvents events;
        events.Note = [&](const std::string& l) { ADD_FAILURE() << l; };
        events.Line = [&](const std::string& l) { lines.push_back(l); };
        events.File = [](const TUndoEvent&) { return true; };
        const TUndoResult undo = UndoLastRun(runs, false, events);
        EXPECT_TRUE(undo.Ok());
        // The disk is still full: the end mark could not go in either.
        EXPECT_NE(lines.at(0).find("(4 files; the run was cut short"), std::string::npos) << lines.at(0);
        for (const std::string& p : folder.Paths)
            EXPECT_EQ(ReadBytes(p), folder.Before[p]) << p;
    }
}

TEST(StampEngine, RunWithoutAJournalSaysSoAndGoesAhead)
{
    TFolder folder;
    FillMixed(folder);
    WriteBytes(folder.Dir.File("plainfile"), Bytes(1, 0));
    TStampEngine run(TStampJob{}, folder.Dir.File("plainfile/runs"), nullptr);
    EXPECT_NE(run.StartNote().find("cannot be undone"), std::string::npos) << run.StartNote();
    for (const std::string& p : folder.Paths)
        run.Add(p);
    const TStampResult result = run.Finish(false);
    EXPECT_EQ(result.Changed, 4u);
    EXPECT_FALSE(result.Undoable);
    EXPECT_FALSE(result.JournalFailed);
}

} // namespace
