// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/ControlStates.h"

TControlStates ControlStatesFor(const TListMachine& list, const TRunMachine& run, const TAcidSettings& settings,
                                const TValueChoices& choices, std::optional<std::size_t> shownFiles)
{
    TControlStates on;
    const bool loop = settings.AcidMode == AcidModeLoop;
    const bool diskBased = settings.AcidMode == AcidModeDiskBased;
    const bool beatsFromLength = loop && choices.BeatsFromLength;
    on.LoopRows = loop;
    on.Beats = loop && !beatsFromLength;
    on.RootNote = loop && !choices.RootNoteFromName && !choices.RootNoteFromSound;
    on.CountTempoRow = beatsFromLength;
    on.CountTempo = beatsFromLength && !choices.CountTempoFromName && !choices.CountTempoFromSound;
    // A tempo from the name is always written, whatever the check box says.
    on.TempoFromName = diskBased;
    on.Tempo = diskBased && !choices.TempoFromName;

    const bool busy = run.Busy();
    // The settings of a run are taken when Go! is pressed; while it lasts
    // they would only seem to change it.
    on.Settings = !busy;
    on.FileValues = !busy;
    // A run works through a complete list only.
    on.Go = list.Complete() && list.Files() > 0 && shownFiles.value_or(1) > 0 && !busy;
    on.UndoLastRun = run.Undoable() && !busy && !list.Searching();
    // Never together with Stop Search, so Esc always means one of them.
    on.CancelRun = run.Cancellable();
    on.SearchAgain = list.CanSearchAgain() && !busy;
    on.StopSearch = list.Searching() && !busy;
    on.CancelSearchShown = list.Searching();
    return on;
}
