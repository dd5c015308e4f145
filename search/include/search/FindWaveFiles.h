#pragma once
// Collects the full paths of the WAV files in a folder and, on request, in
// every folder below it.

#include <string>
#include <vector>

// Appends to List, which it never clears, the path of each WAV file in Folder:
// the folder with exactly one trailing delimiter, then the name exactly as the
// file system gave it. With Recurse the subfolders follow depth first, each
// complete before the next; hidden and system folders and links to folders
// are left out, and no folder is searched twice. A folder that cannot be read
// adds nothing.
void SearchWaveFiles(const std::string& Folder, bool Recurse, std::vector<std::string>& List);
