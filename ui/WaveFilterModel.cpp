// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaveFilterModel.h"

#include "ui/WaveListModel.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

TWaveFilterModel::TWaveFilterModel(TWaveListModel& table, QObject* parent) : QAbstractProxyModel(parent), Table(table)
{
    QAbstractProxyModel::setSourceModel(&table);
    Slice = new QTimer(this);
    Slice->setSingleShot(true);
    Slice->setInterval(0);
    connect(Slice, &QTimer::timeout, this, &TWaveFilterModel::ScanSlice);

    // The table changes its rows only by inserts at the end and resets; its
    // columns come and go with the folder column and "Will write".
    connect(&table, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&table, &QAbstractItemModel::modelReset, this, [this] {
        Rows.clear();
        if (ScanAt) {
            ScanAt = 0;
            ScanRows.clear();
        }
        endResetModel();
    });
    connect(&table, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int last) {
        if (!Listed)
            beginInsertRows({}, first, last);
    });
    connect(&table, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { TableRowsInserted(first, last); });
    connect(&table, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertColumns({}, first, last); });
    connect(&table, &QAbstractItemModel::columnsInserted, this, [this] { endInsertColumns(); });
    connect(&table, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveColumns({}, first, last); });
    connect(&table, &QAbstractItemModel::columnsRemoved, this, [this] { endRemoveColumns(); });
    connect(&table, &QAbstractItemModel::dataChanged, this, &TWaveFilterModel::TableDataChanged);
    connect(&table, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
}

bool TWaveFilterModel::Accepts(std::size_t tableRow) const
{
    if (!Names.Matches(Table.NameBytes(tableRow)))
        return false;
    return !UsesFacts() || ShowOnlyAccepts(ShowOnly, Table.Facts(tableRow, UsesPlan()));
}

void TWaveFilterModel::SetFilter(const TNameFilter& names, TShowOnly showOnly)
{
    if (names == Names && showOnly == ShowOnly)
        return;
    Names = names;
    ShowOnly = showOnly;
    if (!Active()) {
        // Every row again: nothing to work out.
        Slice->stop();
        ScanAt.reset();
        ScanRows.clear();
        beginResetModel();
        Listed = false;
        Rows = {};
        endResetModel();
        emit Refiltered();
        return;
    }
    StartScan(0);
}

void TWaveFilterModel::PlanChanged()
{
    if (UsesPlan())
        StartScan(0);
}

void TWaveFilterModel::StartScan(std::size_t from)
{
    if (!ScanAt || from < *ScanAt) {
        // What was worked out before from stays good.
        const std::vector<std::uint32_t>& kept = ScanAt ? ScanRows : Rows;
        std::vector<std::uint32_t> rows;
        if (Listed || ScanAt)
            rows.assign(kept.begin(), std::lower_bound(kept.begin(), kept.end(), from));
        else
            from = 0;
        ScanRows = std::move(rows);
        ScanAt = from;
    }
    Slice->start();
}

void TWaveFilterModel::ScanSlice()
{
    if (!ScanAt)
        return;
    const std::size_t total = static_cast<std::size_t>(Table.rowCount());
    // Bounded by time as well as rows: a row whose plan is worked out from
    // its values costs more than one matched by its name.
    QElapsedTimer clock;
    clock.start();
    std::size_t row = *ScanAt;
    const std::size_t end = std::min(total, row + SliceRows);
    while (row < end) {
        if (Accepts(row))
            ScanRows.push_back(static_cast<std::uint32_t>(row));
        ++row;
        if ((row & 1023) == 0 && clock.elapsed() >= 30)
            break;
    }
    ScanAt = row;
    if (row < total) {
        Slice->start();
        return;
    }
    // One reset shows the new rows: cheaper for the views than many inserts
    // and removals scattered through a long list.
    beginResetModel();
    Listed = true;
    Rows.swap(ScanRows);
    ScanRows = {};
    ScanAt.reset();
    endResetModel();
    emit Refiltered();
}

void TWaveFilterModel::TableRowsInserted(int first, int last)
{
    if (!Listed) {
        endInsertRows();
        return;
    }
    // A filter still being worked out reaches the new rows itself.
    if (ScanAt) {
        Slice->start();
        return;
    }
    std::vector<std::uint32_t> accepted;
    for (int row = first; row <= last; ++row)
        if (Accepts(static_cast<std::size_t>(row)))
            accepted.push_back(static_cast<std::uint32_t>(row));
    if (accepted.empty())
        return;
    const int at = static_cast<int>(Rows.size());
    beginInsertRows({}, at, at + static_cast<int>(accepted.size()) - 1);
    Rows.insert(Rows.end(), accepted.begin(), accepted.end());
    endInsertRows();
}

