// SPDX-License-Identifier: GPL-3.0-or-later
// Which controls each state of the list and the run enables: the one rule
// every window sets its controls from.

#include "windowlogic/ControlStates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives a fresh list machine to the wanted state with the same events a window would send, in
// their working order: selected, settled, names shown, ended. The file count is passed on just for
// Searching, Stopped and Done; for the other states it is ignored, so the tables give 0 there.
TListMachine ListIn(TListState state, std::size_t files)
{
    TListMachine list;
    switch (state) {
    // A machine that has had no event is already in NoFolder, so nothing is sent.
    case TListState::NoFolder: break;
    case TListState::Waiting: list.Selected("/music", false); break;
    case TListState::Searching:
        list.Selected("/music", false);
        list.SearchDue(false);
        list.NamesShown(files);
        break;
    case TListState::Stopped:
        list.Selected("/music", false);
        list.SearchDue(false);
        list.NamesShown(files);
        // The stop comes after the names, so the list stays partial: with 5 names shown, the
        // machine is Stopped with those 5.
        list.StopRequested();
        break;
    case TListState::Done:
        list.Selected("/music", false);
        list.SearchDue(false);
        list.NamesShown(files);
        // The two flags pick how the search ends: true, true gives Done, while false, false in the
        // next case gives Gone.
        list.SearchEnded(true, true);
        break;
    case TListState::Gone:
        list.Selected("/music", false);
        list.SearchDue(false);
        list.SearchEnded(false, false);
        break;
    }
    return list;
}

// Drives a fresh run machine to the wanted stage. Each stage is reached through the ones before
// it, so Asking and Stamping both start with Go.
TRunMachine RunIn(TRunStage stage, bool undoable)
{
    TRunMachine run;
    // This must come before the switch: Undo is refused while nothing can be undone, so a row for
    // Undoing needs undoable to be true.
    run.SetUndoable(undoable);
    switch (stage) {
    case TRunStage::Idle: break;
    case TRunStage::Checking: run.Go(true); break;
    case TRunStage::Asking:
        run.Go(true);
        // The second argument decides the way on: true leads to the question (Asking), false goes
        // straight to Stamping.
        run.Checked(false, true);
        break;
    case TRunStage::Stamping:
        run.Go(true);
        run.Checked(false, false);
        break;
    // The false tells the machine that the list is not being searched; with true the undo would be
    // refused.
    case TRunStage::Undoing: run.Undo(false); break;
    }
    return run;
}

// Changes the mode alone and leaves the other settings at their defaults.
TAcidSettings Mode(int mode)
{
    TAcidSettings settings;
    settings.AcidMode = mode;
    return settings;
}

// The four flags are plain bools taken by position, so swapping two at a call still compiles. The
// order is beats, count tempo, root note, tempo.
TValueChoices Choices(bool beatsFromLength, bool countTempoFromName, bool noteFromName, bool tempoFromName)
{
    TValueChoices choices;
    choices.BeatsFromLength = beatsFromLength;
    choices.CountTempoFromName = countTempoFromName;
    choices.RootNoteFromName = noteFromName;
    choices.TempoFromName = tempoFromName;
    return choices;
}

// The same with the sound as the source of the count tempo and the note.
TValueChoices FromTheSound(bool beatsFromLength)
{
    // The flags for the name stay off, so the sound set below is the one source for both values.
    TValueChoices choices = Choices(beatsFromLength, false, false, false);
    choices.CountTempoFromSound = true;
    choices.RootNoteFromSound = true;
    return choices;
}

