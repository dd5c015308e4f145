// SPDX-License-Identifier: GPL-3.0-or-later
// The journal of a run: what it keeps, how it reads back when cut short, and
// how undo puts each file back, only when the file is as the run left it.

#include "engine/Checksum.h"
#include "engine/RunJournal.h"
#include "engine/Undo.h"
#include "support/FaultIo.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"
#ifndef _WIN32
#include "support/Spawn.h"
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <cstdlib>

namespace {

// The system's words for an injected error. Windows words its own, and they
// differ between its versions and wine.
std::string SystemText(int errnoValue)
{
#ifdef _WIN32
    return IoErrorText(FaultError(errnoValue));
#else
    return errnoValue == EIO ? "input/output error" : "no space left on device";
#endif
}

TAcidBodyBytes BodyOf(std::uint8_t seed)
{
    TAcidBodyBytes b{};
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

TBytes ToBytes(const TAcidBodyBytes& b)
{
    return TBytes(b.begin(), b.end());
}

TFileChange SampleChange(int i)
{
    TFileChange c;
    c.Kind = static_cast<TChangeKind>(1 + i % 3);
    // As the journal keeps it: absolute in this system's form.
    c.Path = AbsolutePath("/loops/" + std::to_string(i) + ".wav");
    c.Device = 0x1122334455667788ull + static_cast<std::uint64_t>(i);
    c.FileId = 0x8877665544332211ull - static_cast<std::uint64_t>(i);
    c.OldLength = 1000 + static_cast<std::uint64_t>(i);
    c.NewLength = 0x1'0000'0020ull + static_cast<std::uint64_t>(i);
    c.OldRiffSize = 0xFFFFFFF0u - static_cast<std::uint32_t>(i);
    c.NewRiffSize = 992u + static_cast<std::uint32_t>(i);
    c.BodyOffset = 5000 + static_cast<std::uint64_t>(i);
    c.OldBody = BodyOf(static_cast<std::uint8_t>(i));
    c.NewBody = BodyOf(static_cast<std::uint8_t>(100 + i));
    return c;
}

void ExpectSameChange(const TFileChange& a, const TFileChange& b)
{
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Path, b.Path);
    EXPECT_EQ(a.Device, b.Device);
    EXPECT_EQ(a.FileId, b.FileId);
    EXPECT_EQ(a.OldLength, b.OldLength);
    EXPECT_EQ(a.NewLength, b.NewLength);
    EXPECT_EQ(a.OldRiffSize, b.OldRiffSize);
    EXPECT_EQ(a.NewRiffSize, b.NewRiffSize);
    EXPECT_EQ(a.BodyOffset, b.BodyOffset);
    EXPECT_EQ(a.OldBody, b.OldBody);
    EXPECT_EQ(a.NewBody, b.NewBody);
}

// The records' checksum: the published check values of CRC-32C, and the
// processor's instruction and the tables agreeing at every length around
// the eight-byte steps.
TEST(RunJournal, RecordChecksumIsCrc32c)
{
    struct TCase {
        TBytes Data;
        std::uint32_t Crc;
    } const cases[] = {
        {{}, 0x00000000u},
        {TBytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xE3069283u},
        {Bytes(32, 0x00), 0x8A9136AAu},
        {Bytes(32, 0xFF), 0x62A8AB43u},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Crc32c(c.Data.data(), c.Data.size()), c.Crc) << c.Data.size();
        EXPECT_EQ(Crc32cPortable(c.Data.data(), c.Data.size()), c.Crc) << c.Data.size();
    }
    TBytes data;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(Crc32c(data.data(), data.size()), Crc32cPortable(data.data(), data.size())) << i;
        data.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    }
}

// --- Writing and reading back ---------------------------------------------

TEST(RunJournal, ReadsBackEveryFieldAndPathBytesExactly)
{
    TTempDir dir;
    std::vector<TFileChange> changes;
    for (int i = 0; i < 5; ++i)
        changes.push_back(SampleChange(i));
#ifndef _WIN32
    // Paths are bytes: not UTF-8, a line break, a NUL-free control byte.
    // Windows names are UTF-16, and never hold these.
    changes[1].Path = std::string("/loops/caf\xe9\n\x01.wav");
#endif
    changes[2].Path = AbsolutePath("/" + std::string(3999, 'x'));
    // What the compact records lean on, and where it does not hold: an
    // append's zero old body, bodies repeated from the change before, a
    // change of folder and back, values at the ends of their range.
    TFileChange append = SampleChange(5);
    append.OldBody.fill(0);
    append.NewBody = changes[4].NewBody;
    changes.push_back(append);
    TFileChange sameOld = SampleChange(6);
    sameOld.OldBody = changes[4].OldBody;
    sameOld.Path = AbsolutePath("/other/6.wav");
    changes.push_back(sameOld);
    TFileChange extremes = SampleChange(7);
    extremes.Device = 0;
    extremes.FileId = ~0ull;
    extremes.OldLength = 0;
    extremes.NewLength = ~0ull;
    extremes.OldRiffSize = 0xFFFFFFFFu;
    extremes.NewRiffSize = 0;
    extremes.BodyOffset = 1ull << 63;
    changes.push_back(extremes);
    changes.push_back(SampleChange(8));

    for (TRunEnd end : {TRunEnd::Finished, TRunEnd::Cancelled, TRunEnd::Halted}) {
        TRunJournal journal;
        ASSERT_TRUE(journal.Prepare(dir.File("runs"))) << journal.ErrorText();
        for (const TFileChange& c : changes)
            ASSERT_TRUE(journal.Record(c));
        ASSERT_TRUE(journal.Finish(end)) << journal.ErrorText();

        const TJournalReading r = ReadRunJournal(journal.Path());
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.State, end == TRunEnd::Finished    ? TJournalState::Finished
                           : end == TRunEnd::Cancelled ? TJournalState::Cancelled
                                                       : TJournalState::Halted);
        EXPECT_EQ(r.TornBytes, 0u);
        EXPECT_NEAR(static_cast<double>(r.StartTime), static_cast<double>(std::time(nullptr)), 60.0);
        ASSERT_EQ(r.Changes.size(), changes.size());
        for (std::size_t i = 0; i < changes.size(); ++i)
            ExpectSameChange(r.Changes[i], changes[i]);
    }
}

