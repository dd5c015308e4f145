// SPDX-License-Identifier: GPL-3.0-or-later
// A run of the real writer with its journal, and the undo of that run: every
// file back byte for byte, or left alone and said so. Also the choice to keep
// files that already carry ACID properties.

#include "acid/AcidChunkApi.h"
#include "acid/AcidReader.h"
#include "engine/RunJournal.h"
#include "engine/Undo.h"
#include "engine/StampPreview.h"
#include "support/FaultIo.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"
#ifndef _WIN32
#include "support/Spawn.h"
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Puts a fixed set of small files on disk, stamps them through the writer with a journal attached,
// then reads the journal back and compares the bytes on disk with the originals. The fixture holds
// what the tests share: file paths in sample order, original bytes by name, and a journal
// directory beside the files. Most tests follow one path: Run stamps, LastRun reads the newest
// journal, Undo plays it back, Now fetches the result. Other tests build their own writer to kill
// it, refuse its journal or count its calls, and the last two check the forecast and question
// shown before a run.
TAcidChunkData LoopBody(std::uint16_t beats = 8)
{
    TAcidChunkData d{};
    d.FlagsLow = AcidFlagsLoop;
    d.RootNote = 69;
    d.BeatsLow = beats;
    return d;
}

// A one-shot body with zeros elsewhere, so it differs from each LoopBody in its flags at least and
// a stamp over it has something to change.
TBytes VendorBody()
{
    return AcidBody(AcidFlagsOneShot, 0, 0, 0.0f);
}

// Bytes is the whole file before any run. The two flags are the expectations: seven samples
// change, three have an acid chunk, and all three of those are among the seven.
struct TSample {
    const char* Name;
    TBytes Bytes;
    bool HasAcid; // carries an "acid" chunk somewhere in its form
    bool Changed; // a stamp changes it
};

// One of each thing a stamp meets.
std::vector<TSample> Samples()
{
    // Shared by three samples: stamped as it is, followed by an acid chunk the RIFF size doesn't
    // count (hence HasAcid false), and cut three bytes short of its stated size.
    const TBytes form = RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3))});
    return {
        {"update.wav", RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3)), Chunk("acid", VendorBody())}), true, true},
        {"update_big_chunk.wav",
         RiffWave({FmtChunk(), Chunk("data", Bytes(6, 3)), Chunk("acid", Concat({VendorBody(), Bytes(8, 7)})),
                   Chunk("LIST", Bytes(4, 'l'))}),
         true, true},
        {"append_even.wav", form, false, true},
        {"append_after_pad.wav", RiffWave({FmtChunk(), Chunk("data", Bytes(9, 3))}), false, true},
        {"append_pad_missing.wav", RiffWave({FmtChunk(), Chunk("data", Bytes(9, 3), false)}), false, true},
        {"append_hides_acid_before_audio.wav",
         RiffWave({FmtChunk(), Chunk("acid", VendorBody()), Chunk("data", Bytes(10, 3))}), true, true},
        {"adopt_stranded.wav", Concat({form, Chunk("acid", VendorBody())}), false, true},
        {"not_a_wave.wav", Bytes(40, 'x'), false, false},
        {"truncated.wav", TBytes(form.begin(), form.end() - 3), false, false},
    };
}

class StampUndo : public ::testing::Test {
protected:
    // Paths keeps the order of Samples(), so outcome i of a full run belongs to sample i. The
    // tests index both lists together.
    void SetUp() override
    {
        for (const TSample& s : Samples()) {
            WriteBytes(Dir.File(s.Name), s.Bytes);
            Before[s.Name] = s.Bytes;
            Paths.push_back(Dir.File(s.Name));
        }
    }

