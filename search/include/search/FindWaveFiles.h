// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Collects the full paths of the WAV files in a folder and, on request, in
// every folder below it.
//
// Which paths come, and in what order: the folder with exactly one trailing
// delimiter, then the name exactly as the file system gave it. A folder's own
// files come first in name order, then with Recurse its subfolders depth
// first, each complete before the next; hidden and system folders and links
// to folders are left out, and no folder is searched twice.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct TSearchControl {
    // Receives the found paths in search order, in batches of up to BatchSize
    // (the last batch may be shorter); the callee may move from the vector.
    // Return false to stop the search.
    std::function<bool(std::vector<std::string>& batch)> OnBatch;
    std::size_t BatchSize = 256; // 0 counts as 1
    // A folder that could not be listed (REASON as text, e.g. "permission denied"
    // or "file name too long"); the search goes on with the next one. A
    // subfolder that is gone, or is no folder any more, when its turn comes is
    // not reported: nothing in it was skipped.
    std::function<void(const std::string& folder, const std::string& reason)> OnFolderError;
    // How many entries of a folder are looked at at once where the listing
    // does not tell what the search needs of them (whether a name is a file
    // or a folder, whether a folder is a kernel file system's root): on a
    // network share each look is a round trip. With 1 each is looked at as
    // the search comes to it.
    unsigned Looks = 1;
    // Checked between folders and between batches; when it reads true the
    // search stops, and no batch is delivered after that.
    const std::atomic<bool>* Cancel = nullptr;
};

// True when the search ran to its end, false when it was stopped or cancelled.
bool SearchWaveFiles(const std::string& Folder, bool Recurse, const TSearchControl& Control);

// Appends to List, which it never clears, every path the search finds. A
// folder that cannot be read adds nothing.
void SearchWaveFiles(const std::string& Folder, bool Recurse, std::vector<std::string>& List);