// A journal of many blocks (and one record longer than a block) reads back
// the same whole and cut short, and a count of its changes agrees with the
// changes read.
TEST(RunJournal, LongJournalReadsAcrossItsBlocks)
{
    TTempDir dir;
    std::vector<TFileChange> changes;
    for (int i = 0; i < 30000; ++i)
        changes.push_back(SampleChange(i));
    // Longer than a block, no longer than a path the journal takes.
    TFileChange longName = SampleChange(7);
    longName.Path = AbsolutePath("/loops/" + std::string(500000, 'n') + ".wav");
    for (int i = 0; i < 3; ++i)
        changes.insert(changes.begin() + 9000 * (i + 1), longName);

    TRunJournal journal;
    ASSERT_TRUE(journal.Prepare(dir.File("runs"))) << journal.ErrorText();
    for (const TFileChange& c : changes)
        ASSERT_TRUE(journal.Record(c)) << journal.ErrorText();
    ASSERT_TRUE(journal.Finish(TRunEnd::Finished));
    const TBytes whole = ReadBytes(journal.Path());
    ASSERT_GT(whole.size(), 3u << 20);

    const std::string cutPath = dir.File("cut.journal");
    for (const std::size_t length : {whole.size(), whole.size() / 2, std::size_t{(1u << 20) + 1}}) {
        SCOPED_TRACE(length);
        WriteBytes(cutPath, TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        const TJournalReading all = ReadRunJournal(cutPath);
        const TJournalReading counted = ReadRunJournal(cutPath, TFileIo::System(), TJournalDetail::CountOnly);
        ASSERT_TRUE(all.Ok && counted.Ok);
        EXPECT_EQ(all.State, length == whole.size() ? TJournalState::Finished : TJournalState::CutShort);
        ASSERT_EQ(all.Changes.size(), all.Files);
        for (std::size_t i = 0; i < all.Changes.size(); ++i)
            ExpectSameChange(all.Changes[i], changes[i]);
        if (length == whole.size())
            EXPECT_EQ(all.Files, changes.size());
        else
            EXPECT_GT(all.TornBytes, 0u);
        EXPECT_TRUE(counted.Changes.empty());
        EXPECT_EQ(counted.Files, all.Files);
        EXPECT_EQ(counted.State, all.State);
        EXPECT_EQ(counted.TornBytes, all.TornBytes);
    }
}

// A path longer than a record may hold is refused, as a failed write is,
// never written as a record the reader would take for damage.
TEST(RunJournal, PathTooLongForARecordIsRefused)
{
    TTempDir dir;
    TRunJournal journal;
    ASSERT_TRUE(journal.Prepare(dir.Path()));
    ASSERT_TRUE(journal.Record(SampleChange(0)));
    TFileChange tooLong = SampleChange(1);
    tooLong.Path = AbsolutePath("/loops/" + std::string(1100000, 'n') + ".wav");
    EXPECT_FALSE(journal.Record(tooLong));
    EXPECT_TRUE(journal.Failed());
    EXPECT_NE(journal.ErrorText().find("path"), std::string::npos) << journal.ErrorText();
    const TJournalReading r = ReadRunJournal(journal.Path());
    ASSERT_EQ(r.Changes.size(), 1u);
    ExpectSameChange(r.Changes[0], SampleChange(0));
}

// Each change is in the file before Record returns, whether the records go
// through a mapping or, where the file system maps no files, a write each:
// the writer changes the file only after that.
TEST(RunJournal, EachChangeIsInTheFileBeforeItIsMade)
{
    for (const bool mapped : {true, false}) {
        TTempDir dir;
        TFaultIo io;
        if (!mapped)
            io.Inject({TIoCall::Map, 1, ENODEV});
        TRunJournal journal(io, 256);
        ASSERT_TRUE(journal.Prepare(dir.Path()));
        EXPECT_EQ(io.Count(TIoCall::CreateNew), 0) << "no file before the first change";
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(journal.Record(SampleChange(i)));
            EXPECT_EQ(ReadRunJournal(journal.Path()).Changes.size(), static_cast<std::size_t>(i + 1)) << mapped;
        }
        EXPECT_EQ(io.Count(TIoCall::Pwrite), mapped ? 0 : 5);
        ASSERT_TRUE(journal.Finish(TRunEnd::Finished));
        const TJournalReading r = ReadRunJournal(journal.Path());
        EXPECT_EQ(r.State, TJournalState::Finished);
        EXPECT_EQ(r.TornBytes, 0u) << "the room taken ahead is given back";
    }
}

// A journal holds the path as the system resolves it, whatever the folder
// undo is run from.
TEST(RunJournal, RelativePathsAreRecordedAbsolute)
{
    TTempDir dir;
    TRunJournal journal;
    ASSERT_TRUE(journal.Prepare(dir.File("runs")));
    TFileChange relative = SampleChange(0);
    const std::string native = (std::filesystem::path("sub") / "loop.wav").string();
    relative.Path = native;
    ASSERT_TRUE(journal.Record(relative));
    ASSERT_TRUE(journal.Finish(TRunEnd::Finished));
    const std::string recorded = ReadRunJournal(journal.Path()).Changes.at(0).Path;
    EXPECT_EQ(recorded, JoinPath(std::filesystem::current_path().string(), native));
}