    // Stamps the first count files (all by default) with a journal, as a
    // run that ends the given way.
    std::vector<TWriteOutcome> Run(TRunEnd end, std::size_t count = SIZE_MAX, bool keepExisting = false)
    {
        // Declared before the chunk because the chunk keeps a pointer to it while stamping.
        // Prepare comes before the first write and Finish after the last.
        TRunJournal journal;
        EXPECT_TRUE(journal.Prepare(Runs)) << journal.ErrorText();
        TAcidRiffChunk chunk;
        // A new beat count each run: the first run in a test writes 1, the second 2. A second run
        // therefore meets a body unlike its own and has a change to make.
        chunk.AcidData = LoopBody(++Beats);
        chunk.Observer = &journal;
        chunk.KeepExisting = keepExisting;
        std::vector<TWriteOutcome> outcomes;
        for (std::size_t i = 0; i < Paths.size() && i < count; ++i)
            outcomes.push_back(chunk.WriteToFile(Paths[i]));
        EXPECT_TRUE(journal.Finish(end)) << journal.ErrorText();
        return outcomes;
    }

    // Expects, not asserts, that a journal exists, since a gtest ASSERT can't be used in a
    // function that returns a value. Callers check the reading themselves.
    TJournalReading LastRun() const
    {
        const TLastRun last = FindLastRun(Runs);
        EXPECT_TRUE(last.Path);
        return last.Run;
    }

    // Outcomes are keyed by bare file name, which works because the samples lie in one directory
    // under distinct names. Files the run didn't change have no entry, so at() on them throws.
    std::map<std::string, TUndoOutcome> Undo(const TJournalReading& run, TUndoCounts* counts = nullptr)
    {
        std::map<std::string, TUndoOutcome> outcomes;
        const TUndoCounts c =
            UndoRun(run, TFileIo::System(), false, [&](const TFileChange& change, const TUndoOutcome& o) {
                outcomes[std::filesystem::path(change.Path).filename().string()] = o;
                return true;
            });
        if (counts)
            *counts = c;
        return outcomes;
    }

    TBytes Now(const std::string& name) const { return ReadBytes(Dir.File(name)); }

    TTempDir Dir;
    // Built from Dir, so it must stay declared after it: members are initialised in order of
    // declaration.
    std::string Runs = Dir.File("state/beatstamp/runs");
    std::vector<std::string> Paths;
    std::map<std::string, TBytes> Before;
    std::uint16_t Beats = 0;
};

TEST_F(StampUndo, EveryKindOfChangeComesBackByteForByte)
{
    const std::vector<TWriteOutcome> outcomes = Run(TRunEnd::Finished);
    const std::vector<TSample> samples = Samples();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Carries on after a mismatch, so one run shows each sample that went wrong, with the
        // writer's own text.
        EXPECT_EQ(outcomes[i].Changed(), samples[i].Changed) << samples[i].Name << ": " << outcomes[i].Text;
        if (samples[i].Changed) {
            ++changed;
            EXPECT_NE(Now(samples[i].Name), samples[i].Bytes) << samples[i].Name;
        }
    }

    const TJournalReading run = LastRun();
    ASSERT_TRUE(run.Ok) << run.Error;
    EXPECT_EQ(run.State, TJournalState::Finished);
    ASSERT_EQ(run.Changes.size(), changed) << "only changed files are recorded";

    TUndoCounts counts;
    const auto undone = Undo(run, &counts);
    EXPECT_EQ(counts.Restored, changed);
    EXPECT_TRUE(counts.AllOk());
    for (const TSample& s : samples) {
        // Compared as hex so that a failure prints readable bytes.
        EXPECT_EQ(Hex(Now(s.Name)), Hex(s.Bytes)) << s.Name;
        if (s.Changed) {
            EXPECT_EQ(undone.at(s.Name).Status, TUndoStatus::Restored) << s.Name << ": " << undone.at(s.Name).Text;
        }
    }

    // A second undo finds every file as before the run.
    TUndoCounts again;
    // Uses the same reading of the journal again. The files now hold their old bytes, so they
    // count as AlreadyRestored, not as changed by someone else.
    Undo(run, &again);
    EXPECT_EQ(again.AlreadyRestored, changed);
    for (const TSample& s : samples)
        EXPECT_EQ(Now(s.Name), s.Bytes) << s.Name;
}

