// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/ListFilter.h"

#include <algorithm>
#include <array>

namespace {

// Changes only A to Z, whatever the locale. The bytes of other UTF-8 characters pass unchanged, so
// an accented capital does not match its small letter.
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// The typed text is folded once here, so that Matches has only the name left to fold.
TNameFilter::TNameFilter(std::string_view text)
{
    Folded.reserve(text.size());
    for (const char c : text)
        Folded += FoldAscii(c);
}

// Finds the text anywhere in the name: "LOOP", folded to "loop", matches "MyLoop.wav". An empty
// text matches each name.
bool TNameFilter::Matches(std::string_view name) const
{
    if (Folded.empty())
        return true;
    // Folding as it compares costs no copy of the name: this runs once per
    // listed file at every key typed.
    return std::search(name.begin(), name.end(), Folded.begin(), Folded.end(),
                       [](char a, char b) { return FoldAscii(a) == b; }) != name.end();
}

std::string_view ShowOnlyText(TShowOnly choice)
{
    // In the order of the values of TShowOnly, which serve as the index; a value past the end gets
    // an empty text.
    static constexpr std::array<std::string_view, ShowOnlyCount> Texts = {"All files", "Without ACID properties",
                                                                          "Left by the run"};
    const auto at = static_cast<std::size_t>(choice);
    return at < Texts.size() ? Texts[at] : std::string_view();
}

// A row not yet read passes only under All, since its facts say nothing yet.
bool ShowOnlyAccepts(TShowOnly choice, const TRowFacts& facts)
{
    switch (choice) {
    case TShowOnly::All: return true;
    case TShowOnly::WithoutAcid: return facts.Read && !facts.HasAcid;
    case TShowOnly::LeftByRun: return facts.Read && facts.PlanKnown && facts.LeftByRun;
    }
    return true;
}

namespace {

std::string Files(std::size_t n)
{
    return GroupedNumber(n) + (n == 1 ? " file" : " files");
}

} // namespace

// With 120 files, 35 shown, 12 with properties and 2 selected: "35 of 120 files shown, 12 with
// ACID properties, 2 selected". The noun follows the total, not the number shown.
std::string FileCountText(std::size_t total, std::optional<std::size_t> shown, std::optional<std::size_t> withAcid,
                          std::size_t selected)
{
    std::string text = shown ? GroupedNumber(*shown) + " of " + Files(total) + " shown" : Files(total);
    if (withAcid)
        text += ", " + GroupedNumber(*withAcid) + " with ACID properties";
    if (selected > 0)
        text += ", " + GroupedNumber(selected) + " selected";
    return text;
}

// Empty for the whole list, which needs no narrowing word.
std::string RunScopeText(TRunScope scope, std::size_t files)
{
    const char* what = scope == TRunScope::Selected ? " selected" : scope == TRunScope::Shown ? " shown" : nullptr;
    if (!what)
        return {};
    return GroupedNumber(files) + what + (files == 1 ? " file" : " files");
}

// For 5 selected files of which 3 would change: "Stamp 3 of the 5 selected files?", then the rest.
std::string ScopedStampQuestion(const TStampPreview& preview, TRunScope scope)
{
    const std::string whole = StampQuestion(preview);
    if (scope == TRunScope::All)
        return whole;
    // What the whole-list question says after its first sentence (about
    // replaced properties) holds for a part as well.
    const std::size_t firstEnd = whole.find('?');
    // Starts right after the question mark, so the space before the next sentence comes along.
    const std::string rest = firstEnd == std::string::npos ? std::string() : whole.substr(firstEnd + 1);
    const std::string part = RunScopeText(scope, preview.Files);
    if (preview.WouldChange == preview.Files)
        return "Stamp the " + part + "?" + rest;
    return "Stamp " + GroupedNumber(preview.WouldChange) + " of the " + part + "?" + rest;
}