#ifndef _WIN32
// A killed run needs a process that dies mid-run; on Windows the journal cut
// at every length below stands for it.
TEST(RunJournal, KilledRunLeavesEveryChangeItTook)
{
    TTempDir dir;
    const TSpawnResult run = SpawnFunction([&] {
        TRunJournal journal;
        if (!journal.Prepare(dir.Path()))
            ::_exit(1);
        for (int i = 0; i < 10; ++i)
            journal.Record(SampleChange(i));
        ::_exit(0);
        return 0;
    });
    ASSERT_TRUE(run.ExitedWith(0)) << run.Exit << " " << run.Signal << " " << run.Err;

    const TLastRun last = FindLastRun(dir.Path());
    ASSERT_TRUE(last.Path);
    EXPECT_EQ(last.Run.State, TJournalState::CutShort);
    EXPECT_EQ(last.Run.Changes.size(), 10u);
    EXPECT_EQ(last.Run.TornBytes, 0u);
    EXPECT_NE(JournalStateText(last.Run).find("cut short"), std::string::npos) << JournalStateText(last.Run);
}

#endif

// Every length a journal can be cut to reads up to its last whole record;
// any flipped byte in a record ends the reading just before that record.
TEST(RunJournal, CutOrDamagedJournalReadsUpToItsLastWholeRecord)
{
    TTempDir dir;
    TRunJournal journal;
    ASSERT_TRUE(journal.Prepare(dir.File("runs")));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(journal.Record(SampleChange(i)));
    ASSERT_TRUE(journal.Finish(TRunEnd::Finished));
    const TBytes whole = ReadBytes(journal.Path());

    // Where each record ends, found by the reader of the whole file cut there.
    const std::string cutPath = dir.File("cut.journal");
    std::map<std::size_t, std::size_t> wholeRecordsAt; // length -> whole change records
    std::size_t changesSeen = 0;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        WriteBytes(cutPath, TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        const TJournalReading r = ReadRunJournal(cutPath);
        if (length < 24) {
            EXPECT_FALSE(r.Ok) << length;
            continue;
        }
        ASSERT_TRUE(r.Ok) << length;
        EXPECT_GE(r.Changes.size(), changesSeen) << length;
        if (r.Changes.size() > changesSeen) {
            EXPECT_EQ(r.TornBytes, 0u) << "a record counts only once it is whole, at " << length;
        }
        changesSeen = r.Changes.size();
        EXPECT_EQ(r.State, length < whole.size() ? TJournalState::CutShort : TJournalState::Finished) << length;
        for (std::size_t i = 0; i < r.Changes.size(); ++i)
            ExpectSameChange(r.Changes[i], SampleChange(static_cast<int>(i)));
        wholeRecordsAt[length] = r.Changes.size();
    }
    EXPECT_EQ(changesSeen, 3u);

    // One flipped byte inside the second record.
    auto endOf = [&](std::size_t records) {
        for (const auto& [length, count] : wholeRecordsAt)
            if (count == records)
                return length;
        return std::size_t{0};
    };
    const std::size_t firstEnd = endOf(1);
    const std::size_t secondEnd = endOf(2);
    ASSERT_GT(firstEnd, 0u);
    ASSERT_GT(secondEnd, firstEnd);
    // The length field, the kind, a length in the record, the last checksum byte.
    for (std::size_t at : {firstEnd, firstEnd + 4, firstEnd + 30, secondEnd - 1}) {
        TBytes damaged = whole;
        damaged[at] ^= 0x20;
        WriteBytes(cutPath, damaged);
        const TJournalReading r = ReadRunJournal(cutPath);
        ASSERT_TRUE(r.Ok);
        EXPECT_EQ(r.Changes.size(), 1u) << "flipped at " << at;
        EXPECT_EQ(r.State, TJournalState::CutShort);
        EXPECT_GT(r.TornBytes, 0u);
    }
}

TEST(RunJournal, RefusesFilesThatAreNoJournal)
{
    TTempDir dir;
    TRunJournal journal;
    ASSERT_TRUE(journal.Prepare(dir.Path()));
    ASSERT_TRUE(journal.Record(SampleChange(0)));
    ASSERT_TRUE(journal.Finish(TRunEnd::Finished));
    const TBytes good = ReadBytes(journal.Path());

    TBytes otherVersion = good;
    otherVersion[8] = 3;
    TBytes badHeaderSum = good;
    badHeaderSum[15] ^= 1;
    for (const TBytes& bytes :
         {TBytes{}, Bytes(100, 0), otherVersion, badHeaderSum, RiffWave({FmtChunk(), Chunk("data", Bytes(4, 0))})}) {
        WriteBytes(dir.File("x.journal"), bytes);
        const TJournalReading r = ReadRunJournal(dir.File("x.journal"));
        EXPECT_FALSE(r.Ok);
        EXPECT_FALSE(r.Error.empty());
    }
    EXPECT_FALSE(ReadRunJournal(dir.File("missing.journal")).Ok);
}

// CRC-32 as in zip and PNG, for a journal built by hand.
std::uint32_t Crc32(const TBytes& bytes, std::size_t from)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        c ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

