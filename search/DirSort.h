// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one sort behind every platform's listing order, shared by the search's
// own files only.

#include "search/DirEnum.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Puts Entries in the order of their keys, compared byte by byte, a key that
// is the start of another first; entries whose keys are equal go by their
// names' bytes. AppendKey(I, Out) appends the key of Entries[I] to Out, and
// is called once per entry, in order. A key holds no zero character: a
// platform whose keys are 16-bit units holds no zero unit.
void SortByKeys(std::vector<TDirEntry>& Entries, const std::function<void(std::size_t, std::string&)>& AppendKey);
