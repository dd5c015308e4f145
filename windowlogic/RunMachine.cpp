// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/RunMachine.h"

// Takes a run from Idle through Checking, and Asking if there is a question, to Stamping, or from
// Idle to Undoing. A cancelled or untimely step answers End but leaves the stage alone; Ended is
// what goes back to Idle.
bool TRunMachine::Go(bool listComplete)
{
    if (!listComplete || Busy())
        return false;
    Current = TRunStage::Checking;
    return true;
}

TRunStep TRunMachine::Checked(bool cancelled, bool needsQuestion)
{
    if (Current != TRunStage::Checking)
        return TRunStep::End;
    if (cancelled)
        return TRunStep::End;
    if (needsQuestion) {
        Current = TRunStage::Asking;
        return TRunStep::Ask;
    }
    Current = TRunStage::Stamping;
    return TRunStep::Stamp;
}

TRunStep TRunMachine::Answered(TRunAnswer answer)
{
    if (Current != TRunStage::Asking || answer == TRunAnswer::Cancel)
        return TRunStep::End;
    Current = TRunStage::Stamping;
    return answer == TRunAnswer::OnlyWithout ? TRunStep::StampKeepingExisting : TRunStep::Stamp;
}

bool TRunMachine::Undo(bool listSearching)
{
    if (Busy() || !LastRunUndoable || listSearching)
        return false;
    Current = TRunStage::Undoing;
    return true;
}

TRunStage TRunMachine::Ended()
{
    // Taken before the reset, so the caller learns which stage has ended.
    const TRunStage stage = Current;
    Current = TRunStage::Idle;
    return stage;
}