TEST_F(StampUndo, TwoRunsUndoneLastFirstGiveTheFilesBeforeBoth)
{
    Run(TRunEnd::Finished);
    Run(TRunEnd::Finished);
    const std::vector<std::string> journals = RunJournals(Runs);
    ASSERT_EQ(journals.size(), 2u);
    // The later run goes first. Undo acts only on a file it finds as the run left it, and after
    // two runs the files hold 2 beats where the first run left 1. The first run's state is back
    // only once the second is undone.
    Undo(ReadRunJournal(journals[1]));
    Undo(ReadRunJournal(journals[0]));
    for (const TSample& s : Samples())
        EXPECT_EQ(Hex(Now(s.Name)), Hex(s.Bytes)) << s.Name;
}

// Each file with a body of its own: the journal records the body the file
// got, so undo finds each file as the run left it.
TEST_F(StampUndo, FilesWithBodiesOfTheirOwnComeBack)
{
    TRunJournal journal;
    ASSERT_TRUE(journal.Prepare(Runs));
    TAcidRiffChunk chunk;
    chunk.AcidData = LoopBody();
    chunk.Observer = &journal;
    chunk.BodyForFile = [](const std::string& path, const TWaveLayout&, TRiffFile&) {
        TFileValues values;
        // The beat count comes from the path length, so the check below can work it out again from
        // the recorded path. The shortest name alone has 10 characters, so no file gets the 8
        // beats of AcidData, and a journal that recorded the common body would be caught.
        values.Body = LoopBody(static_cast<std::uint16_t>(path.size()));
        return values;
    };
    for (const std::string& p : Paths)
        chunk.WriteToFile(p);
    ASSERT_TRUE(journal.Finish(TRunEnd::Finished));
    const TJournalReading run = LastRun();
    for (const TFileChange& c : run.Changes)
        EXPECT_EQ(c.NewBody, EncodeAcidChunkData(LoopBody(static_cast<std::uint16_t>(c.Path.size())))) << c.Path;
    TUndoCounts counts;
    Undo(run, &counts);
    EXPECT_EQ(counts.Restored, run.Changes.size());
    EXPECT_TRUE(counts.AllOk());
    for (const TSample& s : Samples())
        EXPECT_EQ(Now(s.Name), s.Bytes) << s.Name;
}

TEST_F(StampUndo, FilesChangedOrDeletedAfterTheRunAreLeftAndReported)
{
    Run(TRunEnd::Finished);
    const TBytes edited = [&] {
        TBytes b = Now("update.wav");
        // The last byte belongs to the acid body, as that chunk ends this file. The length stays
        // the same, so only a look at the content can show the edit.
        b[b.size() - 1] ^= 0x40; // another program's new tempo
        return b;
    }();
    WriteBytes(Dir.File("update.wav"), edited);
    // Here the run's own bytes are intact and 12 more follow them. Cutting the file back to its
    // old length would destroy what was added.
    const TBytes grown = Concat({Now("append_even.wav"), Chunk("LIST", Bytes(4, 'i'))});
    WriteBytes(Dir.File("append_even.wav"), grown);
    std::filesystem::remove(Dir.File("append_after_pad.wav"));

    TUndoCounts counts;
    const auto undone = Undo(LastRun(), &counts);
    EXPECT_EQ(undone.at("update.wav").Status, TUndoStatus::Changed);
    EXPECT_EQ(UndoMark(undone.at("update.wav")), " (not changed: changed since the run)");
    EXPECT_EQ(undone.at("append_even.wav").Status, TUndoStatus::Changed);
    EXPECT_EQ(undone.at("append_after_pad.wav").Status, TUndoStatus::Missing);
    EXPECT_EQ(UndoMark(undone.at("append_after_pad.wav")), " (not changed: deleted since the run)");
    EXPECT_EQ(counts.Changed, 2u);
    EXPECT_EQ(counts.Missing, 1u);
    EXPECT_FALSE(counts.AllOk());

    EXPECT_EQ(Now("update.wav"), edited);
    EXPECT_EQ(Now("append_even.wav"), grown);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("append_after_pad.wav")));
    // Refusing some files must not stop the others: these were changed by the run and not touched
    // since, so they go back.
    for (const char* name : {"update_big_chunk.wav", "append_pad_missing.wav", "adopt_stranded.wav"})
        EXPECT_EQ(Now(name), Before[name]) << name;
}