int TWaveFilterModel::ShownAtOrAfter(std::size_t tableRow) const
{
    if (!Listed)
        return static_cast<int>(tableRow);
    return static_cast<int>(std::lower_bound(Rows.begin(), Rows.end(), tableRow) - Rows.begin());
}

void TWaveFilterModel::TableDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    const auto first = static_cast<std::size_t>(topLeft.row());
    const auto last = static_cast<std::size_t>(bottomRight.row());
    // A filter still being worked out may have passed these rows with the
    // facts they had: it goes back to them.
    if ((Listed || ScanAt) && UsesFacts()) {
        if (ScanAt) {
            // Rows already worked out may no longer belong: work them out again.
            if (first < *ScanAt)
                StartScan(first);
        } else if (last - first >= SliceRows) {
            // Too many to take in or out in one turn.
            StartScan(first);
        } else {
            Recheck(first, last);
        }
    }
    const int from = ShownAtOrAfter(first);
    const int to = ShownAtOrAfter(last + 1) - 1;
    if (from <= to)
        emit dataChanged(index(from, topLeft.column()), index(to, bottomRight.column()));
}

void TWaveFilterModel::Recheck(std::size_t first, std::size_t last)
{
    // Walks the table rows and the shown ones side by side, taking out the
    // rows that no longer belong and putting in those that now do, each
    // stretch in one step, so that rows that stay keep their selection.
    std::size_t at = static_cast<std::size_t>(ShownAtOrAfter(first));
    std::size_t row = first;
    while (row <= last) {
        const bool shown = at < Rows.size() && Rows[at] == row;
        const bool accepted = Accepts(row);
        if (shown == accepted) {
            at += shown ? 1 : 0;
            ++row;
            continue;
        }
        // A stretch of rows that change the same way.
        std::size_t end = row + 1;
        std::size_t shownEnd = at + (shown ? 1 : 0);
        while (end <= last) {
            const bool endShown = shownEnd < Rows.size() && Rows[shownEnd] == end;
            if (endShown != shown || Accepts(end) == shown)
                break;
            shownEnd += shown ? 1 : 0;
            ++end;
        }
        if (shown) {
            beginRemoveRows({}, static_cast<int>(at), static_cast<int>(shownEnd) - 1);
            Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(at),
                       Rows.begin() + static_cast<std::ptrdiff_t>(shownEnd));
            endRemoveRows();
        } else {
            const std::size_t count = end - row;
            beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + count) - 1);
            std::vector<std::uint32_t> added(count);
            for (std::size_t i = 0; i < count; ++i)
                added[i] = static_cast<std::uint32_t>(row + i);
            Rows.insert(Rows.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
            endInsertRows();
            at += count;
        }
        row = end;
    }
}

std::vector<std::uint32_t> TWaveFilterModel::TableRows() const
{
    return Listed ? Rows : std::vector<std::uint32_t>();
}

std::size_t TWaveFilterModel::TableRow(int row) const
{
    return Listed ? Rows[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row);
}

QModelIndex TWaveFilterModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.row() >= rowCount())
        return {};
    return Table.index(static_cast<int>(TableRow(proxyIndex.row())), proxyIndex.column());
}

QModelIndex TWaveFilterModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const auto row = static_cast<std::size_t>(sourceIndex.row());
    if (!Listed)
        return index(sourceIndex.row(), sourceIndex.column());
    const auto found = std::lower_bound(Rows.begin(), Rows.end(), row);
    if (found == Rows.end() || *found != row)
        return {};
    return index(static_cast<int>(found - Rows.begin()), sourceIndex.column());
}

QModelIndex TWaveFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex TWaveFilterModel::parent(const QModelIndex&) const
{
    return {};
}

int TWaveFilterModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return Listed ? static_cast<int>(Rows.size()) : Table.rowCount();
}

int TWaveFilterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Table.columnCount();
}

QVariant TWaveFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The columns are the table's, whatever rows are shown.
    if (orientation == Qt::Horizontal)
        return Table.headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}
