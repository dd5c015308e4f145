// SPDX-License-Identifier: GPL-3.0-or-later
// Finding files in a long list: the filter box's rule, the show-only
// choice, the count line, and how a run of part of the list says so.

#include "windowlogic/ControlStates.h"
#include "windowlogic/ListFilter.h"
#include "windowlogic/ReportText.h"

#include <gtest/gtest.h>

namespace {

TEST(ListFilter, NamesMatchAnywhereInEitherCase)
{
    struct TCase {
        const char* Typed;
        const char* Name;
        bool Shown;
    };
    // The underscore and the dot are ordinary characters here, not wildcards, and a filter longer
    // than the name cannot match. The \x escapes are the UTF-8 bytes of accented letters; each
    // ends at the first character that is no hex digit, so a letter from a to f placed right after
    // one would change the byte.
    const TCase cases[] = {
        {"", "Kick_01.wav", true},
        {"kick", "Kick_01.wav", true},
        {"KICK", "big kick.WAV", true},
        {"k_0", "Kick_01.wav", true},
        {".wav", "Kick_01.WAV", true},
        {"snare", "Kick_01.wav", false},
        {"kick_01.wav!", "Kick_01.wav", false},
        // Other characters match as typed.
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9_pad.wav", true},
        {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9_pad.wav", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " in " + c.Name);
        const TNameFilter filter(c.Typed);
        // An empty C string starts with its terminator, so this expects Empty to be true just for
        // the row with nothing typed.
        EXPECT_EQ(filter.Empty(), *c.Typed == '\0');
        EXPECT_EQ(filter.Matches(c.Name), c.Shown);
    }
}

// Runs each set of facts through all three choices, so a row shows at once which of them let it
// through.
TEST(ListFilter, ShowOnlyTakesARowOnceItsFactsAreIn)
{
    struct TCase {
        const char* Label;
        TRowFacts Facts;
        bool All, WithoutAcid, LeftByRun;
    };
    // The facts go by position; the first says that the row was read, the second that it carries
    // properties. An unread row appears under All alone, as its false for "carries" is not yet a
    // finding. A read-only file without properties passes both other choices.
    const TCase cases[] = {
        {"not read yet", {false, false, false, false}, true, false, false},
        {"read, carries none, would be stamped", {true, false, true, false}, true, true, false},
        {"read, carries some, would be stamped", {true, true, true, false}, true, false, false},
        {"read, carries some, kept", {true, true, true, true}, true, false, true},
        {"read, read-only, carries none", {true, false, true, true}, true, true, true},
        {"read, its sound still being worked out", {true, false, false, false}, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ShowOnlyAccepts(TShowOnly::All, c.Facts), c.All);
        EXPECT_EQ(ShowOnlyAccepts(TShowOnly::WithoutAcid, c.Facts), c.WithoutAcid);
        EXPECT_EQ(ShowOnlyAccepts(TShowOnly::LeftByRun, c.Facts), c.LeftByRun);
    }
    EXPECT_EQ(ShowOnlyText(TShowOnly::WithoutAcid), "Without ACID properties");
}

TEST(ListFilter, TheCountLineSaysWhatIsListedShownAndSelected)
{
    struct TCase {
        std::size_t Total;
        // An empty optional and a zero mean different things: an empty Shown or WithAcid drops its
        // part of the line, while 0 is written out, as in "0 of 22,000 files shown".
        std::optional<std::size_t> Shown, WithAcid;
        std::size_t Selected;
        const char* Text;
    };
    // Selected has no empty form, so there 0 itself leaves the part out and 3 adds ", 3 selected".
    const TCase cases[] = {
        {22000, {}, {}, 0, "22,000 files"},
        {22000, {}, 9, 0, "22,000 files, 9 with ACID properties"},
        {1, {}, 0, 0, "1 file, 0 with ACID properties"},
        {22000, 120, 9, 0, "120 of 22,000 files shown, 9 with ACID properties"},
        {22000, 0, {}, 0, "0 of 22,000 files shown"},
        {22000, 120, 9, 3, "120 of 22,000 files shown, 9 with ACID properties, 3 selected"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FileCountText(c.Total, c.Shown, c.WithAcid, c.Selected), c.Text);
}

TEST(ListFilter, ARunOfPartOfTheListSaysSoInItsQuestionAndFirstLine)
{
    struct TCase {
        TRunScope Scope;
        TStampPreview Preview;
        const char* Question;
        const char* FirstLine;
    };
    // The three numbers are the files in the scope, those to be stamped, and those that already
    // carry properties. When the first two differ the question names both: {3, 2, 0} gives "2 of
    // the 3". When the last is 0 the sentence about replacing is left out.
    const TCase cases[] = {
        {TRunScope::All,
         {5, 5, 1},
         "Stamp 5 files? 1 of them already carries ACID properties, which will be replaced.",
         "Processing..."},
        {TRunScope::Selected,
         {3, 3, 2},
         "Stamp the 3 selected files? 2 of them already carry ACID properties, which will be replaced.",
         "Processing 3 selected files..."},
        {TRunScope::Selected, {3, 2, 0}, "Stamp 2 of the 3 selected files?", "Processing 3 selected files..."},
        {TRunScope::Selected,
         {1, 1, 1},
         "Stamp the 1 selected file? It already carries ACID properties, which will be replaced.",
         "Processing 1 selected file..."},
        {TRunScope::Shown, {1200, 1100, 0}, "Stamp 1,100 of the 1,200 shown files?", "Processing 1,200 shown files..."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Question);
        EXPECT_EQ(ScopedStampQuestion(c.Preview, c.Scope), c.Question);
        // Uses the count of the whole scope and not of the files to be stamped: {3, 2, 0} still
        // announces 3 files. Just the first line of the head is compared.
        EXPECT_EQ(ReportText::RunHead("", RunScopeText(c.Scope, c.Preview.Files)).front(), c.FirstLine);
    }
}

// The optional last argument is the number of rows the filter leaves visible.
TEST(ListFilter, GoWantsAShownFile)
{
    TListMachine list;
    list.Selected("/loops", false);
    list.SearchDue(false);
    list.NamesShown(5);
    list.SearchEnded(true, true);
    // Makes sure that the list itself permits a run, so the refusal at the end can come just from
    // the 0 shown files.
    ASSERT_TRUE(list.Complete());
    const TRunMachine run;
    // Without a count the filter plays no part, and the 5 listed files are enough for Go.
    EXPECT_TRUE(ControlStatesFor(list, run, {}, {}).Go);
    EXPECT_TRUE(ControlStatesFor(list, run, {}, {}, 2).Go);
    EXPECT_FALSE(ControlStatesFor(list, run, {}, {}, 0).Go);
}

} // namespace
