// SPDX-License-Identifier: GPL-3.0-or-later
// The list's and the run's states as the window's events drive them.

#include "windowlogic/ListMachine.h"
#include "windowlogic/RunMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One row of the table: Events runs on a fresh machine, the step it returns is compared with Step,
// and the other members are compared with what the machine then reports.
struct TListCase {
    const char* Label;
    std::function<TListStep(TListMachine&)> Events; // returns the last event's step
    TListStep Step;
    TListState State;
    std::size_t Files;
    bool Complete;
    bool DetailsFilled;
};

// A folder selected, settled and searched to its end with this many names.
TListStep Searched(TListMachine& list, std::size_t files, bool recursive = false)
{
    list.Selected("/music/loops", false);
    list.SearchDue(recursive);
    list.NamesShown(files);
    // Hands on the step of the last event, so a row can return this call directly or drop the step
    // and go on with more events.
    return list.SearchEnded(true, true);
}

TEST(ListMachine, EventsDecideTheStateAndTheWindowsNextStep)
{
    // Complete and DetailsFilled are separate facts: a search that ran to its end with 3 files is
    // complete while its details are still unread. With 0 files both are true at once.
    const TListCase cases[] = {
        {"a selection waits to settle", [](TListMachine& l) { return l.Selected("/music", false); },
         TListStep::SearchLater, TListState::Waiting, 0, false, false},
        {"settled: searched",
         [](TListMachine& l) {
             l.Selected("/music", false);
             return l.SearchDue(true);
         },
         TListStep::Search, TListState::Searching, 0, false, false},
        {"search to its end: complete, details still to come", [](TListMachine& l) { return Searched(l, 3); },
         TListStep::Shown, TListState::Done, 3, true, false},
        {"details read",
         [](TListMachine& l) {
             Searched(l, 3);
             l.DetailsEnded();
             // This Nothing is the lambda's own value, not an answer of the machine. What the row
             // really checks is DetailsFilled turning true.
             return TListStep::Nothing;
         },
         TListStep::Nothing, TListState::Done, 3, true, true},
        {"no files: nothing left to read", [](TListMachine& l) { return Searched(l, 0); }, TListStep::Shown,
         TListState::Done, 0, true, true},
        {"stopped: partial, and its late end keeps it so",
         [](TListMachine& l) {
             l.Selected("/music", false);
             l.SearchDue(false);
             l.NamesShown(4);
             // Checked here because the row's Step column holds just the step of the last event.
             // The end that follows must leave the state at Stopped with its 4 files and not turn
             // it into Done.
             EXPECT_EQ(l.StopRequested(), TListStep::StopSearch);
             return l.SearchEnded(false, true);
         },
         TListStep::Shown, TListState::Stopped, 4, false, false},
        {"stop while waiting to settle",
         [](TListMachine& l) {
             l.Selected("/music", false);
             // The search has not begun yet, but the stop still counts: the step is StopSearch and
             // the state Stopped, with 0 files.
             return l.StopRequested();
         },
         TListStep::StopSearch, TListState::Stopped, 0, false, false},
        {"stop with nothing searching",
         [](TListMachine& l) {
             Searched(l, 2);
             // The search is already over, so the stop changes nothing: the 2 files stay and the
             // list remains complete.
             return l.StopRequested();
         },
         TListStep::Nothing, TListState::Done, 2, true, false},
        {"the folder was no folder when searched",
         [](TListMachine& l) {
             l.Selected("/music", false);
             l.SearchDue(false);
             return l.SearchEnded(false, false);
         },
         TListStep::ClearGone, TListState::Gone, 0, false, false},
        {"the listed folder went away",
         [](TListMachine& l) {
             Searched(l, 2);
             // An empty path with true means that the folder was lost. After a listing this clears
             // the count from 2 to 0; on a fresh machine, further down, the same event gives
             // ForgetPrevious and NoFolder.
             return l.Selected("", true);
         },
         TListStep::ClearGone, TListState::Gone, 0, false, false},
        {"a node without a folder keeps the list but no run",
         [](TListMachine& l) {
             Searched(l, 3);
             // With false the 3 names stay listed, but Complete turns false, and that is what
             // keeps a run from starting over them.
             return l.Selected("", false);
         },
         TListStep::ForgetPrevious, TListState::NoFolder, 3, false, false},
        {"lost before anything was listed", [](TListMachine& l) { return l.Selected("", true); },
         TListStep::ForgetPrevious, TListState::NoFolder, 0, false, false},
        {"nothing to search yet", [](TListMachine& l) { return l.SearchDue(false); }, TListStep::Nothing,
         TListState::NoFolder, 0, false, false},
        {"searched again: the old count goes",
         [](TListMachine& l) {
             Searched(l, 3);
             // The count falls from 3 to 0 as soon as the new search starts, before any new name
             // is shown.
             return l.SearchDue(true);
         },
         TListStep::Search, TListState::Searching, 0, false, false},
    };
    for (const TListCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // A new machine for each row, so no row depends on the one before it.
        TListMachine list;
        // The events run inside this check, so it must stand before the getters, which read the
        // state the events leave.
        EXPECT_EQ(c.Events(list), c.Step);
        EXPECT_EQ(list.State(), c.State);
        EXPECT_EQ(list.Files(), c.Files);
        EXPECT_EQ(list.Complete(), c.Complete);
        EXPECT_EQ(list.DetailsFilled(), c.DetailsFilled);
    }
}

