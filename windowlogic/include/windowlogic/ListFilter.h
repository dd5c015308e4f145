// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the files that matter in a long list, as any window does it: the
// filter box's rule over the names, the show-only choice over what a row is
// known to hold, the count line under the list, and how a run that takes
// only part of the list names that part. Rules only: the window keeps the
// rows and calls these once per row, so each is cheap.

#include "engine/StampPreview.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The filter box: a file is shown when its name (not its folder) holds the
// typed text anywhere. Letters A to Z match in either case; other characters
// match as typed. An empty text shows every file.
class TNameFilter {
public:
    TNameFilter() = default;
    // text: UTF-8, or the platform's bytes for names.
    explicit TNameFilter(std::string_view text);

    bool Empty() const { return Folded.empty(); }
    bool Matches(std::string_view name) const;
    bool operator==(const TNameFilter&) const = default;

private:
    std::string Folded;
};

// Which files the list shows, beside the filter box.
enum class TShowOnly {
    All,
    WithoutAcid, // files that carry no ACID properties
    LeftByRun,   // files a run with the current settings would leave as they are
};

// The texts of the choice, in its order: "All files", "Without ACID
// properties", "Left by the run".
std::string_view ShowOnlyText(TShowOnly choice);
inline constexpr int ShowOnlyCount = 3;

// What a row is known to hold, as the show-only choice needs it.
struct TRowFacts {
    bool Read = false;      // the file's details have been read
    bool HasAcid = false;   // it carries ACID properties
    bool PlanKnown = false; // what a run would do to it is known (its sound may still be worked out)
    bool LeftByRun = false; // a run with the current settings leaves it as it is
};

// A row is shown under a choice only once its facts say so: a file not read
// yet is held back until they are in, so the list never shows a file that
// turns out not to belong.
bool ShowOnlyAccepts(TShowOnly choice, const TRowFacts& facts);

// The count line under the list: "22,000 files, 9 with ACID properties",
// "120 of 22,000 files shown, 9 with ACID properties", then ", 3 selected"
// when rows are selected. withAcid is none until every file's details are
// in: then only the files are counted.
std::string FileCountText(std::size_t total, std::optional<std::size_t> shown, std::optional<std::size_t> withAcid,
                          std::size_t selected = 0);

// What a run is of when it does not take the whole list.
enum class TRunScope {
    All,      // every listed file
    Selected, // the rows selected in the list
    Shown,    // the rows the filter shows, none selected
};

// "3 selected files", "120 shown files", "1 selected file"; empty for All.
std::string RunScopeText(TRunScope scope, std::size_t files);

// The question before a run of part of the list: "Stamp the 3 selected
// files?", "Stamp 2 of the 3 selected files?", then what the preview says
// about replaced properties. For All, the question of a whole-list run.
std::string ScopedStampQuestion(const TStampPreview& preview, TRunScope scope);