TEST_F(StampUndo, CancelledRunUndoesWhatItDid)
{
    // The first three samples are all ones a stamp changes, so three stamped files give three
    // journal entries. The rest were never reached and must still hold their original bytes.
    Run(TRunEnd::Cancelled, 3);
    const TJournalReading run = LastRun();
    EXPECT_EQ(run.State, TJournalState::Cancelled);
    EXPECT_EQ(run.Changes.size(), 3u);
    TUndoCounts counts;
    Undo(run, &counts);
    EXPECT_EQ(counts.Restored, 3u);
    for (const TSample& s : Samples())
        EXPECT_EQ(Now(s.Name), s.Bytes) << s.Name;
}

#ifndef _WIN32
// A killed process needs a process that dies: POSIX only. The journal's own
// test reads journals cut at every length, on Windows too.
//
// A stamp killed before any one of its writes or cuts, and then an undo
// killed the same way: whatever the moment, the next undo brings every file
// back byte for byte. Each change is in the journal before its first write,
// and undo knows the state between its own two writes, and the stamp's.
TEST_F(StampUndo, KillAtAnyWriteOfAStampOrAnUndoIsTakenBackByTheNextUndo)
{
    // Dies, as from kill -9, right before the given write or cut.
    struct TKillingIo final : TForwardingIo {
        // Writes and cuts left, counting the fatal one: 1 dies before the first, 3 lets two
        // through.
        int Left;
        explicit TKillingIo(int at) : Left(at) {}
        void Step()
        {
            // _exit skips destructors and exit handlers, so nothing gets to tidy up or finish the
            // journal. Status 0 tells the parent that the kill happened.
            if (--Left == 0)
                ::_exit(0);
        }
        TIoError Write(TFileHandle h, const void* b, std::size_t n, std::uint64_t o, std::size_t& d) override
        {
            return Step(), TForwardingIo::Write(h, b, n, o, d);
        }
        TIoError Truncate(TFileHandle h, std::uint64_t length) override
        {
            return Step(), TForwardingIo::Truncate(h, length);
        }
    };
    // Only the sample files go through io. The journal has its own default I/O, so its writes
    // aren't counted and aren't killed.
    auto stamp = [&](TFileIo& io) {
        TRunJournal journal;
        if (!journal.Prepare(Runs))
            return false;
        TAcidRiffChunk chunk(io);
        // The same body each round, so write number N is the same write in each round and counting
        // up reaches them one by one.
        chunk.AcidData = LoopBody(9);
        chunk.Observer = &journal;
        for (const std::string& p : Paths)
            chunk.WriteToFile(p);
        return journal.Finish(TRunEnd::Finished);
    };
    auto undo = [&](TFileIo& io) {
        const TUndoCounts counts =
            UndoRun(FindLastRun(Runs).Run, io, false, [](const TFileChange&, const TUndoOutcome&) { return true; });
        return counts.AllOk();
    };
    // Old journals must go too, or FindLastRun could pick up one from an earlier round and undo
    // the wrong run.
    auto reset = [&] {
        std::filesystem::remove_all(Runs);
        for (const TSample& s : Samples())
            WriteBytes(Dir.File(s.Name), s.Bytes);
    };

    for (const bool killUndo : {false, true}) {
        bool reachedTheEnd = false;
        // There is no fixed number of writes: the loop moves the kill one write later each round
        // until the child gets through alive.
        for (int at = 1; !reachedTheEnd; ++at) {
            SCOPED_TRACE((killUndo ? "undo killed before write " : "stamp killed before write ") + std::to_string(at));
            reset();
            if (killUndo) {
                // The undo rounds need a complete stamp first, made here without kills.
                ASSERT_TRUE(stamp(TFileIo::System()));
            }
            const TSpawnResult killed = SpawnFunction([&] {
                TKillingIo io(at);
                // Exit codes: 0 was killed, 3 came through and succeeded, 4 came through but
                // reported failure. The parent accepts only the first two, so a 4 ends the test.
                const bool ok = killUndo ? undo(io) : stamp(io);
                ::_exit(ok ? 3 : 4); // came through without being killed
                return 0;
            });
            ASSERT_TRUE(killed.Exit == 0 || killed.Exit == 3) << killed.Exit << " " << killed.Err;
            reachedTheEnd = killed.Exit == 3;
            // This stamp wasn't killed, so there is no broken state to take back. A finished undo
            // does go on below, where undoing once more must leave the files right.
            if (!killUndo && reachedTheEnd)
                break;
            // Having no journal is accepted here, but the comparison below still demands the
            // original bytes, so it passes only if no file was touched.
            if (FindLastRun(Runs).Path) {
                EXPECT_TRUE(undo(TFileIo::System()));
            }
            for (const TSample& s : Samples())
                ASSERT_EQ(Hex(Now(s.Name)), Hex(s.Bytes)) << s.Name;
        }
    }
}
#endif

