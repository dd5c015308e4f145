// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder tree: "Computer" with the drives (label and letter) below it,
// each folder's subfolders listed on a worker when it is first opened. The
// tree never reads the disk on the window's thread.

#include "win32/UiQueue.h"
#include "win32/Workers.h"

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFolderTree {
public:
    TFolderTree(HWND tree, TUiQueue& queue, TWorkers& workers);
    ~TFolderTree();

    // Its workers stop at the next folder and post nothing more.
    void Stop() { Alive->store(false); }
    // Lists the drives on a worker; "Computer" is there at once.
    void ListDrives();
    // Opens the folders down to path and selects it, as each level arrives.
    void Reveal(const std::string& path);
    // The selected node's folder, or empty ("Computer").
    std::string SelectedPath() const;
    // A node's folder, or empty ("Computer", or no node).
    std::string PathOf(HTREEITEM item) const;
    // Lists the node's folders again (all drives for "Computer"). The
    // selection stays where it was when its folder is still there; the
    // tree tells no change of selection meanwhile.
    void Refresh(HTREEITEM item);
    // The selection changed.
    std::function<void()> OnSelect;
    // Reveal found no node for the folder (it lies below a hidden folder, or
    // on no drive of the tree, such as a network path).
    std::function<void(const std::string& path)> OnNotFound;

    // The tree's notifications; true when handled.
    bool Notify(const NMHDR& header, LRESULT& result);

private:
    struct TNode {
        std::string Path;
        HTREEITEM Item = nullptr;
        bool Listed = false;
        bool Listing = false;
    };
    struct TFolder {
        std::string Name;
        bool Drive = false;
        std::wstring Label;   // a drive's label
        HICON Icon = nullptr; // a drive's, until the tree takes it
    };
    // Adds icon to the tree's images and destroys it; otherwise for none.
    int AddIcon(HICON icon, int otherwise);
    std::size_t IndexOf(HTREEITEM item) const; // Nodes.size() for none
    TNode* NodeOf(HTREEITEM item) const;
    HTREEITEM AddNode(HTREEITEM parent, const std::string& path, const std::wstring& text, int icon, int openIcon,
                      bool mayHaveChildren);
    void ListChildren(std::size_t node);
    // Adds the node's folders from the from'th on, a few a turn of the
    // window's work: a folder of a thousand folders costs a second of
    // inserts under wine, too long to hold the window.
    void ShowChildren(std::size_t node, std::shared_ptr<std::vector<TFolder>> folders, std::size_t from = 0);
    // Goes on with Reveal once the node's children are there.
    void RevealFrom(std::size_t node);

    HWND Tree;
    TUiQueue& Queue;
    TWorkers& Workers;
    std::vector<std::unique_ptr<TNode>> Nodes; // [0] is "Computer"
    std::string RevealTarget;
    bool RevealQuietly = false; // the reveal puts back a selection a refresh took away
    bool Quiet = false;         // selections made now are not the user's
    int Refreshes = 0;          // a refresh takes nodes out of the tree
    HIMAGELIST Images = nullptr;
    int FolderIcon = 0;
    int OpenFolderIcon = 0;
    std::shared_ptr<std::atomic<bool>> Alive;
};

// Whether path is folder itself or lies below it, parts compared as Windows
// compares names.
bool PathWithin(const std::string& folder, const std::string& path);