// The settings' rows follow the mode and the values taken from each file.
TEST(ControlStates, SettingsRowsFollowTheModeAndTheFileValues)
{
    // The expected flags stand in the order of the checks in the loop. For "beats from length at a
    // given tempo" the Beats box is off because the length gives the count, while CountTempoRow
    // and CountTempo are both on, since neither name nor sound supplies that tempo.
    struct TCase {
        const char* Label;
        int Mode;
        TValueChoices Choices;
        bool LoopRows, Beats, RootNote, CountTempoRow, CountTempo, TempoFromName, Tempo;
    };
    // Choices that do not belong to the mode must have no effect: the one shot row turns on three
    // of them and still expects seven times false, and a disk-based row sets beats from length
    // without getting the loop rows.
    const TCase cases[] = {
        {"one shot: none", AcidModeOneShot, Choices(true, false, true, true), false, false, false, false, false, false,
         false},
        {"loop, one count and note", AcidModeLoop, Choices(false, true, false, false), true, true, true, false, false,
         false, false},
        {"loop, beats from length at the name's tempo", AcidModeLoop, Choices(true, true, false, false), true, false,
         true, true, false, false, false},
        {"loop, beats from length at a given tempo", AcidModeLoop, Choices(true, false, false, false), true, false,
         true, true, true, false, false},
        {"loop, note from the name", AcidModeLoop, Choices(false, false, true, false), true, true, false, false, false,
         false, false},
        {"loop, beats at the sound's tempo, note from the sound", AcidModeLoop, FromTheSound(true), true, false, false,
         true, false, false, false},
        {"loop, one count, note from the sound", AcidModeLoop, FromTheSound(false), true, true, false, false, false,
         false, false},
        {"disk-based, one tempo", AcidModeDiskBased, Choices(true, false, true, false), false, false, false, false,
         false, true, true},
        {"disk-based, tempo from the name", AcidModeDiskBased, Choices(false, false, false, true), false, false, false,
         false, false, true, false},
    };
    // A finished list with files and an idle run switch nothing off, so the differences between
    // rows come from mode and choices alone.
    const TListMachine list = ListIn(TListState::Done, 3);
    const TRunMachine run;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const TControlStates on = ControlStatesFor(list, run, Mode(c.Mode), c.Choices);
        EXPECT_EQ(on.LoopRows, c.LoopRows);
        EXPECT_EQ(on.Beats, c.Beats);
        EXPECT_EQ(on.RootNote, c.RootNote);
        EXPECT_EQ(on.CountTempoRow, c.CountTempoRow);
        EXPECT_EQ(on.CountTempo, c.CountTempo);
        EXPECT_EQ(on.TempoFromName, c.TempoFromName);
        EXPECT_EQ(on.Tempo, c.Tempo);
        // Settings and FileValues are expected on in every mode; the next test shows them going
        // off during a run.
        EXPECT_TRUE(on.Settings);
        EXPECT_TRUE(on.FileValues);
    }
}

// Here the mode and the choices stay fixed while the list's state, the run's stage and the undo
// flag change.
TEST(ControlStates, GoMenusAndSearchFollowTheListAndTheRun)
{
    struct TCase {
        const char* Label;
        TListState List;
        std::size_t Files;
        TRunStage Run;
        bool Undoable;
        // Boxes is compared with both Settings and FileValues, which are expected to go on and off
        // together.
        bool Go, Boxes, UndoLastRun, CancelRun, SearchAgain, StopSearch, CancelSearchShown;
    };
    // Go needs a complete list with files: "stopped" with 5 files and "done" with 0 both expect it
    // off. Undo is held back while a search is pending or running, even when undoable is true.
    // During a run just CancelRun stays on, and while asking not even that.
    const TCase cases[] = {
        {"nothing selected", TListState::NoFolder, 0, TRunStage::Idle, false, false, true, false, false, false, false,
         false},
        {"waiting to search", TListState::Waiting, 0, TRunStage::Idle, true, false, true, false, false, true, true,
         true},
        {"searching", TListState::Searching, 5, TRunStage::Idle, true, false, true, false, false, true, true, true},
        {"stopped: a partial list", TListState::Stopped, 5, TRunStage::Idle, true, false, true, true, false, true,
         false, false},
        {"done", TListState::Done, 5, TRunStage::Idle, true, true, true, true, false, true, false, false},
        {"done, no files", TListState::Done, 0, TRunStage::Idle, false, false, true, false, false, true, false, false},
        {"folder gone", TListState::Gone, 0, TRunStage::Idle, true, false, true, true, false, true, false, false},
        {"checking", TListState::Done, 5, TRunStage::Checking, true, false, false, false, true, false, false, false},
        {"asking", TListState::Done, 5, TRunStage::Asking, true, false, false, false, false, false, false, false},
        {"stamping", TListState::Done, 5, TRunStage::Stamping, true, false, false, false, true, false, false, false},
        {"undoing", TListState::Done, 5, TRunStage::Undoing, true, false, false, false, true, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const TRunMachine run = RunIn(c.Run, c.Undoable);
        // If RunIn missed the stage, the flags would be compared with the wrong row's
        // expectations. An ASSERT leaves the whole test, so the later rows are not checked either.
        ASSERT_EQ(run.Stage(), c.Run);
        const TControlStates on =
            ControlStatesFor(ListIn(c.List, c.Files), run, Mode(AcidModeLoop), Choices(false, true, false, false));
        EXPECT_EQ(on.Go, c.Go);
        EXPECT_EQ(on.Settings, c.Boxes);
        EXPECT_EQ(on.FileValues, c.Boxes);
        EXPECT_EQ(on.UndoLastRun, c.UndoLastRun);
        EXPECT_EQ(on.CancelRun, c.CancelRun);
        EXPECT_EQ(on.SearchAgain, c.SearchAgain);
        EXPECT_EQ(on.StopSearch, c.StopSearch);
        // Expected to go with StopSearch in each row: on while waiting and searching, off
        // otherwise.
        EXPECT_EQ(on.CancelSearchShown, c.CancelSearchShown);
        // Esc is the shortcut of both: at most one may be on.
        EXPECT_FALSE(on.CancelRun && on.StopSearch);
    }
}

} // namespace
