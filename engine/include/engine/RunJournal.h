// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal of a run: before a file is changed, what the change replaces,
// so that the last run can be taken back byte for byte. It is the one piece of
// state the program keeps between runs, and every byte of it goes through
// TFileIo.

#include "acid/ChangeObserver.h"
#include "acid/FileIo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum class TRunEnd : std::uint8_t {
    Finished = 1,
    Cancelled = 2, // stopped by the user, a signal or a closed output
    Halted = 3,    // the journal could not take a change; the run stopped there
};

// What a change record is written against: the change before it.
struct TJournalPrior {
    std::uint64_t Device = 0;
    std::uint64_t FileId = 0;
    TAcidBodyBytes OldBody{};
    TAcidBodyBytes NewBody{};
};

// Writes the journal of one run, ahead of each change: a change's record is
// in the file before the writer touches the file it names, so a run killed
// at any moment leaves every change it made recorded. The file is made with
// the first change; a run that changes nothing leaves none.
//
// The records go into a mapping of the file, so that taking one costs a copy
// rather than a system call; the room for them is taken on the disk ahead,
// a step at a time, so that a full disk answers as an error before a change
// and never as a fault. Where the file system maps no files, each record is
// written with a call of its own.
class TRunJournal final : public TChangeObserver {
public:
    static constexpr std::size_t KeptRuns = 10;
    // The runs kept are the last KeptRuns, fewer where they would take more
    // than KeptBytes together; the last run is kept whatever its size.
    static constexpr std::uint64_t KeptBytes = 64ull << 20;
    static constexpr std::uint64_t DefaultReserveStep = 1 << 20;

    explicit TRunJournal(TFileIo& io = TFileIo::System(), std::uint64_t reserveStep = DefaultReserveStep);
    ~TRunJournal() override;
    TRunJournal(const TRunJournal&) = delete;
    TRunJournal& operator=(const TRunJournal&) = delete;

    // Makes the runs folder (the user's alone) where the journal is to go.
    // False with ErrorText() when it cannot be made: the run then cannot be
    // undone.
    bool Prepare(const std::string& folder, std::size_t keep = KeptRuns, std::uint64_t keepBytes = KeptBytes);
    // Takes a change before it is made: the first one makes the journal and
    // drops the oldest beyond keep. False once the journal cannot be
    // written: the change must then not be made, nor any after it.
    // Callable from several threads.
    bool Record(const TFileChange& change);
    bool BeforeChange(const TFileChange& change) override { return Record(change); }
    // Writes the end mark, gives back the room not used and closes; with
    // sync, puts the journal on the medium first. Nothing when no change
    // came. False when any of it failed.
    bool Finish(TRunEnd end, bool sync = false);

    bool Prepared() const { return !Folder.empty(); }
    bool Started() const { return !JournalPath.empty(); }
    // Safe to ask while other threads record: a run asks it between files.
    bool Failed() const { return FailedFlag.load(std::memory_order_acquire); }
    const std::string& Path() const { return JournalPath; }
    const std::string& ErrorText() const { return Error; }
    std::size_t Recorded() const { return Written; }

private:
    bool Start();
    void DropOldRuns();
    bool MakeRoom(std::size_t count);
    bool Append(const std::uint8_t* data, std::size_t count);
    void Unmap();
    void Fail(const std::string& text);
    void CloseFile();

    TFileIo& Io;
    std::mutex Lock;
    std::string Folder;
    std::size_t Keep = KeptRuns;
    std::uint64_t KeepBytes = KeptBytes;
    TFileHandle File = NoFileHandle;
    std::string JournalPath;
    std::string Error;
    std::atomic<bool> FailedFlag{false};
    std::vector<std::uint8_t> Buffer; // one change's records at a time, its room kept
    std::string Resolved;             // the change's absolute path, its room kept
    std::string LastFolder;           // of the change before, as recorded
    TJournalPrior Before;
    std::uint64_t Offset = 0; // where the next record goes
    std::size_t Written = 0;
    std::uint64_t ReserveStep;
    bool Mapping = true;            // records go through Mapped
    std::uint8_t* Mapped = nullptr; // the file's first Reserved bytes
    std::uint64_t Reserved = 0;
};

enum class TJournalState {
    Finished,  // the run went to its end
    Cancelled, // the run was stopped before its end
    Halted,    // the run stopped when its journal could not be written
    CutShort,  // no end mark: the run was killed, or its end could not be written
};

struct TJournalReading {
    bool Ok = false; // the file could be read and is a journal
    std::string Error;
    std::int64_t StartTime = 0; // seconds since 1970, UTC
    TJournalState State = TJournalState::CutShort;
    std::vector<TFileChange> Changes; // in the order they were made (TJournalDetail::Changes)
    std::size_t Files = 0;            // how many changes it records
    // Bytes after the last whole record: a record torn by a kill or a crash.
    std::uint64_t TornBytes = 0;
};

// What a reading keeps: every change, for an undo, or only how many there
// are, for a window that only tells whether there is a run to undo. Either
// way the journal is read a block at a time, so a run of a million files
// costs no more memory to count than one of ten.
enum class TJournalDetail { Changes, CountOnly };

TJournalReading ReadRunJournal(const std::string& path, TFileIo& io = TFileIo::System(),
                               TJournalDetail detail = TJournalDetail::Changes);
// "the run finished", "the run was cancelled", "the run was cut short ...".
std::string JournalStateText(const TJournalReading& reading);

// Where the journals live: runs in the program's state folder
// (~/.local/state/beatstamp/runs, %LOCALAPPDATA%\Beatstamp\runs). Empty when
// the system names no state folder.
std::string RunsFolder();
// The journals in folder by their strict names, oldest first.
std::vector<std::string> RunJournals(const std::string& folder, TFileIo& io = TFileIo::System());

// The last run that can be taken back: the newest journal that reads as one
// of ours and records a change. Newer files that do not are passed over,
// each with a line saying why.
struct TLastRun {
    std::optional<std::string> Path;
    TJournalReading Run;
    std::vector<std::string> PassedOver;
};
TLastRun FindLastRun(const std::string& folder, TFileIo& io = TFileIo::System(),
                     TJournalDetail detail = TJournalDetail::Changes);
