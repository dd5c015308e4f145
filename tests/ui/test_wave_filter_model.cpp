// SPDX-License-Identifier: GPL-3.0-or-later
// The rows the list's filter lets through, as they change under it: names
// added by the search, details read in batches, a new filter worked out a
// slice at a time while details keep coming. After every step the shown
// rows are those the rule accepts, in search order, and a row that stays
// shown keeps its selection.

#include "UiTestSupport.h"

#include "ui/NativePath.h"
#include "ui/WaveFilterModel.h"
#include "ui/WaveListModel.h"

#include <QCoreApplication>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class WaveFilterModel : public ::testing::Test {
protected:
    WaveFilterModel() : Table(Names), Shown(Table) { Shown.SliceRows = 3; }

    void Add(const std::vector<std::string>& names)
    {
        std::vector<std::string> batch = names;
        Table.Append(batch);
    }

    // Reads rows first.. with these ACID facts.
    void Read(std::size_t first, const std::vector<bool>& hasAcid)
    {
        std::vector<TWaveDetails> rows(hasAcid.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].Read = true;
            rows[i].HasAcid = hasAcid[i];
        }
        Table.SetDetails(first, rows);
    }

    // What the rule accepts, worked out row by row from the table.
    std::vector<std::size_t> Expected(const TNameFilter& names, TShowOnly showOnly) const
    {
        std::vector<std::size_t> rows;
        for (std::size_t row = 0; row < Names.size(); ++row)
            if (names.Matches(Table.NameBytes(row)) && ShowOnlyAccepts(showOnly, Table.Facts(row, false)))
                rows.push_back(row);
        return rows;
    }

    std::vector<std::size_t> ShownRows() const
    {
        std::vector<std::size_t> rows;
        for (int row = 0; row < Shown.rowCount(); ++row)
            rows.push_back(Shown.TableRow(row));
        return rows;
    }

    void WaitForFilter()
    {
        ASSERT_TRUE(WaitUntil([&] { return !Shown.Working(); }));
    }

    TPathList Names{[](std::string_view path) { return NativePath::NameStart(path); }};
    TWaveListModel Table;
    TWaveFilterModel Shown;
};

TEST_F(WaveFilterModel, ShowsWhatTheRuleAcceptsAfterEveryChange)
{
    Add({"/l/Kick_1.wav", "/l/Snare.wav", "/l/kick_2.wav", "/l/Pad.wav"});
    const TNameFilter kick("KICK");
    const TNameFilter none;

    // Names alone: worked out over several turns, then shown.
    Shown.SetFilter(kick, TShowOnly::All);
    EXPECT_EQ(Shown.rowCount(), 4) << "the old rows until the new ones are in";
    WaitForFilter();
    EXPECT_EQ(ShownRows(), Expected(kick, TShowOnly::All));
    // Found later: taken in as they come.
    Add({"/l/KICK_3.wav", "/l/Hat.wav"});
    EXPECT_EQ(ShownRows(), Expected(kick, TShowOnly::All));

    // Files not read yet are held back from a show-only choice.
    Shown.SetFilter(none, TShowOnly::WithoutAcid);
    WaitForFilter();
    EXPECT_TRUE(ShownRows().empty());
    Read(0, {false, true, false});
    EXPECT_EQ(ShownRows(), Expected(none, TShowOnly::WithoutAcid));

    // A row that stays keeps its selection while others come and go, in a
    // change smaller than a slice.
    Shown.SliceRows = 100;
    QItemSelectionModel selection(&Shown);
    selection.select(Shown.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(Shown.TableRow(1), 2u);
    Read(0, {true, true, false, false, false, true});
    EXPECT_EQ(ShownRows(), Expected(none, TShowOnly::WithoutAcid));
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(Shown.TableRow(selection.selectedRows().front().row()), 2u);

    // A change larger than a slice is worked out again over turns.
    Shown.SliceRows = 3;
    Read(0, {false, false, false, false, false, false});
    WaitForFilter();
    EXPECT_EQ(ShownRows(), Expected(none, TShowOnly::WithoutAcid));

    // No filter: every row, as the table has them.
    Shown.SetFilter(none, TShowOnly::All);
    EXPECT_FALSE(Shown.Active());
    EXPECT_EQ(Shown.rowCount(), 6);

    // Details that come in while a new filter is being worked out count,
    // also for rows it has passed already.
    Table.ForgetDetails(0, 6);
    Shown.SetFilter(kick, TShowOnly::WithoutAcid);
    // One turn of the event loop: the first slice only.
    while (Shown.Working() && Shown.ScanPosition() == 0)
        QCoreApplication::processEvents();
    ASSERT_EQ(Shown.ScanPosition(), 3u);
    Read(0, {false, false, false, true, false, false});
    WaitForFilter();
    EXPECT_EQ(ShownRows(), Expected(kick, TShowOnly::WithoutAcid));
    EXPECT_EQ(ShownRows(), (std::vector<std::size_t>{0, 2, 4}));

    Table.Clear();
    EXPECT_EQ(Shown.rowCount(), 0);
}

} // namespace
