// SPDX-License-Identifier: GPL-3.0-or-later
// Every system call of a stamp fails in turn, in every way a disk fails:
// afterwards the file is byte for byte what it was, or fully stamped, and the
// outcome says which. Faults in the undo steps are swept too, on top of each
// first fault, since an undo that fails is where a lie would hide.

#include "acid/AcidChunkApi.h"
#include "reliability/StampFixtures.h"
#include "support/FaultIo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

constexpr TIoCall AllCalls[] = {TIoCall::OpenReadWrite, TIoCall::OpenReadOnly, TIoCall::Fstat,
                                TIoCall::Stat,          TIoCall::Pread,        TIoCall::Pwrite,
                                TIoCall::Ftruncate,     TIoCall::Close,        TIoCall::CheckWritable,
                                TIoCall::SyncData,      TIoCall::TakeLease,    TIoCall::LeaseBroken};

struct TFaultKind {
    const char* Name;
    // The faults for the nth call of a kind.
    std::vector<TFault> (*Make)(TIoCall call, int nth);
    // A retry gets through: the stamp must complete.
    bool Transient;
    // Moves fewer bytes than asked: a read or a write only.
    bool Short;
};

const TFaultKind FaultKinds[] = {
    {"disk full",
     [](TIoCall c, int n) {
         return std::vector<TFault>{{c, n, ENOSPC}};
     },
     false, false},
    {"I/O error",
     [](TIoCall c, int n) {
         return std::vector<TFault>{{c, n, EIO}};
     },
     false, false},
    {"interrupted",
     [](TIoCall c, int n) {
         return std::vector<TFault>{{c, n, EINTR}};
     },
     true, false},
    {"short once",
     [](TIoCall c, int n) {
         return std::vector<TFault>{{c, n, 0}};
     },
     true, true},
    {"short then I/O error",
     [](TIoCall c, int n) {
         return std::vector<TFault>{{c, n, 0}, {c, n + 1, EIO}};
     },
     false, true},
    // The disk fills up in the middle of a write and stays full, so no undo
    // can write either.
    {"short then full for good",
     [](TIoCall c, int n) {
         return std::vector<TFault>{{c, n, ENOSPC, false, true}};
     },
     false, true},
};

// Calls whose interruption the writer retries. Close is not: the handle is
// gone either way, and what the close was to finish cannot be vouched for.
bool Retried(TIoCall call)
{
    return call == TIoCall::OpenReadWrite || call == TIoCall::Pread || call == TIoCall::Pwrite ||
           call == TIoCall::Ftruncate || call == TIoCall::Fstat || call == TIoCall::SyncData;
}

// A short transfer means something only for reads and writes.
bool Transfers(TIoCall call)
{
    return call == TIoCall::Pread || call == TIoCall::Pwrite;
}

struct TRun {
    TWriteOutcome Outcome;
    TBytes After;
    int Counts[IoCallKinds] = {}; // by TIoCall
};

TRun Stamp(const TTempDir& dir, const TStampFixture& fx, const std::vector<TFault>& faults, bool sync, bool noLease)
{
    const std::string path = dir.File("f.wav");
    WriteBytes(path, fx.Before);
    TFaultIo io;
    if (noLease)
        io.Inject({TIoCall::TakeLease, 1, EINVAL});
    for (const TFault& f : faults)
        io.Inject(f);
    TAcidRiffChunk chunk(io);
    chunk.AcidData = StampBody();
    chunk.SyncBeforeSize = sync;
    TRun run;
    run.Outcome = chunk.WriteToFile(path);
    run.After = ReadBytes(path);
    for (const TIoCall call : AllCalls)
        run.Counts[static_cast<int>(call)] = io.Count(call);
    return run;
}

std::string Describe(const std::vector<TFault>& faults, const TWriteOutcome& out)
{
    std::ostringstream s;
    for (const TFault& f : faults)
        s << IoCallName(f.Call) << " #" << f.Nth << " errno " << f.Errno << (f.Once ? "" : " lasting")
          << (f.ShortFirst ? " short first" : "") << "; ";
    s << "outcome: " << out.Text;
    return s.str();
}

