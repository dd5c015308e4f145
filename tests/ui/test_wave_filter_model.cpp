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
#include "ui/WaveOrderModel.h"

#include <QCoreApplication>
#include <QItemSelectionModel>

#include <algorithm>
#include <cctype>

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

// The details view's order, worked out a slice at a time and sorted on a
// worker as a long list is (the short-list path sorts within the call, and
// the window's tests see it): after every change the rows are those the
// filter shows, in the order their values give.
class WaveOrderModel : public WaveFilterModel {
protected:
    WaveOrderModel()
    {
        Order.SortAtOnceRows = 0;
        Order.SliceRows = 2;
    }

    void Sort(TListColumn column, Qt::SortOrder direction)
    {
        Order.sort(Table.ColumnOf(column), direction);
        ASSERT_TRUE(WaitUntil([&] { return !Order.Working(); }));
    }

    std::vector<std::string> ShownNames() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < Order.rowCount(); ++row)
            names.push_back(Order.index(row, 0).data().toString().toStdString());
        return names;
    }

    // What the rule gives, worked out here: the filter's rows ordered by the
    // key, equal keys in the filter's order either way.
    template <typename Key>
    std::vector<std::string> Expected(Key key, Qt::SortOrder direction) const
    {
        std::vector<std::size_t> rows;
        for (int row = 0; row < Shown.rowCount(); ++row)
            rows.push_back(Shown.TableRow(row));
        std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
            return direction == Qt::AscendingOrder ? key(a) < key(b) : key(b) < key(a);
        });
        std::vector<std::string> names;
        for (std::size_t row : rows)
            names.emplace_back(Names.Name(row));
        return names;
    }

    std::string FoldedName(std::size_t row) const
    {
        std::string name(Names.Name(row));
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }

    // Rows first.. read with these lengths in frames at 1,000 per second.
    void ReadLengths(std::size_t first, const std::vector<std::uint64_t>& frames)
    {
        std::vector<TWaveDetails> rows(frames.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].Read = true;
            rows[i].Format = TWaveFormat{1, 1, 1000, 2, 16, frames[i]};
        }
        Table.SetDetails(first, rows);
    }

    TWaveOrderModel Order{Table, Shown};
};

TEST_F(WaveOrderModel, ShowsTheFilteredRowsInTheOrderOfTheirValues)
{
    Add({"/l/b.wav", "/l/C.wav", "/l/a.wav", "/m/B.wav", "/l/d.wav"});
    ReadLengths(0, {3000, 1000, 2000, 1000, 500});
    const auto name = [&](std::size_t row) { return FoldedName(row); };
    const auto length = [&](std::size_t row) { return Table.SortNumber(row, ColLength); };

    // The old order stays until the new one is in.
    Order.sort(Table.ColumnOf(ColName), Qt::AscendingOrder);
    EXPECT_TRUE(Order.Working());
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"b.wav", "C.wav", "a.wav", "B.wav", "d.wav"}));
    ASSERT_TRUE(WaitUntil([&] { return !Order.Working(); }));
    EXPECT_EQ(ShownNames(), Expected(name, Qt::AscendingOrder));
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"a.wav", "b.wav", "B.wav", "C.wav", "d.wav"}));

    struct TCase {
        TListColumn Column;
        Qt::SortOrder Direction;
    };
    for (const TCase c : {TCase{ColName, Qt::DescendingOrder}, TCase{ColLength, Qt::AscendingOrder},
                          TCase{ColLength, Qt::DescendingOrder}}) {
        SCOPED_TRACE(std::to_string(c.Column) + (c.Direction == Qt::AscendingOrder ? " up" : " down"));
        Sort(c.Column, c.Direction);
        EXPECT_EQ(ShownNames(), c.Column == ColName ? Expected(name, c.Direction) : Expected(length, c.Direction));
    }

    // A sort asked for while another is worked out: the later one holds.
    Order.sort(Table.ColumnOf(ColName), Qt::DescendingOrder);
    Sort(ColLength, Qt::AscendingOrder);
    EXPECT_EQ(ShownNames(), Expected(length, Qt::AscendingOrder));

    // A selected row keeps its selection through a new order.
    QItemSelectionModel selection(&Order);
    const auto selectedName = [&] {
        return selection.selectedRows().size() == 1 ? selection.selectedRows().front().data().toString() : QString();
    };
    selection.select(Order.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString chosen = selectedName();
    Sort(ColName, Qt::AscendingOrder);
    EXPECT_EQ(selectedName(), chosen);

    // Rows that come, and values that change, are put in their places.
    Add({"/l/aa.wav", "/l/e.wav"});
    ReadLengths(5, {10, 20});
    ASSERT_TRUE(WaitUntil([&] { return ShownNames() == Expected(name, Qt::AscendingOrder); }));
    Sort(ColLength, Qt::AscendingOrder);
    ReadLengths(0, {1, 9000});
    ASSERT_TRUE(WaitUntil([&] { return ShownNames() == Expected(length, Qt::AscendingOrder); }));

    // The filter's rows only, sorted; and its order back with no sort.
    const TNameFilter b("b");
    Shown.SetFilter(b, TShowOnly::All);
    WaitForFilter();
    ASSERT_TRUE(WaitUntil([&] { return ShownNames() == Expected(length, Qt::AscendingOrder); }));
    EXPECT_EQ(ShownNames().size(), 2u);
    Shown.SetFilter(TNameFilter(), TShowOnly::All);
    Sort(ColLength, Qt::DescendingOrder);
    selection.select(Order.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QString second = selectedName();
    Order.sort(-1);
    EXPECT_EQ(ShownNames(), (std::vector<std::string>{"b.wav", "C.wav", "a.wav", "B.wav", "d.wav", "aa.wav", "e.wav"}));
    EXPECT_EQ(selectedName(), second);
}

} // namespace
