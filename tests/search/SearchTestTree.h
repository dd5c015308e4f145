// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers that build folder trees for the search tests.

#include <cstddef>
#include <string>
#include <vector>

void MakeFile(const std::string& Path);
void MakeDir(const std::string& Path, unsigned Mode = 0755);
void MakeLink(const std::string& Target, const std::string& Path);
void MakeFifo(const std::string& Path);

// Makes Levels nested folders, each named Name, below Root, working through
// open folders so that the chain may reach past the path length limit; an
// empty file File goes into the folders at the levels in FileAt (1 is the
// first folder below Root).
void MakeChain(const std::string& Root, const std::string& Name, std::size_t Levels,
               const std::vector<std::size_t>& FileAt, const std::string& File);
// Takes such a chain down from the bottom, the files named File with it. A
// recursive removal by path stops at the length limit.
void RemoveChain(const std::string& Root, const std::string& Name, const std::string& File);
