// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a stamp would do to a list of files, counted from the reader before a
// run: how many it would change and how many of those already carry ACID
// properties that it would replace. The window asks its question from these
// counts; the command line's dry run prints them.

#include "acid/AcidReader.h"

#include <cstddef>
#include <string>

// The file carries an "acid" chunk in its form, the one loop software reads
// (whether or not its body could be read).
bool CarriesAcidProperties(const TAcidReading& reading);

// The reader's plan for the file, with the choice to keep files that already
// carry ACID properties applied as the writer applies it.
TWritePlan PlanWithChoice(const TAcidReading& reading, bool keepExisting);

struct TStampPreview {
    std::size_t Files = 0;        // read
    std::size_t WouldChange = 0;  // a stamp would change
    std::size_t WouldReplace = 0; // of those, carry ACID properties now
    void Add(const TAcidReading& reading, bool keepExisting);
};

// More changes than this, or any property replaced, are asked about first.
inline constexpr std::size_t AskAboveFiles = 1000;
bool StampNeedsQuestion(const TStampPreview& preview);
// "Stamp 12,345 files? 2,310 of them already carry ACID properties, which
// will be replaced."
std::string StampQuestion(const TStampPreview& preview);
// 12345 as "12,345".
std::string GroupedNumber(std::size_t n);
