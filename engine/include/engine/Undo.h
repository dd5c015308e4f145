// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Taking a run back: each file is restored only when it is exactly as the
// run, or an undo of it cut short, left it.

#include "acid/ChangeObserver.h"
#include "acid/FileIo.h"
#include "engine/RunJournal.h"

#include <cstddef>
#include <functional>
#include <string>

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

// Restores one file, only when it is still as the change left it (the same
// file, the same length, our bytes in place), or in the one state between
// the two that a stamp or an undo of this change stopped midway leaves. With
// dryRun nothing is written and the outcome says what would happen. Changes
// of one run are undone last first, so a file changed twice comes back whole.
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
