// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/ListMachine.h"

#include "engine/StampPreview.h"

// Keeps the state of the file list and answers each event with the step its caller has to carry
// out. A selected folder waits until SearchDue starts the search; NamesShown updates the count,
// and SearchEnded or StopRequested settles the state. Between Hold and Release a selection or a
// due search changes nothing but a flag, which Release hands back so that the caller can look
// again.
TListStep TListMachine::Selected(const std::string& path, bool lost)
{
    if (Holding) {
        // The list a run works through stays as it was; look again afterwards.
        ChangeWhileHeld = true;
        return TListStep::Held;
    }
    if (!path.empty()) {
        // Arrowing through the tree settles before anything is searched.
        ListFolder = path;
        Current = TListState::Waiting;
        return TListStep::SearchLater;
    }
    if (lost && !ListFolder.empty()) {
        Current = TListState::Gone;
        FileCount = 0;
        return TListStep::ClearGone;
    }
    // A node without a folder: the list stays as it was, but no run.
    Current = TListState::NoFolder;
    return TListStep::ForgetPrevious;
}

TListStep TListMachine::SearchDue(bool recursive)
{
    if (Holding) {
        ChangeWhileHeld = true;
        return TListStep::Held;
    }
    if (ListFolder.empty())
        return TListStep::Nothing;
    ListRecursive = recursive;
    FileCount = 0;
    Filled = false;
    Current = TListState::Searching;
    return TListStep::Search;
}

bool TListMachine::SubFoldersCallForSearch() const
{
    return Current != TListState::NoFolder && Current != TListState::Gone && !ListFolder.empty();
}

// Unlike SubFoldersCallForSearch, this allows a folder that is gone, as it may have come back.
bool TListMachine::CanSearchAgain() const
{
    return !ListFolder.empty() && Current != TListState::NoFolder;
}

TListStep TListMachine::StopRequested()
{
    if (!Searching())
        return TListStep::Nothing;
    Current = TListState::Stopped;
    return TListStep::StopSearch;
}

void TListMachine::NamesShown(std::size_t files)
{
    FileCount = files;
}

TListStep TListMachine::SearchEnded(bool complete, bool exists)
{
    if (!exists) {
        Current = TListState::Gone;
        FileCount = 0;
        return TListStep::ClearGone;
    }
    // A search already stopped stays Stopped, even if its end arrives late and reports itself
    // complete.
    if (Current == TListState::Searching)
        Current = complete ? TListState::Done : TListState::Stopped;
    // No file, no details to wait for.
    if (Current == TListState::Done && FileCount == 0)
        Filled = true;
    return TListStep::Shown;
}

void TListMachine::Hold()
{
    Holding = true;
    Filled = false;
}

bool TListMachine::Release(bool rereading)
{
    Holding = false;
    // With a rereading still to come, or a list that was never completed, the details do not count
    // as filled.
    if (!rereading && Current == TListState::Done)
        Filled = true;
    // Read before it is cleared, so a held change is reported once.
    const bool replay = ChangeWhileHeld;
    ChangeWhileHeld = false;
    return replay;
}

std::string SearchStateText(TListState state, std::size_t files)
{
    switch (state) {
    case TListState::Waiting:
    case TListState::Searching: return "Searching... " + GroupedNumber(files) + " files";
    case TListState::Stopped: return "Search stopped: " + GroupedNumber(files) + " files";
    case TListState::Gone: return "Folder not found";
    case TListState::NoFolder:
    case TListState::Done: break;
    }
    return {};
}

std::string ListedFilesText(std::size_t files)
{
    return GroupedNumber(files) + (files == 1 ? " file" : " files");
}
