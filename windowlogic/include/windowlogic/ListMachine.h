// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the wave list stands with the selected folder, as any window shows
// it: the tree's selection, the search and the details read come in as
// events; the state, and what the window must do next, come out. The window
// keeps the names and the views; this keeps the decisions, so that a window
// on another toolkit makes the same ones.

#include <cstddef>
#include <string>

enum class TListState {
    NoFolder,  // nothing searched, or the selection has no folder
    Waiting,   // a folder was selected; its search starts when the selection settles
    Searching, // names are coming in
    Stopped,   // the user stopped the search; the list is partial
    Done,      // the search ran to its end; details may still be filling in
    Gone,      // the selected folder no longer exists
};

// What the window does after an event.
enum class TListStep {
    Nothing,        // the event changed nothing the window shows
    Held,           // a run holds the list; the event is taken up after it
    Shown,          // the state changed: show it
    SearchLater,    // forget the running search; search the folder once the selection settles
    Search,         // forget the list and search the folder now
    StopSearch,     // stop the search, show what it found so far
    ClearGone,      // the folder is gone: stop the search, empty the list
    ForgetPrevious, // the selection has no folder: forget the search, keep the list
};

class TListMachine {
public:
    TListState State() const { return Current; }
    // The folder the list is of, or is to be of once its search starts.
    const std::string& Folder() const { return ListFolder; }
    bool Recursive() const { return ListRecursive; }
    std::size_t Files() const { return FileCount; }
    bool Searching() const { return Current == TListState::Waiting || Current == TListState::Searching; }
    // The list is complete: a run may work through it.
    bool Complete() const { return Current == TListState::Done; }
    // Every listed file's details have been read.
    bool DetailsFilled() const { return Current == TListState::Done && Filled; }
    bool Held() const { return Holding; }

    // The tree's selection changed. path is empty for a node without a
    // folder; lost says the selected folder itself went away.
    TListStep Selected(const std::string& path, bool lost);
    // The selection settled, the sub-folder box changed, or Search Again:
    // the folder is searched (again) with or without its sub-folders.
    TListStep SearchDue(bool recursive);
    // Whether the sub-folder box, just changed, calls for a new search.
    bool SubFoldersCallForSearch() const;
    // Whether Search Again has a folder to search.
    bool CanSearchAgain() const;
    TListStep StopRequested();
    // files: how many names the list shows now.
    void NamesShown(std::size_t files);
    TListStep SearchEnded(bool complete, bool exists);
    void DetailsEnded() { Filled = true; }

    // A run or an undo works through the list: the list stays as it is, and
    // selections wait until it ends. The details it shows are about to be
    // stale.
    void Hold();
    // The run ended; true when a selection came meanwhile and must be taken
    // up now. rereading: the details are being read again.
    bool Release(bool rereading);

private:
    TListState Current = TListState::NoFolder;
    std::string ListFolder;
    bool ListRecursive = false;
    std::size_t FileCount = 0;
    bool Filled = false;
    bool Holding = false;
    bool ChangeWhileHeld = false;
};

// The line under the tree: "Searching... 12,345 files", "Search stopped: 4
// files", "Folder not found", or nothing.
std::string SearchStateText(TListState state, std::size_t files);
// How many files a complete list holds: "22,000 files", "1 file".
std::string ListedFilesText(std::size_t files);