// The outcome and the bytes must agree: a change is reported as a change,
// and "not changed" means not one byte.
void ExpectTruth(const TStampFixture& fx, const TRun& run, const std::string& what)
{
    // Even a write that could not be undone stays out of the audio.
    ASSERT_GE(run.After.size(), fx.KeptUpTo) << what;
    TBytes kept(run.After.begin(), run.After.begin() + static_cast<std::ptrdiff_t>(fx.KeptUpTo));
    std::copy(fx.Before.begin() + 4, fx.Before.begin() + 8, kept.begin() + 4);
    EXPECT_EQ(Hex(kept), Hex(TBytes(fx.Before.begin(), fx.Before.begin() + static_cast<std::ptrdiff_t>(fx.KeptUpTo))))
        << what;

    const TWriteOutcome& out = run.Outcome;
    switch (out.Status) {
    case TWriteStatus::Appended:
    case TWriteStatus::Updated:
        EXPECT_EQ(out.Status, fx.Appends ? TWriteStatus::Appended : TWriteStatus::Updated) << what;
        EXPECT_EQ(Hex(run.After), Hex(fx.Stamped)) << what;
        break;
    case TWriteStatus::NotChanged:
        EXPECT_NE(out.Reason, TSkipReason::None) << what;
        EXPECT_EQ(Hex(run.After), Hex(fx.Before)) << what;
        break;
    case TWriteStatus::Failed:
        // A write that could not be undone, a close refused after the writes,
        // or a length that could not be checked after them.
        if (out.Reason == TSkipReason::WriteFailed || out.Reason == TSkipReason::ChangedMeanwhile) {
            EXPECT_NE(out.Text.find("could not be undone"), std::string::npos) << what;
        } else {
            EXPECT_TRUE(out.Reason == TSkipReason::CloseFailed || out.Reason == TSkipReason::ReadFailed) << what;
        }
        break;
    }
}

struct TSweepCase {
    TStampFixture Fixture;
    bool Sync;    // the chunk goes to the medium before the size
    bool NoLease; // a file system that holds no lease, as NFS without a delegation
};

class FaultSweep : public ::testing::TestWithParam<TSweepCase> {};