// Of the seven samples a stamp changes, three carry a chunk in their form and are kept, which
// leaves four. The stranded chunk lies outside its form, so that file is still stamped.
TEST_F(StampUndo, KeepExistingLeavesFilesWithPropertiesAndCountsRight)
{
    const std::vector<TWriteOutcome> outcomes = Run(TRunEnd::Finished, SIZE_MAX, true);
    const std::vector<TSample> samples = Samples();
    std::size_t kept = 0, changed = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const TSample& s = samples[i];
        if (s.HasAcid) {
            ++kept;
            EXPECT_EQ(outcomes[i].Reason, TSkipReason::HasAcid) << s.Name;
            EXPECT_EQ(OutcomeMark(outcomes[i]), " (not changed: already has ACID properties)") << s.Name;
            EXPECT_EQ(Now(s.Name), s.Bytes) << s.Name;
        } else {
            EXPECT_EQ(outcomes[i].Changed(), s.Changed) << s.Name;
            changed += outcomes[i].Changed() ? 1 : 0;
        }
    }
    EXPECT_EQ(kept, 3u);
    EXPECT_EQ(changed, 4u);
    EXPECT_EQ(LastRun().Changes.size(), changed);
}

// The journal's refusal (its disk is full) leaves the file untouched and says why.
TEST_F(StampUndo, UnrecordedChangeIsNotMade)
{
    TFaultIo journalIo;
    TRunJournal journal(journalIo);
    ASSERT_TRUE(journal.Prepare(Runs));
    // Injected after Prepare, so the journal opens normally and the first reservation after that
    // fails. The writer uses its own I/O and meets no fault, so only the journal's refusal can
    // hold it back.
    journalIo.Inject({TIoCall::Reserve, 1, ENOSPC, false, false});
    TAcidRiffChunk chunk;
    chunk.AcidData = LoopBody();
    chunk.Observer = &journal;
    const TWriteOutcome out = chunk.WriteToFile(Dir.File("update.wav"));
    EXPECT_EQ(out.Status, TWriteStatus::NotChanged);
    EXPECT_EQ(OutcomeMark(out), " (not changed: cannot record it for undo)");
    EXPECT_EQ(Now("update.wav"), Before["update.wav"]);
    EXPECT_FALSE(FindLastRun(Runs).Path) << "no journal of a run that changed nothing";
}

