// SPDX-License-Identifier: GPL-3.0-or-later
// The output box's lines for a run, in their order.

#include "windowlogic/ProductInfo.h"
#include "windowlogic/ReportText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::string>;

// Appends the parts in order, and an empty part adds no line. That lets the test put a head of two
// or three lines and a tail of varying length around the same two file lines.
TLines Joined(std::initializer_list<TLines> parts)
{
    TLines all;
    for (const TLines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ReportText, ARunReportsEachFileBetweenItsHeadAndItsCredit)
{
    const std::string credit(ProductInfo::CreditLine);
    const std::string site(ProductInfo::WebSiteLine);
    struct TCase {
        const char* Label;
        std::string StartNote;
        bool Cancelled;
        TLines Notes;
        TLines Expected;
    };
    // Both cases pass the same counts, 2 and 12345, to RunTail, yet only the cancelled one expects
    // a line showing them. An empty StartNote must leave no line of its own: the head is then
    // "Processing..." and one blank line, not two.
    const TCase cases[] = {
        {"all went well",
         "",
         false,
         {},
         {"Processing...", "", "1: \t/l/a.wav", "2: \t/l/b.wav (not changed: read-only)", "", credit, site}},
        {"no journal, cancelled, a journal note",
         "No journal for undo, this run cannot be undone: full",
         true,
         {"Journal for undo: disk full"},
         {"Processing...", "No journal for undo, this run cannot be undone: full", "", "1: \t/l/a.wav",
          "2: \t/l/b.wav (not changed: read-only)", "Cancelled: 2 of 12345 files visited.",
          "Journal for undo: disk full", "", credit, site}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const TLines lines = Joined({ReportText::RunHead(c.StartNote),
                                     {ReportText::FileLine(1, "/l/a.wav", ""),
                                      ReportText::FileLine(2, "/l/b.wav", " (not changed: read-only)")},
                                     ReportText::RunTail(c.Cancelled, 2, 12345, c.Notes)});
        // The whole vector is compared, so a missing blank line or two swapped lines fail as
        // surely as a wrong text.
        EXPECT_EQ(lines, c.Expected);
    }
}

TEST(ReportText, NoNamePassesForAMark)
{
    struct TCase {
        const char* Shown;
        const char* Line;
    };
    // A shown name is quoted when it holds something that reads like the report's own marks, such
    // as " (" or ": ", or when it starts with a quote. Quotes inside a quoted name get a
    // backslash, so "start.wav with a leading quote becomes "\"start.wav". A quote in the middle
    // of an otherwise plain name changes nothing.
    const TCase cases[] = {
        {"/l/x (not changed: read-only).wav", "1: \t\"/l/x (not changed: read-only).wav\""},
        {"/l/take: 2.wav", "1: \t\"/l/take: 2.wav\""},
        {"\"quoted\" (1).wav", "1: \t\"\\\"quoted\\\" (1).wav\""},
        {"\"start.wav", "1: \t\"\\\"start.wav\""},
        // Brackets and colons that cannot start a mark stay as they are.
        {"/l/x(1).wav", "1: \t/l/x(1).wav"},
        {"C:\\Loops\\a.wav", "1: \tC:\\Loops\\a.wav"},
        {"/l/mid\"quote.wav", "1: \t/l/mid\"quote.wav"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReportText::FileLine(1, c.Shown, ""), c.Line);
    // The real mark is added after the closing quote, so it stays apart from the brackets that
    // belong to the name.
    EXPECT_EQ(ReportText::FileLine(7, "/l/x (1).wav", " (not changed: read-only)"),
              "7: \t\"/l/x (1).wav\" (not changed: read-only)");
}

} // namespace
