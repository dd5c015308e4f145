#pragma once
// The journal of a run: before a file is changed, what the change replaces,
// so that the last run can be taken back byte for byte. It is the one piece of
// state the program keeps between runs.

#include "acid/ChangeObserver.h"
#include "acid/FileIo.h"
#include "acid/RiffFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class TRunEnd : std::uint8_t { Finished = 1, Cancelled = 2 };

// Writes the journal of one run. Changes are kept in memory and written a
// batch at a time, one write each; Finish writes the rest with an end mark and
// syncs. A run that is killed leaves a journal without the end mark, and loses
// at most the batch it had not written yet.
class TRunJournal final : public TChangeObserver {
public:
    static constexpr std::size_t DefaultBatch = 64;
    static constexpr std::size_t KeptRuns = 10;

    explicit TRunJournal(TFileIo& io = TFileIo::System(), std::size_t batch = DefaultBatch);
    ~TRunJournal() override;
    TRunJournal(const TRunJournal&) = delete;
    TRunJournal& operator=(const TRunJournal&) = delete;

    // Creates a new journal in folder (and the folder when missing), then
    // removes the oldest journals so that keep remain. False with ErrorText()
    // when no journal could be made.
    bool Begin(const std::string& folder, std::size_t keep = KeptRuns);
    // Takes a change before it is made. False once the journal cannot be
    // written: the change must then not be made.
    bool Record(const TFileChange& change);
    bool BeforeChange(const TFileChange& change) override { return Record(change); }
    // Writes what is left with the end mark, syncs and closes. False when
    // any of it failed.
    bool Finish(TRunEnd end);

    bool IsOpen() const { return File && File->IsOpen(); }
    bool Failed() const { return !Error.empty(); }
    const std::string& Path() const { return JournalPath; }
    const std::string& ErrorText() const { return Error; }
    std::size_t Recorded() const { return Written + Pending; }
    // Changes that were made but never reached the journal, because a batch
    // write failed after they were taken.
    std::size_t Lost() const { return LostChanges; }

private:
    bool WriteBatch();
    void Fail(const std::string& text);
    void CloseFile();

    TFileIo& Io;
    std::size_t Batch;
    std::unique_ptr<TRiffFile> File; // its plain reads and writes, no chunks
    std::string JournalPath;
    std::string Error;
    std::vector<std::uint8_t> Buffer;
    std::uint64_t Offset = 0; // where the next batch goes
    std::size_t Pending = 0;  // changes in Buffer
    std::size_t Written = 0;
    std::size_t LostChanges = 0;
};

enum class TJournalState {
    Finished,  // the run went to its end
    Cancelled, // the run was stopped by the user
    CutShort,  // no end mark: the run was killed or its journal could not be finished
};

struct TJournalReading {
    bool Ok = false; // the file could be read and is a journal
    std::string Error;
    std::int64_t StartTime = 0; // seconds since 1970, UTC
    TJournalState State = TJournalState::CutShort;
    std::vector<TFileChange> Changes; // in the order they were made
    // Bytes after the last whole record: a record torn by a kill or a crash.
    std::uint64_t TornBytes = 0;
};

TJournalReading ReadRunJournal(const std::string& path);
// "the run finished", "the run was cancelled", "the run was cut short ...".
std::string JournalStateText(const TJournalReading& reading);

// Where the journals live: $XDG_STATE_HOME/beatstamp/runs, by default
// ~/.local/state/beatstamp/runs, or %LOCALAPPDATA%\Beatstamp\runs on
// Windows. Empty when the environment names no such place.
std::string RunsFolder();
std::string RunsFolderFrom(const std::function<const char*(const char*)>& getenv, bool windows);
// The journal of the most recent run in folder, if there is one.
std::optional<std::string> LastRunJournal(const std::string& folder);
// All journals in folder, oldest first.
std::vector<std::string> RunJournals(const std::string& folder);

enum class TUndoStatus {
    Restored,        // the file is byte for byte as before the run
    WouldRestore,    // dry run: the file is as the run left it
    AlreadyRestored, // the file was already as before the run; nothing written
    Changed,         // the file is no longer as the run left it; left alone
    Missing,         // the file is gone
    Failed,          // the file could not be restored; Text says in what state it is
};

struct TUndoOutcome {
    TUndoStatus Status = TUndoStatus::Failed;
    std::string Text;
    bool Ok() const
    {
        return Status == TUndoStatus::Restored || Status == TUndoStatus::WouldRestore ||
               Status == TUndoStatus::AlreadyRestored;
    }
};

// Restores one file, only when it is still exactly as the change left it: the
// same file, the same length, our bytes in place. With dryRun nothing is
// written and the outcome says what would happen. Changes of one run are
// undone last first, so a file changed twice in a run comes back whole.
TUndoOutcome UndoChange(const TFileChange& change, TFileIo& io = TFileIo::System(), bool dryRun = false);
// What a report line adds after the path: nothing for a restored file,
// " (not changed: REASON)" for one left alone, " (failed: REASON)" otherwise.
std::string UndoMark(const TUndoOutcome& outcome);

struct TUndoCounts {
    std::size_t Restored = 0; // or, in a dry run, would be restored
    std::size_t AlreadyRestored = 0;
    std::size_t Changed = 0;
    std::size_t Missing = 0;
    std::size_t Failed = 0;
    bool Stopped = false; // visit asked to stop before the last file
    bool AllOk() const { return Changed == 0 && Missing == 0 && Failed == 0 && !Stopped; }
};

// Undoes the changes of a run, last first. visit is called after each file
// and returns false to stop there.
TUndoCounts UndoRun(const TJournalReading& run, TFileIo& io, bool dryRun,
                    const std::function<bool(const TFileChange&, const TUndoOutcome&)>& visit);
// "Undoing the run of 2026-12-15 11:54 UTC (12 files; the run finished)."
std::string UndoHeading(const TJournalReading& run, bool dryRun);
// "3 restored, 1 changed since the run, 1 failed."; nothing counted is left out.
std::string UndoSummary(const TUndoCounts& counts, bool dryRun);