// The journal is told everything from what the writer already read: a stamp
// makes the same system calls with it as without it.
TEST_F(StampUndo, RecordingAddsNoSystemCallsToAStamp)
{
    // Agrees to each change and keeps a copy, with no I/O of its own that could blur the count.
    struct TCollect final : TChangeObserver {
        std::vector<TFileChange> Seen;
        bool BeforeChange(const TFileChange& c) override
        {
            Seen.push_back(c);
            return true;
        }
    };
    for (const TSample& s : Samples()) {
        int calls[2] = {};
        for (int withObserver = 0; withObserver < 2; ++withObserver) {
            // Written afresh for both passes, since the first pass stamps the file and the second
            // would otherwise meet a different layout.
            WriteBytes(Dir.File(s.Name), s.Bytes);
            // No faults are injected; it serves as a call counter.
            TFaultIo io;
            TCollect collect;
            TAcidRiffChunk chunk(io);
            chunk.AcidData = LoopBody();
            if (withObserver)
                chunk.Observer = &collect;
            chunk.WriteToFile(Dir.File(s.Name));
            calls[withObserver] = io.Total();
            if (withObserver) {
                // Shows that the observer was really consulted, so equal counts can't come from
                // one that was never called.
                EXPECT_EQ(collect.Seen.size(), s.Changed ? 1u : 0u) << s.Name;
            }
        }
        EXPECT_EQ(calls[1], calls[0]) << s.Name;
    }
}

} // namespace

namespace {

// The counts a run is asked about come from the reader; they must name
// exactly the files the writer then changes, with or without keep-existing.
TEST_F(StampUndo, PreviewCountsWhatTheWriterThenDoes)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep existing" : "replace");
        TStampPreview preview;
        // Filled before the run, while the files still have the state the forecast is about.
        std::vector<bool> forecast;
        for (const std::string& path : Paths) {
            const TAcidReading r = ReadAcidProperties(path);
            preview.Add(r, keep);
            forecast.push_back(PlanWithChoice(r, keep).Action != TPlannedAction::Leave);
        }
        const std::vector<TWriteOutcome> outcomes = Run(TRunEnd::Finished, SIZE_MAX, keep);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < Paths.size(); ++i) {
            EXPECT_EQ(outcomes[i].Changed(), forecast[i]) << Paths[i];
            changed += outcomes[i].Changed() ? 1 : 0;
        }
        EXPECT_EQ(preview.Files, Paths.size());
        EXPECT_EQ(preview.WouldChange, changed);
        EXPECT_EQ(preview.WouldReplace, keep ? 0u : 3u);
        // Replacing three files calls for the question; with keep, four changes and no replacement
        // don't.
        EXPECT_EQ(StampNeedsQuestion(preview), !keep);
        // Puts the files back so that the second round, with keep on, starts from the same bytes.
        Undo(LastRun());
        for (const TSample& s : Samples())
            ASSERT_EQ(Now(s.Name), s.Bytes) << s.Name;
    }
}

// Any replacement asks, however few files; without one, 1,000 files pass unasked and 1,001 ask.
// The texts also cover one file against several, "carries" against "carry", and the commas in
// large numbers.
TEST(StampQuestion, WordsAndWhenItIsAsked)
{
    struct TCase {
        std::size_t Change, Replace;
        bool Ask;
        const char* Text;
    };
    const TCase cases[] = {
        {12345, 2310, true, "Stamp 12,345 files? 2,310 of them already carry ACID properties, which will be replaced."},
        {1000, 0, false, "Stamp 1,000 files?"},
        {1001, 0, true, "Stamp 1,001 files?"},
        {1, 1, true, "Stamp 1 file? It already carries ACID properties, which will be replaced."},
        {2, 1, true, "Stamp 2 files? 1 of them already carries ACID properties, which will be replaced."},
        {1234567, 0, true, "Stamp 1,234,567 files?"},
        {999, 0, false, "Stamp 999 files?"},
        {100000, 0, true, "Stamp 100,000 files?"},
    };
    for (const TCase& c : cases) {
        TStampPreview p;
        // Five more files than would change, so a question built on the wrong count fails: with
        // 1,000 changes Files is 1,005, which would be over the limit.
        p.Files = c.Change + 5;
        p.WouldChange = c.Change;
        p.WouldReplace = c.Replace;
        EXPECT_EQ(StampNeedsQuestion(p), c.Ask) << c.Text;
        EXPECT_EQ(StampQuestion(p), c.Text);
    }
}

} // namespace
