// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The details view's order. Unsorted, it shows the filter's rows as they
// are. Sorted by a column, it shows them through an index: each row's key is
// taken from the table between turns of the event loop, a slice at a time,
// and the index is sorted on a worker, so that sorting a million rows never
// holds the window. Until the new order is in, the rows keep the old one.
//
// Rows that come while the list is sorted are shown at its end and put in
// their place by the next sort, which starts by itself shortly after; so is
// a row whose sorted value changes.

#include <QAbstractProxyModel>
#include <QThreadPool>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class TWaveFilterModel;
class TWaveListModel;

class TWaveOrderModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    TWaveOrderModel(TWaveListModel& table, TWaveFilterModel& shown, QObject* parent = nullptr);
    ~TWaveOrderModel() override;

    // The view's header asks for this; -1 gives back the filter's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // A sort is being worked out; the rows shown keep the order they had.
    bool Working() const;
    // Lists up to this long are sorted within the call: they take a few
    // milliseconds, and a view sorted at once is what a click expects.
    std::size_t SortAtOnceRows = 20000;
    // The most keys taken in one turn of the event loop.
    std::size_t SliceRows = 20000;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The view asks this of every row's first column each time it lays the
    // rows out: answered here, without going down through the proxies.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

private:
    struct TKeys;
    struct TJob {
        std::size_t Rows = 0; // the filter's rows when the job began
        std::size_t At = 0;   // keys taken so far
        std::shared_ptr<TKeys> Keys;
    };
    // The filter's row of a shown row, and back.
    std::uint32_t SourceRow(std::size_t row) const;
    void Restart();
    void TakeKeys();
    void SortOnWorker(std::shared_ptr<TKeys> keys, int generation);
    void PutInPlace(std::vector<std::uint32_t> order, std::size_t rows, int generation);
    void SourceRowsInserted(int first, int last);
    void SourceRowsAboutToBeRemoved(int first, int last);
    void SourceRowsRemoved(int first, int last);
    void SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // Asks for a sort again soon: rows came, or their keys changed.
    void Stale();
    void BuildPositions() const;

    TWaveListModel& Table;
    TWaveFilterModel& Shown;
    // The table's column (a TListColumn) sorted by, whichever place the view
    // shows it in; -1 for the filter's order.
    int SortBy = -1;
    Qt::SortOrder Direction = Qt::AscendingOrder;
    // What the view is told it has, kept as the changes come rather than
    // asked of the proxies below for every row the view lays out.
    int Columns = 0;
    int Count = 0;
    // Whether rows are shown through Order; without, one for one.
    bool Indexed = false;
    // Shown row to the filter's row, while indexed.
    std::vector<std::uint32_t> Order;
    // The filter's row to the shown row, made again when asked after a change.
    mutable std::vector<std::uint32_t> Positions;
    mutable bool PositionsStale = true;
    std::optional<TJob> Job;
    // Bumped whenever what a running job sorts no longer holds.
    int Generation = 0;
    bool Due = false; // a sort is to start once the running one ends
    QTimer* Slice = nullptr;
    QTimer* Again = nullptr;
    QThreadPool Pool;
};