void PutLe(TBytes& b, std::uint64_t v, int size)
{
    for (int i = 0; i < size; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Journals written with fixed-size records and whole paths stay on users'
// disks across an update: the last run they hold can still be undone.
TEST(RunJournal, ReadsJournalsOfFixedRecords)
{
    const TFileChange c = SampleChange(1);
    TBytes j;
    for (const char ch : std::string("BSTPRUN\x1a"))
        j.push_back(static_cast<std::uint8_t>(ch));
    PutLe(j, 1, 4);
    PutLe(j, 1700000000, 8);
    PutLe(j, Crc32(j, 0), 4);
    auto record = [&](const TBytes& body) {
        const std::size_t at = j.size();
        PutLe(j, body.size(), 4);
        j.insert(j.end(), body.begin(), body.end());
        PutLe(j, Crc32(j, at), 4);
    };
    TBytes change{static_cast<std::uint8_t>(c.Kind)};
    for (const std::uint64_t v : {c.Device, c.FileId, c.OldLength, c.NewLength})
        PutLe(change, v, 8);
    PutLe(change, c.OldRiffSize, 4);
    PutLe(change, c.NewRiffSize, 4);
    PutLe(change, c.BodyOffset, 8);
    change.insert(change.end(), c.OldBody.begin(), c.OldBody.end());
    change.insert(change.end(), c.NewBody.begin(), c.NewBody.end());
    PutLe(change, c.Path.size(), 4);
    change.insert(change.end(), c.Path.begin(), c.Path.end());
    record(change);
    record({0x10, 0x02});

    TTempDir dir;
    WriteBytes(dir.File("run.journal"), j);
    const TJournalReading r = ReadRunJournal(dir.File("run.journal"));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.StartTime, 1700000000);
    EXPECT_EQ(r.State, TJournalState::Cancelled);
    EXPECT_EQ(r.TornBytes, 0u);
    ASSERT_EQ(r.Changes.size(), 1u);
    ExpectSameChange(r.Changes[0], c);
}

// A journal that cannot take a change refuses it and every one after it, so
// the writer leaves those files; the changes before stay whole in the file,
// and its end says why the run stopped. Mapped, the disk fills when more room
// is taken; written record by record, it may fail at once or move half a
// record first and stay full.
TEST(RunJournal, WriteFailureRefusesThatChangeAndEveryOneAfter)
{
    struct TCase {
        const char* Name;
        TFault Fault;
        TJournalState End;
    } const cases[] = {
        {"room", {TIoCall::Reserve, 2, ENOSPC}, TJournalState::Halted},
        {"write", {TIoCall::Pwrite, 4, ENOSPC}, TJournalState::Halted},
        {"half a write, then full", {TIoCall::Pwrite, 4, ENOSPC, false, true}, TJournalState::CutShort},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        TFaultIo io;
        if (c.Fault.Call == TIoCall::Pwrite)
            io.Inject({TIoCall::Map, 1, ENODEV});
        io.Inject(c.Fault);
        TRunJournal journal(io, 256);
        ASSERT_TRUE(journal.Prepare(dir.Path()));
        std::size_t taken = 0;
        while (taken < 20 && journal.Record(SampleChange(static_cast<int>(taken))))
            ++taken;
        ASSERT_GE(taken, 1u);
        ASSERT_LT(taken, 20u);
        EXPECT_TRUE(journal.Failed());
        EXPECT_NE(journal.ErrorText().find(SystemText(ENOSPC)), std::string::npos) << journal.ErrorText();
        EXPECT_FALSE(journal.Record(SampleChange(30)));
        EXPECT_FALSE(journal.Finish(TRunEnd::Finished));

        const TJournalReading r = ReadRunJournal(journal.Path());
        ASSERT_TRUE(r.Ok);
        EXPECT_EQ(r.Changes.size(), taken);
        EXPECT_EQ(r.TornBytes, 0u) << "no torn record stays behind";
        EXPECT_EQ(r.State, c.End);
    }
}

// A run that never got its first change into a journal leaves no file: an
// empty or headless journal would hide the run before it.
TEST(RunJournal, JournalThatCannotStartLeavesNothing)
{
    for (const TFault fault : {TFault{TIoCall::CreateNew, 1, ENOSPC}, TFault{TIoCall::Reserve, 1, ENOSPC},
                               TFault{TIoCall::Pwrite, 1, ENOSPC, false, true}}) {
        TTempDir dir;
        const std::string folder = dir.File("runs");
        {
            TRunJournal before;
            ASSERT_TRUE(before.Prepare(folder));
            ASSERT_TRUE(before.Record(SampleChange(7)));
            ASSERT_TRUE(before.Finish(TRunEnd::Finished));
        }
        TFaultIo io;
        // Written record by record where the file system maps no files.
        if (fault.Call == TIoCall::Pwrite)
            io.Inject({TIoCall::Map, 1, ENODEV});
        io.Inject(fault);
        TRunJournal journal(io);
        ASSERT_TRUE(journal.Prepare(folder));
        EXPECT_FALSE(journal.Record(SampleChange(0))) << IoCallName(fault.Call);
        journal.Finish(TRunEnd::Finished);
        EXPECT_EQ(RunJournals(folder).size(), 1u) << IoCallName(fault.Call);
        const TLastRun last = FindLastRun(folder);
        ASSERT_TRUE(last.Path);
        EXPECT_EQ(last.Run.Changes.at(0).Path, SampleChange(7).Path);
    }
}

TEST(RunJournal, RunWithoutChangesLeavesNoJournal)
{
    TTempDir dir;
    TRunJournal journal;
    ASSERT_TRUE(journal.Prepare(dir.File("runs")));
    EXPECT_TRUE(journal.Finish(TRunEnd::Finished));
    EXPECT_FALSE(journal.Started());
    EXPECT_TRUE(RunJournals(dir.File("runs")).empty());
    EXPECT_FALSE(FindLastRun(dir.File("runs")).Path);
}

TEST(RunJournal, KeepsTheLastTenRuns)
{
    TTempDir dir;
    const std::string folder = dir.File("state/beatstamp/runs");
    std::vector<std::string> made;
    for (int i = 0; i < 12; ++i) {
        TRunJournal journal;
        ASSERT_TRUE(journal.Prepare(folder)) << journal.ErrorText();
        journal.Record(SampleChange(i));
        ASSERT_TRUE(journal.Finish(TRunEnd::Finished));
        made.push_back(journal.Path());
    }
    EXPECT_EQ(RunJournals(folder), std::vector<std::string>(made.begin() + 2, made.end()));
    EXPECT_EQ(FindLastRun(folder).Path, made.back());
    EXPECT_EQ(ReadRunJournal(made.back()).Changes.at(0).Path, SampleChange(11).Path);

    // Other files in the folder are not the program's to remove.
    WriteBytes(folder + "/notes.txt", Bytes(3, 'a'));
    TRunJournal journal;
    ASSERT_TRUE(journal.Prepare(folder));
    ASSERT_TRUE(journal.Record(SampleChange(12)));
    EXPECT_TRUE(std::filesystem::exists(folder + "/notes.txt"));
    EXPECT_EQ(RunJournals(folder).size(), 10u);
}

// Fewer runs are kept where ten would take more than the bytes allowed; the
// last run stays whatever its size, and a large one pushes out the runs
// before it once it is finished.
TEST(RunJournal, KeepsRunsWithinTheBytesAllowed)
{
    TTempDir dir;
    const std::string folder = dir.File("runs");
    auto run = [&](int files, std::uint64_t keepBytes) {
        TRunJournal journal;
        EXPECT_TRUE(journal.Prepare(folder, TRunJournal::KeptRuns, keepBytes));
        for (int i = 0; i < files; ++i)
            EXPECT_TRUE(journal.Record(SampleChange(i)));
        EXPECT_TRUE(journal.Finish(TRunEnd::Finished));
        return journal.Path();
    };
    const std::string first = run(1, 1 << 20);
    const std::uint64_t size = std::filesystem::file_size(first);
    std::vector<std::string> made{first};
    for (int i = 0; i < 5; ++i)
        made.push_back(run(1, 3 * size + size / 2));
    EXPECT_EQ(RunJournals(folder), std::vector<std::string>(made.end() - 3, made.end()));

    const std::string large = run(200, 3 * size);
    ASSERT_GT(std::filesystem::file_size(large), 3 * size);
    EXPECT_EQ(RunJournals(folder), std::vector<std::string>{large});
    EXPECT_EQ(FindLastRun(folder).Run.Changes.size(), 200u);
}

#ifndef _WIN32
// Journals name the user's files: the folder and each journal are the
// user's alone, also where the folder was made before with wider modes. On
// Windows the profile's own access list keeps them so.
TEST(RunJournal, FolderAndJournalsAreTheUsersAlone)
{
    for (const bool existed : {false, true}) {
        TTempDir dir;
        const std::string folder = dir.File("runs");
        if (existed) {
            std::filesystem::create_directory(folder);
            ::chmod(folder.c_str(), 0755);
        }
        const mode_t mask = ::umask(022);
        TRunJournal journal;
        ASSERT_TRUE(journal.Prepare(folder));
        ASSERT_TRUE(journal.Record(SampleChange(0)));
        ASSERT_TRUE(journal.Finish(TRunEnd::Finished));
        ::umask(mask);
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << existed;
        ASSERT_EQ(::stat(journal.Path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << existed;
    }
}
#endif

// Only names the program gives are journals, and the newest real run is
// found past anything else: a stray name is ignored, a file of that name that
// is no journal or records nothing is passed over with a line saying so.
TEST(RunJournal, LastRunIsFoundPastStraysAndForeignFiles)
{
    TTempDir dir;
    const std::string folder = dir.File("runs");
    TRunJournal journal;
    ASSERT_TRUE(journal.Prepare(folder));
    ASSERT_TRUE(journal.Record(SampleChange(3)));
    ASSERT_TRUE(journal.Finish(TRunEnd::Finished));
    const std::string real = journal.Path();

    WriteBytes(folder + "/run-999999999999999999.journal", Bytes(10, 1));
    WriteBytes(folder + "/run-99999999x9.journal", Bytes(10, 1));
    WriteBytes(folder + "/run-9999999998.journal", Bytes(100, 0));
    const TBytes whole = ReadBytes(real);
    WriteBytes(folder + "/run-9999999997.journal", TBytes(whole.begin(), whole.begin() + 24));

    const TLastRun last = FindLastRun(folder);
    ASSERT_TRUE(last.Path);
    EXPECT_EQ(*last.Path, real);
    ASSERT_EQ(last.PassedOver.size(), 2u);
    EXPECT_NE(last.PassedOver[0].find("run-9999999998.journal"), std::string::npos) << last.PassedOver[0];
    EXPECT_NE(last.PassedOver[1].find("records no change"), std::string::npos) << last.PassedOver[1];
    EXPECT_EQ(RunJournals(folder).size(), 3u);
}

TEST(RunJournal, PrepareFailsWhenTheFolderCannotBeMade)
{
    TTempDir dir;
    WriteBytes(dir.File("file"), Bytes(1, 0));
    TRunJournal journal;
    EXPECT_FALSE(journal.Prepare(dir.File("file/runs")));
    EXPECT_FALSE(journal.ErrorText().empty());
    EXPECT_FALSE(journal.Record(SampleChange(0)));

    TRunJournal nowhere;
    EXPECT_FALSE(nowhere.Prepare(""));
    EXPECT_FALSE(nowhere.ErrorText().empty());
    EXPECT_FALSE(FindLastRun(dir.File("missing")).Path);
}

#ifndef _WIN32
TEST(RunJournal, FolderFromTheEnvironment)
{
    struct TCase {
        const char* State;
        const char* Home;
        std::string Folder;
    };
    const TCase cases[] = {
        {"/s", "/home/u", "/s/beatstamp/runs"},
        {nullptr, "/home/u", "/home/u/.local/state/beatstamp/runs"},
        {"rel/state", "/home/u", "/home/u/.local/state/beatstamp/runs"},
        {"", "/home/u", "/home/u/.local/state/beatstamp/runs"},
        {nullptr, nullptr, ""},
    };
    const std::string state = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const TCase& c : cases) {
        c.State ? ::setenv("XDG_STATE_HOME", c.State, 1) : ::unsetenv("XDG_STATE_HOME");
        c.Home ? ::setenv("HOME", c.Home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(RunsFolder(), c.Folder) << (c.State ? c.State : "-");
    }
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
}
#endif

// --- Undo -------------------------------------------------------------------

// The change as the writer records it: with the identity of the file at its path.
TFileChange Identified(TFileChange c)
{
    TFileStat st;
    if (!TFileIo::System().Stat(c.Path.c_str(), st)) {
        c.Device = st.Device;
        c.FileId = st.FileId;
    }
    return c;
}

struct TRunFixture {
    TBytes Before;
    TBytes After;
    TFileChange Change;
};

// The file an append leaves, as the writer makes it.
TRunFixture Appended(const TBytes& before, bool padBefore)
{
    TRunFixture f;
    f.Before = before;
    f.After = Concat({before, Bytes(padBefore ? 1 : 0, 0), Chunk("acid", ToBytes(BodyOf(9)))});
    SetLe32(f.After, 4, static_cast<std::uint32_t>(f.After.size() - 8));
    f.Change.Kind = TChangeKind::Append;
    f.Change.OldLength = before.size();
    f.Change.NewLength = f.After.size();
    f.Change.OldRiffSize = Le32At(before, 4);
    f.Change.NewRiffSize = Le32At(f.After, 4);
    f.Change.BodyOffset = f.After.size() - 24;
    f.Change.NewBody = BodyOf(9);
    return f;
}

TRunFixture Updated()
{
    TRunFixture f;
    f.Before = RiffWave(
        {FmtChunk(), Chunk("data", Bytes(10, 3)), Chunk("acid", ToBytes(BodyOf(1))), Chunk("LIST", Bytes(6, 'l'))});
    f.After = f.Before;
    const std::size_t bodyAt = 12 + 24 + 18 + 8;
    const TAcidBodyBytes body = BodyOf(9);
    std::copy(body.begin(), body.end(), f.After.begin() + static_cast<std::ptrdiff_t>(bodyAt));
    f.Change.Kind = TChangeKind::Update;
    f.Change.OldLength = f.Change.NewLength = f.Before.size();
    f.Change.OldRiffSize = f.Change.NewRiffSize = Le32At(f.Before, 4);
    f.Change.BodyOffset = bodyAt;
    f.Change.OldBody = BodyOf(1);
    f.Change.NewBody = BodyOf(9);
    return f;
}

// A chunk a stopped stamp left past the form, then counted by the next one.
TRunFixture Adopted()
{
    TRunFixture f;
    const TBytes form = RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3))});
    f.Before = Concat({form, Chunk("acid", ToBytes(BodyOf(1)))});
    f.After = Concat({form, Chunk("acid", ToBytes(BodyOf(9)))});
    SetLe32(f.After, 4, static_cast<std::uint32_t>(f.After.size() - 8));
    f.Change.Kind = TChangeKind::Adopt;
    f.Change.OldLength = f.Change.NewLength = f.Before.size();
    f.Change.OldRiffSize = Le32At(f.Before, 4);
    f.Change.NewRiffSize = Le32At(f.After, 4);
    f.Change.BodyOffset = f.Before.size() - 24;
    f.Change.OldBody = BodyOf(1);
    f.Change.NewBody = BodyOf(9);
    return f;
}

