// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where Go! and Undo Last Run stand, as any window shows them: a run is
// checked first (the files are read to see what it would replace), may ask
// before it writes, then stamps; an undo goes straight to its files. Events
// come in, the stage and what the window must do next come out.

#include <cstdint>

enum class TRunStage : std::uint8_t {
    Idle,
    Checking, // reading the files to see what a stamp would do
    Asking,   // the question before the stamp waits for its answer
    Stamping,
    Undoing,
};

enum class TRunAnswer : std::uint8_t {
    Stamp,       // as Go! was pressed
    OnlyWithout, // leave the files that carry ACID properties
    Cancel,
};

// What the window does after the check or the question.
enum class TRunStep : std::uint8_t {
    Ask,                  // put the question
    Stamp,                // stamp as Go! was pressed
    StampKeepingExisting, // stamp, leaving files that carry ACID properties
    End,                  // nothing is written; the run is over
};

class TRunMachine {
public:
    TRunStage Stage() const { return Current; }
    // A check, question, run or undo is under way.
    bool Busy() const { return Current != TRunStage::Idle; }
    // There is a last run to take back.
    bool Undoable() const { return LastRunUndoable; }
    // Cancel has something to stop: not the question, which has its own.
    bool Cancellable() const { return Busy() && Current != TRunStage::Asking; }

    // Go! was pressed: false when no run may start now (listComplete: the
    // list of files is whole and not empty).
    bool Go(bool listComplete);
    // The check ended: cancelled, or whether the counts call for the question.
    TRunStep Checked(bool cancelled, bool needsQuestion);
    TRunStep Answered(TRunAnswer answer);
    // Undo Last Run: false when there is none, or something runs, or the
    // list is being searched.
    bool Undo(bool listSearching);
    // The stamp or the undo ended, or the check or the question ended it.
    // Returns the stage it ended in.
    TRunStage Ended();
    // A look at the journals, after a run or at start.
    void SetUndoable(bool undoable) { LastRunUndoable = undoable; }

private:
    TRunStage Current = TRunStage::Idle;
    bool LastRunUndoable = false;
};
