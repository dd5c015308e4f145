// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of the wave list that the filter box and the show-only choice let
// through, in search order, for both views. Without a filter it passes every
// row through as it is. A new filter is worked out a slice at a time between
// turns of the event loop, then shown at once, so that typing into the box
// never holds the window however long the list.

#include "windowlogic/ListFilter.h"

#include <QAbstractProxyModel>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class QTimer;
class TWaveListModel;

class TWaveFilterModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    TWaveFilterModel(TWaveListModel& table, QObject* parent = nullptr);

    void SetFilter(const TNameFilter& names, TShowOnly showOnly);
    // Some rows are held back, or are about to be.
    bool Active() const { return !Names.Empty() || ShowOnly != TShowOnly::All; }
    // A new filter is still being worked out; the rows shown are the old one's.
    bool Working() const { return ScanAt.has_value(); }
    // How far a new filter has been worked out, in table rows.
    std::size_t ScanPosition() const { return ScanAt.value_or(0); }
    // What a run would do to the rows may have changed: a list that shows
    // the rows a run leaves is worked out again.
    void PlanChanged();
    // The table's row of a shown row.
    std::size_t TableRow(int row) const;
    // The table's rows of every shown row, in order; empty when every
    // table row is shown.
    std::vector<std::uint32_t> TableRows() const;
    // The most rows worked out in one turn of the event loop.
    std::size_t SliceRows = 20000;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The shown rows changed as a whole: a new filter took effect.
    void Refiltered();

private:
    bool Accepts(std::size_t tableRow) const;
    bool UsesPlan() const { return ShowOnly == TShowOnly::LeftByRun; }
    bool UsesFacts() const { return ShowOnly != TShowOnly::All; }
    void StartScan(std::size_t from);
    void ScanSlice();
    void TableRowsInserted(int first, int last);
    void TableDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // Takes rows first..last of the table in or out as their facts now say.
    void Recheck(std::size_t first, std::size_t last);
    // The first shown row at or after a table row.
    int ShownAtOrAfter(std::size_t tableRow) const;

    TWaveListModel& Table;
    TNameFilter Names;
    TShowOnly ShowOnly = TShowOnly::All;
    // Whether Rows lists the shown rows; without, every table row is shown.
    bool Listed = false;
    std::vector<std::uint32_t> Rows; // table rows shown, ascending
    // The filter being worked out: how far, and what it lets through so far.
    std::optional<std::size_t> ScanAt;
    std::vector<std::uint32_t> ScanRows;
    QTimer* Slice = nullptr;
};
