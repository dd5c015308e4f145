// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one run path of every front end: what a stamp would do (the preview
// behind the window's question and the command line's dry run), the stamp
// itself with its journal, cancel and files in flight, and the undo of the
// last run. Events come in file order on the thread that drives the run;
// a front end only turns them into lines or rows.

#include "acid/AcidChunkApi.h"
#include "acid/AcidReader.h"
#include "acid/AcidSettings.h"
#include "acid/FileIo.h"
#include "acid/FileValues.h"
#include "engine/ReadQueue.h"
#include "engine/RunJournal.h"
#include "engine/StampPreview.h"
#include "engine/StampQueue.h"
#include "engine/Undo.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What Go! or `stamp` was asked to do; later changes to the controls do not
// reach a run that has started.
// Files' own values by path, as typed into a window's list.
using TOwnValuesByPath = std::unordered_map<std::string, TOwnValues>;

struct TStampJob {
    TAcidSettings Settings{};
    TValueChoices Choices{};
    bool KeepExisting = false;
    bool Sync = false; // each appended chunk on the medium before the size
    unsigned Jobs = 1; // files in flight
    // Files with values of their own; shared, since a job is copied to every
    // thread that works on it and the values do not change during a run.
    std::shared_ptr<const TOwnValuesByPath> OwnValues = nullptr;
};

// Files in flight by default for a folder: a network file system waits a
// round trip per call, a local one hardly at all.
inline constexpr unsigned NetworkJobs = 8;
unsigned DefaultJobsFor(const std::string& folder);

// The settings and choices the job stamps one file with: its own values
// applied, when it has any.
struct TFileJob {
    TAcidSettings Settings;
    TValueChoices Choices;
};
TFileJob FileJobFor(const TStampJob& job, const std::string& path);
// The body differs from file to file: by the choices, or by files' own values.
bool JobValuesPerFile(const TStampJob& job);

// ---- Preview ----

// What a stamp would do with one file.
struct TFilePreview {
    bool Changes = false;  // a stamp would change it
    bool Replaces = false; // and it carries ACID properties now
    // After the path: " (would append: loop, 8 beats, A)", " (would not
    // change: read-only)", with " (no key in the name)" before it when that
    // applies.
    std::string Mark;
};

// What a stamp with job would do with one file: the reading, the per-file
// values and keep-existing, as the run itself decides them. Safe to call
// from several threads at once.
TFilePreview PreviewFile(const TStampJob& job, const std::string& path, bool regular, TFileIo& io);

// Reads each file as a stamp with the job's settings, per-file values and
// keep-existing would, and counts. The question before a window's run and
// the command line's dry run both come from here, so they count exactly what
// the run then does. With job.Jobs above 1 that many files are read at once
// (a share waits a round trip per call); each file's preview still reaches
// onFile in the order the files were added, on the thread that adds them.
class TStampPreviewer {
public:
    using TOnFile = std::function<void(const std::string& path, const TFilePreview& preview)>;
    TStampPreviewer(const TStampJob& job, TOnFile onFile, TFileIo& io = TFileIo::System());
    // regular false: a FIFO, socket or device, never opened. The file's
    // preview may come later, from a later Add or Finish.
    void Add(const std::string& path, bool regular = true);
    // Waits for the files in flight and reports them.
    void Finish();
    // The files reported so far.
    const TStampPreview& Counts() const { return Totals; }

private:
    struct TWorker {
        using TResult = TFilePreview;
        const TStampJob* Job;
        TFileIo* Io;
        TFilePreview operator()(const std::string& path, bool regular) const
        {
            return PreviewFile(*Job, path, regular, *Io);
        }
    };
    TStampJob Job;
    TOnFile OnFile;
    TStampPreview Totals;
    TInFlightQueue<TWorker> Queue; // last: its workers use Job
};

// ---- Stamp ----

// One visited file, reported in the order files were added.
struct TStampEvent {
    std::size_t Number = 0; // from 1
    const std::string& Path;
    const TWriteOutcome& Outcome;
    // After the path: " (no key in the name)" for a changed loop whose name
    // gave no root note, then the outcome's own mark.
    std::string Mark;
};

struct TStampResult {
    std::size_t Visited = 0;
    std::size_t Changed = 0;
    bool AllChanged = true; // every visited file was changed
    bool Cancelled = false;
    // The journal could not take a change: the run stopped there, and no
    // file was changed without its record.
    bool JournalFailed = false;
    // Every change of the run can be taken back by undo.
    bool Undoable = false;
    // Lines to show after the files: why the run cannot be (fully) undone,
    // what stopped it. Empty when all went well.
    std::vector<std::string> Notes;
};

// One run. Each file is recorded in the run's journal before its first
// write; the journal file is made only when the first file changes, so a run
// that changes nothing leaves none. When the journal cannot take a record,
// that file is left as it was and the run stops.
class TStampEngine {
public:
    using TOnFile = std::function<void(const TStampEvent&)>;

    // runsFolder empty: no journal can be kept, and the run cannot be undone
    // (StartNote says so).
    TStampEngine(const TStampJob& job, const std::string& runsFolder, TOnFile onFile, TFileIo& io = TFileIo::System());
    ~TStampEngine();
    TStampEngine(const TStampEngine&) = delete;
    TStampEngine& operator=(const TStampEngine&) = delete;

    // Said before the first file when the run cannot be undone; else empty.
    const std::string& StartNote() const { return Start; }
    // Stamps a file; its event may come later, from a later Add or Finish,
    // when files are in flight. regular false: never opened.
    void Add(const std::string& path, bool regular = true);
    // No further file may be changed: the journal failed. Callers stop
    // adding; files added anyway are left with "not recorded for undo".
    bool Halted() const;
    // Waits for the files in flight, reports them and closes the journal.
    TStampResult Finish(bool cancelled);

private:
    TStampJob Job;
    TOnFile OnFile;
    std::unique_ptr<TRunJournal> Journal; // where the writers' observer points
    std::unique_ptr<TStampQueue> Queue;
    std::string Start;
    TStampResult Result;
    bool Finished = false;
};

// ---- Undo ----

struct TUndoEvent {
    std::size_t Number = 0; // from 1, last change of the run first
    const TFileChange& Change;
    const TUndoOutcome& Outcome;
    std::string Mark; // UndoMark(Outcome)
};

struct TUndoResult {
    bool Found = false; // there was a run to undo
    TUndoCounts Counts;
    std::string JournalPath;
    bool Ok() const { return Found && Counts.AllOk(); }
};

struct TUndoEvents {
    // A problem on a line of its own: a journal passed over, no run to undo.
    std::function<void(const std::string&)> Note;
    // The report's own lines: the heading, an empty line before and after
    // the files, the summary.
    std::function<void(const std::string&)> Line;
    // Each file; false stops there.
    std::function<bool(const TUndoEvent&)> File;
    // The run found, before its heading: how many files it changed tells a
    // progress bar where the end is. May be empty.
    std::function<void(const TJournalReading& run)> Found;
};

// Takes back the last run in runsFolder.
TUndoResult UndoLastRun(const std::string& runsFolder, bool dryRun, const TUndoEvents& events,
                        TFileIo& io = TFileIo::System());