// Takes one machine through four situations in turn: nothing selected, a listed folder, a node
// without a folder, and a folder that was lost. The order matters, since each step starts from the
// state the last one left.
TEST(ListMachine, SearchAgainAndTheSubFolderBoxNeedAListedFolder)
{
    TListMachine list;
    EXPECT_FALSE(list.CanSearchAgain());
    EXPECT_FALSE(list.SubFoldersCallForSearch());
    Searched(list, 1, true);
    EXPECT_TRUE(list.Recursive());
    EXPECT_EQ(list.Folder(), "/music/loops");
    EXPECT_TRUE(list.CanSearchAgain());
    EXPECT_TRUE(list.SubFoldersCallForSearch());
    list.Selected("", false);
    EXPECT_FALSE(list.CanSearchAgain());
    EXPECT_FALSE(list.SubFoldersCallForSearch());
    // A folder that went away can be searched again (it may be back), but
    // the box has nothing to search.
    Searched(list, 1);
    list.Selected("", true);
    EXPECT_TRUE(list.CanSearchAgain());
    EXPECT_FALSE(list.SubFoldersCallForSearch());
}

TEST(ListMachine, ARunHoldsTheListAndTakesUpASelectionAfterwards)
{
    TListMachine list;
    Searched(list, 3);
    // Fills the details first; otherwise DetailsFilled would be false anyway and the check after
    // Hold would show nothing.
    list.DetailsEnded();
    list.Hold();
    // The rows are about to be stale.
    EXPECT_FALSE(list.DetailsFilled());
    // While held, neither a selection nor a due search gets through. The state, the folder and the
    // Recursive flag keep their old values, although "/elsewhere" and a recursive search were
    // asked for.
    EXPECT_EQ(list.Selected("/elsewhere", false), TListStep::Held);
    EXPECT_EQ(list.SearchDue(true), TListStep::Held);
    EXPECT_EQ(list.State(), TListState::Done);
    EXPECT_EQ(list.Folder(), "/music/loops");
    EXPECT_FALSE(list.Recursive());
    // Returns true because a selection came during the hold. The argument true says that the
    // details must be read again, so the rows count as unfilled afterwards.
    EXPECT_TRUE(list.Release(true));
    EXPECT_FALSE(list.DetailsFilled());
    // The same selection, sent again after the release, is now taken up as usual.
    EXPECT_EQ(list.Selected("/elsewhere", false), TListStep::SearchLater);

    // Nothing came during this one; with no details to read again, the rows
    // hold.
    TListMachine quiet;
    // With 0 files the details count as filled without a DetailsEnded, which gives the check after
    // Release something to preserve.
    Searched(quiet, 0);
    quiet.Hold();
    EXPECT_FALSE(quiet.Release(false));
    EXPECT_TRUE(quiet.DetailsFilled());
}