TEST_P(FaultSweep, EveryCallFailsInTurn)
{
    const TStampFixture& fx = GetParam().Fixture;
    const bool sync = GetParam().Sync;
    const bool noLease = GetParam().NoLease;
    TTempDir dir;
    const TRun clean = Stamp(dir, fx, {}, sync, noLease);
    ASSERT_TRUE(clean.Outcome.Changed()) << clean.Outcome.Text;
    ASSERT_EQ(Hex(clean.After), Hex(fx.Stamped));

    int points = 0, undoPoints = 0;
    int tally[4] = {}; // by TWriteStatus, over all faulted runs
    // Fails each step of the undo as well, on top of the fault that made it.
    const auto sweepUndo = [&](TIoCall call, int nth, const std::vector<TFault>& faults) {
        const TRun run = Stamp(dir, fx, faults, sync, noLease);
        for (const TIoCall undo : {TIoCall::Pwrite, TIoCall::Ftruncate}) {
            for (int m = 1; m <= run.Counts[static_cast<int>(undo)]; ++m) {
                if (undo == call && m <= nth + static_cast<int>(faults.size()) - 1)
                    continue;
                if (undo != call && m <= clean.Counts[static_cast<int>(undo)] && call == TIoCall::LeaseBroken)
                    continue; // the stamp's own writes, not the undo's
                std::vector<TFault> both = faults;
                both.push_back({undo, m, EIO});
                const TRun twice = Stamp(dir, fx, both, sync, noLease);
                ++undoPoints;
                ++tally[static_cast<int>(twice.Outcome.Status)];
                ExpectTruth(fx, twice, fx.Name + ": " + Describe(both, twice.Outcome));
            }
        }
    };
    for (const TIoCall call : AllCalls) {
        for (int nth = 1; nth <= clean.Counts[static_cast<int>(call)]; ++nth) {
            for (const TFaultKind& kind : FaultKinds) {
                if (kind.Short && !Transfers(call))
                    continue;
                const std::vector<TFault> faults = kind.Make(call, nth);
                const TRun run = Stamp(dir, fx, faults, sync, noLease);
                const std::string what = fx.Name + ": " + kind.Name + ": " + Describe(faults, run.Outcome);
                ++points;
                ++tally[static_cast<int>(run.Outcome.Status)];
                ExpectTruth(fx, run, what);

                if (call == TIoCall::Close) {
                    // Everything was written before the close, but a close
                    // that fails may have lost it: never reported as done.
                    EXPECT_EQ(run.Outcome.Status, TWriteStatus::Failed) << what;
                    EXPECT_EQ(run.Outcome.Reason, TSkipReason::CloseFailed) << what;
                    EXPECT_EQ(OutcomeMark(run.Outcome),
                              " (failed: close failed: " + IoErrorText(FaultError(faults.front().Errno)) + ")")
                        << what;
                    continue;
                }
                if (kind.Transient && (Retried(call) || Transfers(call))) {
                    EXPECT_EQ(run.Outcome.Status, clean.Outcome.Status) << what;
                    continue;
                }
                if (kind.Transient)
                    continue;
                if (call == TIoCall::TakeLease) {
                    // A file system that cannot hold a lease: the stamp goes on
                    // with the checks that need none.
                    EXPECT_EQ(run.Outcome.Status, clean.Outcome.Status) << what;
                    continue;
                }
                if (call == TIoCall::LeaseBroken) {
                    // A lease that cannot be asked about counts as broken:
                    // before the writes nothing is written, after them they
                    // are taken back.
                    EXPECT_EQ(run.Outcome.Status, TWriteStatus::NotChanged) << what;
                    EXPECT_EQ(run.Outcome.Reason, TSkipReason::ChangedMeanwhile) << what;
                    sweepUndo(call, nth, faults);
                    continue;
                }
                if (call == TIoCall::Stat) {
                    // The look at what the path names after the writes.
                    EXPECT_EQ(run.Outcome.Status, TWriteStatus::Failed) << what;
                    EXPECT_EQ(run.Outcome.Reason, TSkipReason::ReadFailed) << what;
                    continue;
                }
                if (call == TIoCall::Fstat && nth > 1) {
                    // The look at the length after the writes: they are done,
                    // but the file cannot be vouched for.
                    EXPECT_EQ(run.Outcome.Status, TWriteStatus::Failed) << what;
                    EXPECT_EQ(run.Outcome.Reason, TSkipReason::ReadFailed) << what;
                    continue;
                }
                // A short transfer whose follow-up call never came was all
                // the call needed (a look at the file's end takes what there is).
                if (faults.size() > 1 && run.Counts[static_cast<int>(call)] < faults[1].Nth) {
                    EXPECT_EQ(run.Outcome.Status, clean.Outcome.Status) << what;
                    continue;
                }
                const bool lasting = !faults.front().Once;
                if (!lasting) {
                    // One failure, then the disk works again: the undo succeeds.
                    EXPECT_EQ(run.Outcome.Status, TWriteStatus::NotChanged) << what;
                }
                if (run.Outcome.Status == TWriteStatus::NotChanged) {
                    const bool writing = call == TIoCall::Pwrite || call == TIoCall::SyncData;
                    const TSkipReason expected = call == TIoCall::Pread ? TSkipReason::ReadFailed
                                                 : writing              ? TSkipReason::WriteFailed
                                                                        : TSkipReason::OpenFailed;
                    EXPECT_EQ(run.Outcome.Reason, expected) << what;
                    if (expected == TSkipReason::WriteFailed) {
                        EXPECT_NE(run.Outcome.Text.find("undone"), std::string::npos) << what;
                    }
                }

                if (call == TIoCall::Pwrite || call == TIoCall::SyncData)
                    sweepUndo(call, nth, faults);
            }
        }
    }
    std::printf("%s%s%s: %d fault points, %d with a failing undo; appended %d, updated %d, not changed %d, "
                "failed %d\n",
                fx.Name.c_str(), sync ? " (sync)" : "", noLease ? " (no lease)" : "", points, undoPoints, tally[0],
                tally[1], tally[2], tally[3]);
    RecordProperty("fault_points", points);
    RecordProperty("undo_fault_points", undoPoints);
}

std::vector<TSweepCase> SweepCases()
{
    std::vector<TSweepCase> out;
    for (const TStampFixture& fx : StampFixtures())
        for (const bool sync : {false, true})
            for (const bool noLease : {false, true})
                out.push_back({fx, sync, noLease});
    return out;
}

void PrintTo(const TSweepCase& c, std::ostream* os)
{
    *os << c.Fixture.Name << (c.Sync ? " with sync" : "") << (c.NoLease ? " without a lease" : "");
}

INSTANTIATE_TEST_SUITE_P(Files, FaultSweep, ::testing::ValuesIn(SweepCases()), [](const auto& info) {
    return info.param.Fixture.Name + (info.param.Sync ? "Sync" : "") + (info.param.NoLease ? "NoLease" : "");
});

} // namespace