struct TUndoCase {
    const char* Name;
    TRunFixture Run;
};

std::vector<TUndoCase> UndoCases()
{
    return {
        {"Update", Updated()},
        {"AppendEven", Appended(RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3))}), false)},
        {"AppendAfterPadByte", Appended(RiffWave({FmtChunk(), Chunk("data", Bytes(9, 3))}), false)},
        {"AppendPadByteAdded", Appended(RiffWave({FmtChunk(), Chunk("data", Bytes(9, 3), false)}), true)},
        {"Adopt", Adopted()},
    };
}

class Undo : public ::testing::TestWithParam<TUndoCase> {
protected:
    TTempDir Dir;
    std::string Path = Dir.File("loop.wav");
    TFileChange Change() const
    {
        TFileChange c = GetParam().Run.Change;
        c.Path = Path;
        return Identified(c);
    }
};

TEST_P(Undo, RestoresByteForByteOnceAndThenFindsItDone)
{
    const TRunFixture& run = GetParam().Run;
    WriteBytes(Path, run.After);

    const TUndoOutcome dry = UndoChange(Change(), TFileIo::System(), true);
    EXPECT_EQ(dry.Status, TUndoStatus::WouldRestore) << dry.Text;
    EXPECT_EQ(ReadBytes(Path), run.After);

    const TUndoOutcome first = UndoChange(Change());
    EXPECT_EQ(first.Status, TUndoStatus::Restored) << first.Text;
    EXPECT_EQ(UndoMark(first), "");
    EXPECT_EQ(Hex(ReadBytes(Path)), Hex(run.Before));

    const TUndoOutcome again = UndoChange(Change());
    EXPECT_EQ(again.Status, TUndoStatus::AlreadyRestored) << again.Text;
    EXPECT_TRUE(again.Ok());
    EXPECT_EQ(UndoMark(again), " (not changed: already as before the run)");
    EXPECT_EQ(ReadBytes(Path), run.Before);
}

