// SPDX-License-Identifier: GPL-3.0-or-later
// Files in flight: whatever the number of jobs, every file gets the same
// outcome and the report keeps the files' order, failures included.

#include "engine/StampQueue.h"
#include "support/FaultIo.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace {

// Fails calls by the file's name, so that the outcome of each file is the
// same whichever thread stamps it and in whatever order; and holds each call
// up for a moment of random length, so that files finish out of order.
class TByNameFaultIo : public TForwardingIo {
public:
    TIoError Open(const char* path, TOpenMode mode, TFileHandle& handle) override
    {
        Pause();
        // With no separator in the path, find_last_of gives npos, and npos + 1 wraps to 0, so the
        // whole path is taken as the name.
        const std::string name = std::string(path).substr(std::string(path).find_last_of("/\\") + 1);
        // rfind with position 0 can match only at the start, so this is a prefix test:
        // "open-fails-2.wav" is refused here and never reaches the real open.
        if (name.rfind("open-fails", 0) == 0)
            return FaultError(EACCES);
        const TIoError e = Real.Open(path, mode, handle);
        if (!e) {
            // Pause() and NameOf() take this same mutex, which is not recursive, so neither may be
            // called while it is held.
            std::lock_guard<std::mutex> lock(Lock);
            Names[handle] = name;
        }
        return e;
    }
    TIoError Fstat(TFileHandle h, TFileStat& st) override { return Pause(), Real.Fstat(h, st); }
    TIoError Stat(const char* path, TFileStat& st) override { return Pause(), Real.Stat(path, st); }
    TIoError CheckWritable(const char* path, TFileHandle h, const TFileStat& st) override
    {
        return Real.CheckWritable(path, h, st);
    }
    TIoError Read(TFileHandle h, void* buf, std::size_t count, std::uint64_t offset, std::size_t& done) override
    {
        Pause();
        if (NameOf(h).rfind("read-fails", 0) == 0)
            return FaultError(EIO);
        return Real.Read(h, buf, count, offset, done);
    }
    TIoError Write(TFileHandle h, const void* buf, std::size_t count, std::uint64_t offset, std::size_t& done) override
    {
        Pause();
        if (NameOf(h).rfind("write-fails", 0) == 0) {
            // Nothing is passed on to the real file, so the count must say that no byte went in.
            done = 0;
            return FaultError(ENOSPC);
        }
        return Real.Write(h, buf, count, offset, done);
    }
    TIoError Truncate(TFileHandle h, std::uint64_t length) override { return Pause(), Real.Truncate(h, length); }
    TIoError SyncData(TFileHandle h) override { return Real.SyncData(h); }
    TIoError Close(TFileHandle h) override
    {
        Pause();
        // The name is looked up before the entry goes; after the erase, NameOf() would find only
        // an empty name and the failure would never fire.
        const bool fails = NameOf(h).rfind("close-fails", 0) == 0;
        {
            // The entry is erased before the real close. Once closed, the handle's value can be
            // given to a file another thread opens, and a later erase would drop that file's name.
            std::lock_guard<std::mutex> lock(Lock);
            Names.erase(h);
        }
        const TIoError e = Real.Close(h);
        // The handle is really closed even when a failure is reported, so the test leaks none.
        return fails ? FaultError(EIO) : e;
    }
    TIoError TakeLease(TFileHandle h) override { return Real.TakeLease(h); }
    bool LeaseBroken(TFileHandle h) override { return Real.LeaseBroken(h); }

private:
    std::string NameOf(TFileHandle h)
    {
        std::lock_guard<std::mutex> lock(Lock);
        // Returns a copy, as another thread may change the map once the lock is released. An
        // unknown handle gets an empty name, which matches no failing prefix.
        return Names[h];
    }
    void Pause()
    {
        int us;
        {
            // The generator is shared and changes with each draw, hence the lock. It is released
            // before the sleep of 0 to 299 microseconds, or the threads would wait in turn and
            // hardly overlap.
            std::lock_guard<std::mutex> lock(Lock);
            us = static_cast<int>(Random() % 300);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    }

    TFileIo& Real = TFileIo::System();
    std::mutex Lock;
    std::map<TFileHandle, std::string> Names;
    std::minstd_rand Random{14};
};

struct TLine {
    std::string Path;
    TWriteStatus Status;
    TSkipReason Reason;
    std::string Text;
    // Compares all four members, so two runs must agree on the message text as well as on status
    // and reason.
    bool operator==(const TLine&) const = default;
};

struct TRunResult {
    std::vector<TLine> Lines;
    std::vector<std::string> Bytes; // each file's bytes afterwards, in file order
};

// Plain has no acid chunk, so a stamp has to append one; Stamped already carries one to update.
const TBytes Plain = RiffWave({FmtChunk(), Chunk("data", Bytes(10, 0x5A))});
const TBytes Stamped = RiffWave({FmtChunk(), Chunk("data", Bytes(10, 0x5A)), Chunk("acid", Bytes(24, 0x33))});

TRunResult StampAll(unsigned jobs)
{
    TTempDir dir;
    const char* const kinds[] = {"append",      "update",   "open-fails", "read-fails", "write-fails",
                                 "close-fails", "not-wave", "missing",    "fifo"};
    std::vector<std::pair<std::string, bool>> files; // path, regular
    for (int i = 0; i < 60; ++i) {
        // The nine kinds take turns: file 10 is 10 % 9 = 1, "update-10.wav". Over 60 files the
        // first six kinds come up seven times and the last three six times.
        const std::string kind = kinds[i % std::size(kinds)];
        const std::string path = dir.File(kind + "-" + std::to_string(i) + ".wav");
        if (kind == "update")
            WriteBytes(path, Stamped);
        else if (kind == "not-wave")
            WriteBytes(path, Bytes(100, 0x20));
        else if (kind != "missing" && kind != "fifo")
            WriteBytes(path, Plain);
        // Nothing is created on disk for "missing" or "fifo"; a fifo is played by the false flag
        // alone.
        files.emplace_back(path, kind != "fifo");
    }

    TByNameFaultIo io;
    TAcidRiffChunk prototype(io);
    prototype.AcidData.FlagsLow = AcidFlagsLoop;
    prototype.AcidData.BeatsLow = 4;
    TRunResult result;
    {
        // The callback appends without a lock, so it relies on the queue reporting one file at a
        // time.
        TStampQueue queue(prototype, jobs, [&](const std::string& path, const TWriteOutcome& out) {
            // The directory is cut off because each call has its own temporary one, and full paths
            // would never compare equal between runs.
            result.Lines.push_back({path.substr(dir.Path().size()), out.Status, out.Reason, out.Text});
        });
        for (const auto& [path, regular] : files)
            queue.Add(path, regular);
        queue.Finish();
    }
    for (const auto& [path, regular] : files) {
        // Files that were never created give an empty entry, which keeps Bytes in step with the
        // file order.
        const TBytes bytes = regular && path.find("missing") == std::string::npos ? ReadBytes(path) : TBytes{};
        result.Bytes.emplace_back(bytes.begin(), bytes.end());
    }
    return result;
}

TEST(StampQueue, SameOutcomesInTheSameOrderForAnyNumberOfJobs)
{
    const TRunResult one = StampAll(1);
    ASSERT_EQ(one.Lines.size(), 60u);
    // The serial run is right by the writer's own tests; here it is the
    // yardstick, after a look that every kind of outcome took part.
    std::map<TSkipReason, int> reasons;
    std::map<TWriteStatus, int> statuses;
    for (const TLine& line : one.Lines) {
        ++reasons[line.Reason];
        ++statuses[line.Status];
    }
    // A status that never occurred reads as 0 from the map and fails here.
    EXPECT_GT(statuses[TWriteStatus::Appended], 0);
    EXPECT_GT(statuses[TWriteStatus::Updated], 0);
    EXPECT_GT(statuses[TWriteStatus::Failed], 0);
    for (const TSkipReason r :
         {TSkipReason::NoAccess, TSkipReason::ReadFailed, TSkipReason::WriteFailed, TSkipReason::CloseFailed,
          TSkipReason::NotRiffWave, TSkipReason::Missing, TSkipReason::NotRegular})
        EXPECT_GT(reasons[r], 0) << SkipReasonText(r);

    // The range takes in the edges: 0 jobs, and 64, which is more than the 60 files.
    for (const unsigned jobs : {0u, 2u, 3u, 8u, 64u}) {
        const TRunResult many = StampAll(jobs);
        // Stops the test on a mismatch, since the loop below indexes both runs by the same i.
        ASSERT_EQ(many.Lines.size(), one.Lines.size()) << jobs << " jobs";
        for (std::size_t i = 0; i < one.Lines.size(); ++i) {
            EXPECT_EQ(many.Lines[i], one.Lines[i])
                << jobs << " jobs, line " << i << ": " << many.Lines[i].Path << " " << many.Lines[i].Text;
            // The contents are compared too, as a file could be left different under an identical
            // report.
            EXPECT_EQ(many.Bytes[i], one.Bytes[i]) << jobs << " jobs, " << one.Lines[i].Path;
        }
    }
}

} // namespace
