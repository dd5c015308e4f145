// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which of the window's controls are enabled (or shown), decided in one
// place from the list's and the run's states and the settings: a window on
// any toolkit sets its controls from this and decides nothing of its own.

#include "acid/AcidSettings.h"
#include "acid/FileValues.h"
#include "windowlogic/ListMachine.h"
#include "windowlogic/RunMachine.h"

#include <cstddef>
#include <optional>

struct TControlStates {
    // Acid Properties.
    bool Settings = false; // the box as a whole
    bool LoopRows = false; // beats' and root note's labels, and their From Each File choices
    bool Beats = false;    // the one beat count for every file
    bool RootNote = false; // the one root note for every file
    bool Tempo = false;    // the tempo box and its value
    // From Each File.
    bool FileValues = false;    // the box as a whole
    bool CountTempoRow = false; // "from the name", "from the sound" and "bpm" beside the count tempo
    bool CountTempo = false;    // the tempo the beats are counted at
    bool TempoFromName = false;
    // Go!, the menus and the search line.
    bool Go = false;
    bool UndoLastRun = false;
    bool CancelRun = false;
    bool SearchAgain = false;
    bool StopSearch = false;
    bool CancelSearchShown = false;

    bool operator==(const TControlStates&) const = default;
};

// shownFiles: how many files the list shows while a filter hides some; Go!
// stamps those, so it needs one.
TControlStates ControlStatesFor(const TListMachine& list, const TRunMachine& run, const TAcidSettings& settings,
                                const TValueChoices& choices, std::optional<std::size_t> shownFiles = std::nullopt);