// Any change another program made after the run means the file is no longer
// ours to put back: it stays exactly as it is.
TEST_P(Undo, LeavesAFileChangedSinceTheRun)
{
    const TRunFixture& run = GetParam().Run;
    std::vector<std::pair<const char*, TBytes>> edits;
    TBytes body = run.After;
    body[Change().BodyOffset + 23] ^= 1;
    edits.push_back({"body", body});
    TBytes size = run.After;
    SetLe32(size, 4, Le32At(size, 4) + 2);
    edits.push_back({"riff size", size});
    edits.push_back({"grown", Concat({run.After, Bytes(2, 0)})});
    edits.push_back({"cut", TBytes(run.After.begin(), run.After.end() - 1)});
    TBytes audio = run.After;
    audio[0] = 'r';
    edits.push_back({"form id", audio});

    for (const auto& [what, bytes] : edits) {
        WriteBytes(Path, bytes);
        const TUndoOutcome out = UndoChange(Change());
        EXPECT_EQ(out.Status, TUndoStatus::Changed) << what << ": " << out.Text;
        EXPECT_EQ(UndoMark(out), " (not changed: changed since the run)") << what;
        EXPECT_EQ(ReadBytes(Path), bytes) << what;
    }
}

TEST_P(Undo, LeavesAFileSavedAnewWithTheSameBytes)
{
    const TRunFixture& run = GetParam().Run;
    WriteBytes(Path, run.After);
    const TFileChange change = Change();
    WriteBytes(Path + ".new", run.After);
    std::filesystem::rename(Path + ".new", Path);
    const TUndoOutcome out = UndoChange(change);
    EXPECT_EQ(out.Status, TUndoStatus::Changed) << out.Text;
    EXPECT_EQ(ReadBytes(Path), run.After);
}