// Counts are grouped in thousands, so 12345 reads "12,345". Done and NoFolder give an empty line
// even with 3 files.
TEST(ListMachine, SearchLineSaysHowFarTheSearchIs)
{
    const struct {
        TListState State;
        std::size_t Files;
        const char* Text;
    } cases[] = {
        {TListState::Waiting, 0, "Searching... 0 files"},
        {TListState::Searching, 12345, "Searching... 12,345 files"},
        {TListState::Stopped, 4, "Search stopped: 4 files"},
        {TListState::Stopped, 1234567, "Search stopped: 1,234,567 files"},
        {TListState::Gone, 0, "Folder not found"},
        {TListState::Done, 3, ""},
        {TListState::NoFolder, 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchStateText(c.State, c.Files), c.Text) << c.Text;
    // The count under a complete list.
    EXPECT_EQ(ListedFilesText(1), "1 file");
    EXPECT_EQ(ListedFilesText(22000), "22,000 files");
}

// Events adds the steps it wants compared to the vector, so a row checks their whole sequence and
// not just the last one.
struct TRunCase {
    const char* Label;
    std::function<void(TRunMachine&, std::vector<TRunStep>&)> Events;
    std::vector<TRunStep> Steps;
    TRunStage Stage;
};

TEST(RunMachine, GoChecksAsksAndStampsAsAnswered)
{
    // Stage is the stage after the last event. An End step does not move it: after a cancelled
    // question the run is still in Asking, and after a cancelled check still in Checking.
    const TRunCase cases[] = {
        {"nothing to ask: stamps",
         [](TRunMachine& r, auto& s) {
             r.Go(true);
             s.push_back(r.Checked(false, false));
         },
         {TRunStep::Stamp},
         TRunStage::Stamping},
        {"asked, stamp",
         [](TRunMachine& r, auto& s) {
             r.Go(true);
             s.push_back(r.Checked(false, true));
             s.push_back(r.Answered(TRunAnswer::Stamp));
         },
         {TRunStep::Ask, TRunStep::Stamp},
         TRunStage::Stamping},
        {"asked, only files without",
         [](TRunMachine& r, auto& s) {
             r.Go(true);
             s.push_back(r.Checked(false, true));
             // This answer leads to the same stage as a plain Stamp; just the step,
             // StampKeepingExisting, tells the two apart.
             s.push_back(r.Answered(TRunAnswer::OnlyWithout));
         },
         {TRunStep::Ask, TRunStep::StampKeepingExisting},
         TRunStage::Stamping},
        {"asked, cancel",
         [](TRunMachine& r, auto& s) {
             r.Go(true);
             s.push_back(r.Checked(false, true));
             s.push_back(r.Answered(TRunAnswer::Cancel));
         },
         {TRunStep::Ask, TRunStep::End},
         TRunStage::Asking},
        {"check cancelled",
         [](TRunMachine& r, auto& s) {
             r.Go(true);
             // Cancelled wins over a pending question: with both flags true the step is End and
             // not Ask.
             s.push_back(r.Checked(true, true));
         },
         {TRunStep::End},
         TRunStage::Checking},
        {"an answer with no question",
         [](TRunMachine& r, auto& s) {
             r.Go(true);
             // No question is open while checking, so even the answer Stamp must not start the
             // stamping.
             s.push_back(r.Answered(TRunAnswer::Stamp));
         },
         {TRunStep::End},
         TRunStage::Checking},
    };
    for (const TRunCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TRunMachine run;
        std::vector<TRunStep> steps;
        c.Events(run, steps);
        EXPECT_EQ(steps, c.Steps);
        EXPECT_EQ(run.Stage(), c.Stage);
        // Also true after an End step: the run counts as busy until Ended is called. For "asked,
        // cancel" Ended gives Asking once, then Idle.
        EXPECT_TRUE(run.Busy());
        // The stage that ended is told once; then the window is idle.
        EXPECT_EQ(run.Ended(), c.Stage);
        EXPECT_FALSE(run.Busy());
        EXPECT_EQ(run.Ended(), TRunStage::Idle);
    }
}

// Follows one machine through a stamp run and an undo, with refused calls in between that must
// leave the current job alone.
TEST(RunMachine, OneJobAtATimeAndOnlyOverACompleteList)
{
    TRunMachine run;
    EXPECT_FALSE(run.Go(false));
    EXPECT_EQ(run.Stage(), TRunStage::Idle);
    ASSERT_TRUE(run.Go(true));
    // The list is still complete, so it is the check in progress that makes this second Go fail.
    EXPECT_FALSE(run.Go(true));
    EXPECT_TRUE(run.Cancellable());
    run.Checked(false, true);
    // The question has its own Cancel.
    EXPECT_FALSE(run.Cancellable());
    run.Answered(TRunAnswer::Stamp);
    // Set before the call below, so the refusal of Undo can come just from the running job.
    run.SetUndoable(true);
    EXPECT_FALSE(run.Undo(false));
    EXPECT_EQ(run.Stage(), TRunStage::Stamping);
    // Gives the machine back to idle; without it the undo further down would be refused as well.
    run.Ended();

    EXPECT_FALSE(run.Undo(true)); // the list is being searched
    ASSERT_TRUE(run.Undo(false));
    EXPECT_EQ(run.Stage(), TRunStage::Undoing);
    EXPECT_TRUE(run.Cancellable());
    EXPECT_FALSE(run.Go(true));
    EXPECT_EQ(run.Ended(), TRunStage::Undoing);

    // The machine is idle again and no search is on, so the missing undo is the one reason left
    // for the refusal.
    run.SetUndoable(false);
    EXPECT_FALSE(run.Undo(false));
}

} // namespace