TEST_P(Undo, ReportsAFileDeletedOrReplacedByAFolder)
{
    const TUndoOutcome gone = UndoChange(Change());
    EXPECT_EQ(gone.Status, TUndoStatus::Missing);
    EXPECT_EQ(UndoMark(gone), " (not changed: deleted since the run)");

    ASSERT_TRUE(std::filesystem::create_directory(Path));
    EXPECT_EQ(UndoChange(Change()).Status, TUndoStatus::Changed);
}

TEST_P(Undo, ReadOnlyFileFailsAndStaysAsTheRunLeftIt)
{
    const TRunFixture& run = GetParam().Run;
    WriteBytes(Path, run.After);
    // Read-only for everyone: on Windows, the read-only attribute.
    std::filesystem::permissions(Path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const TUndoOutcome out = UndoChange(Change());
    EXPECT_EQ(out.Status, TUndoStatus::Failed);
    EXPECT_EQ(UndoMark(out), " (failed: cannot restore (read-only))");
    EXPECT_EQ(UndoMark(UndoChange(Change(), TFileIo::System(), true)), UndoMark(out)) << "the dry run foretells it";
    EXPECT_EQ(ReadBytes(Path), run.After);
}

// Every write and cut of an undo failed in turn: the file goes back to how
// the run left it and says so, or, when even that fails, says it may be
// damaged. Never does a failure read as restored.
TEST_P(Undo, FailedWriteLeavesTheFileAsTheRunLeftItOrSaysItMayBeDamaged)
{
    const TRunFixture& run = GetParam().Run;
    for (TIoCall call : {TIoCall::Pwrite, TIoCall::Ftruncate}) {
        for (int nth = 1; nth <= 2; ++nth) {
            WriteBytes(Path, run.After);
            TFaultIo probe;
            ASSERT_EQ(UndoChange(Change(), probe).Status, TUndoStatus::Restored);
            if (probe.Count(call) < nth)
                continue;
            SCOPED_TRACE(std::string(IoCallName(call)) + " #" + std::to_string(nth));

            WriteBytes(Path, run.After);
            TFaultIo once;
            once.Inject({call, nth, EIO, true, false});
            const TUndoOutcome out = UndoChange(Change(), once);
            EXPECT_EQ(out.Status, TUndoStatus::Failed);
            EXPECT_EQ(out.Text, "cannot restore (" + SystemText(EIO) + "), left as the run left it");
            EXPECT_EQ(Hex(ReadBytes(Path)), Hex(run.After));

            // The disk takes half of a write, then nothing: no way back.
            WriteBytes(Path, run.After);
            TFaultIo full;
            full.Inject({call, nth, ENOSPC, false, call == TIoCall::Pwrite});
            const TUndoOutcome stuck = UndoChange(Change(), full);
            EXPECT_EQ(stuck.Status, TUndoStatus::Failed);
            EXPECT_NE(stuck.Text.find(SystemText(ENOSPC)), std::string::npos) << stuck.Text;
            if (stuck.Text.find("left as the run left it") != std::string::npos) {
                EXPECT_EQ(ReadBytes(Path), run.After);
            } else {
                EXPECT_NE(stuck.Text.find("may be damaged"), std::string::npos) << stuck.Text;
            }
        }
    }
}

TEST_P(Undo, ReadErrorIsAFailureAndWritesNothing)
{
    const TRunFixture& run = GetParam().Run;
    WriteBytes(Path, run.After);
    TFaultIo io;
    io.Inject({TIoCall::Pread, 1, EIO, true, false});
    const TUndoOutcome out = UndoChange(Change(), io);
    EXPECT_EQ(out.Status, TUndoStatus::Failed);
    EXPECT_EQ(io.Count(TIoCall::Pwrite), 0);
    EXPECT_EQ(ReadBytes(Path), run.After);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Undo, ::testing::ValuesIn(UndoCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// One file changed twice in one run (listed twice, or two links to it):
// undone last first, it comes back as it was before the first change.
TEST(UndoOrder, FileChangedTwiceComesBackWhenUndoneLastFirst)
{
    TTempDir dir;
    const std::string path = dir.File("twice.wav");
    const TRunFixture first = Appended(RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3))}), false);
    TFileChange second;
    second.Kind = TChangeKind::Update;
    second.Path = path;
    second.OldLength = second.NewLength = first.After.size();
    second.OldRiffSize = second.NewRiffSize = Le32At(first.After, 4);
    second.BodyOffset = first.Change.BodyOffset;
    second.OldBody = first.Change.NewBody;
    second.NewBody = BodyOf(50);
    TBytes after = first.After;
    std::copy(second.NewBody.begin(), second.NewBody.end(), after.end() - 24);
    WriteBytes(path, after);

    TFileChange firstChange = first.Change;
    firstChange.Path = path;
    firstChange = Identified(firstChange);
    second = Identified(second);
    EXPECT_EQ(UndoChange(second).Status, TUndoStatus::Restored);
    EXPECT_EQ(UndoChange(firstChange).Status, TUndoStatus::Restored);
    EXPECT_EQ(ReadBytes(path), first.Before);
}

TEST(UndoOrder, RecordThatDoesNotAddUpIsRefusedWithoutTouchingTheFile)
{
    TTempDir dir;
    TRunFixture run = Appended(RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3))}), false);
    run.Change.Path = dir.File("a.wav");
    run.Change.BodyOffset += 5;
    WriteBytes(run.Change.Path, run.After);
    TFaultIo io;
    const TUndoOutcome out = UndoChange(run.Change, io);
    EXPECT_EQ(out.Status, TUndoStatus::Failed);
    EXPECT_EQ(io.Total(), 0);
    EXPECT_EQ(ReadBytes(run.Change.Path), run.After);
}

} // namespace

namespace {

// A run of three files read back from its journal, undone as one: each file
// in the order last first, counted by what became of it.
TEST(UndoRunAsAWhole, UndoesLastFirstAndCountsEachOutcome)
{
    TTempDir dir;
    std::vector<TRunFixture> runs = {Updated(), Appended(RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3))}), false),
                                     Adopted(), Updated()};
    TRunJournal journal;
    ASSERT_TRUE(journal.Prepare(dir.File("runs")));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].Change.Path = dir.File(std::to_string(i) + ".wav");
        WriteBytes(runs[i].Change.Path, runs[i].After);
        runs[i].Change = Identified(runs[i].Change);
        ASSERT_TRUE(journal.Record(runs[i].Change));
    }
    ASSERT_TRUE(journal.Finish(TRunEnd::Finished));
    // After the run: one file deleted, one edited by another program.
    std::filesystem::remove(runs[1].Change.Path);
    TBytes edited = runs[2].After;
    edited.back() ^= 1;
    WriteBytes(runs[2].Change.Path, edited);

    const TJournalReading run = FindLastRun(dir.File("runs")).Run;
    std::vector<std::string> order;
    const TUndoCounts counts = UndoRun(run, TFileIo::System(), false, [&](const TFileChange& c, const TUndoOutcome&) {
        order.push_back(c.Path.substr(c.Path.size() - 5));
        return true;
    });
    EXPECT_EQ(order, (std::vector<std::string>{"3.wav", "2.wav", "1.wav", "0.wav"}));
    EXPECT_EQ(counts.Restored, 2u);
    EXPECT_EQ(counts.Changed, 1u);
    EXPECT_EQ(counts.Missing, 1u);
    EXPECT_FALSE(counts.AllOk());
    EXPECT_EQ(UndoSummary(counts, false), "2 restored, 1 changed since the run, 1 deleted since the run.");
    EXPECT_EQ(ReadBytes(runs[0].Change.Path), runs[0].Before);
    EXPECT_EQ(ReadBytes(runs[2].Change.Path), edited);
    EXPECT_EQ(ReadBytes(runs[3].Change.Path), runs[3].Before);

    // Stopped after the first file: the rest untouched.
    for (const TRunFixture& r : runs)
        WriteBytes(r.Change.Path, r.After);
    const TUndoCounts stopped =
        UndoRun(run, TFileIo::System(), false, [](const TFileChange&, const TUndoOutcome&) { return false; });
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_EQ(stopped.Restored, 1u);
    EXPECT_EQ(ReadBytes(runs[3].Change.Path), runs[3].Before);
    EXPECT_EQ(ReadBytes(runs[0].Change.Path), runs[0].After);
    EXPECT_EQ(UndoSummary(stopped, false), "1 restored; stopped before the end.");
}

TEST(UndoRunAsAWhole, HeadingAndSummaryWords)
{
    TJournalReading run;
    run.Ok = true;
    run.StartTime = 1800000000;
    run.State = TJournalState::Cancelled;
    run.Changes.resize(1);
    run.Files = 1;
    EXPECT_EQ(UndoHeading(run, false), "Undoing the run of 2027-01-15 08:00 UTC (1 file; the run was cancelled).");
    run.State = TJournalState::CutShort;
    run.Changes.resize(2);
    run.Files = 2;
    EXPECT_EQ(UndoHeading(run, true),
              "Would undo the run of 2027-01-15 08:00 UTC (2 files; the run was cut short: its journal ends after 2 "
              "files).");

    TUndoCounts counts;
    counts.Restored = 5;
    counts.AlreadyRestored = 2;
    counts.Failed = 1;
    EXPECT_EQ(UndoSummary(counts, true), "5 would be restored, 2 already as before the run, 1 failed.");
    EXPECT_EQ(UndoSummary(TUndoCounts{}, false), "0 restored.");
    EXPECT_TRUE(TUndoCounts{}.AllOk());
}

} // namespace
