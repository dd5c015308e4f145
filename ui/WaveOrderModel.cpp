// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaveOrderModel.h"

#include "ui/HandOff.h"
#include "ui/WaveFilterModel.h"
#include "ui/WaveListModel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

// What a sort compares for each of the filter's rows: names and folders as
// their bytes, A to Z folded, read on the worker from a copy of the list's
// paths; numbers; and other texts by the rank of the text among the distinct
// ones, of which a column has few. Names cost the sort no key of their own:
// a million rows take 4 MB beside the order, not 16.
struct TWaveOrderModel::TKeys {
    // Picks which of the two key forms Sort() reads: set, it compares bytes out of Paths and
    // counts by Rows, and Numbers stays empty; unset, Numbers holds one entry per row and Paths is
    // not used.
    bool ByBytes = false;
    bool ByFolder = false;
    std::optional<TPathList> Paths;
    std::size_t Rows = 0;
    // The table's row of each of the filter's rows; empty when they are the same.
    std::vector<std::uint32_t> TableRows;
    std::vector<double> Numbers; // for texts: the text's place in Texts until ranked
    std::vector<QString> Texts;
    QHash<QString, std::uint32_t> TextIds; // the window's, while keys are taken
    Qt::SortOrder Order = Qt::AscendingOrder;

    // Takes the filter's row, not the table's. The view points into Paths, so it holds only as
    // long as these keys do.
    std::string_view Bytes(std::uint32_t row) const
    {
        const std::size_t at = TableRows.empty() ? row : TableRows[row];
        return ByFolder ? Paths->Folder(at) : Paths->Name(at);
    }

    // The order of the rows, on a worker.
    std::vector<std::uint32_t> Sort()
    {
        // Texts got their ids in the order they were met; here the ids become ranks. With Texts
        // {"pcm", "Adpcm", "float"} and Numbers {0, 1, 0, 2}, ids sorts to {1, 2, 0}, rank becomes
        // {2, 0, 1}, and Numbers ends as {2, 0, 2, 1}. From there texts sort as plain numbers.
        if (!Texts.empty()) {
            std::vector<std::uint32_t> ids(Texts.size());
            std::iota(ids.begin(), ids.end(), 0u);
            std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
                const int c = Texts[a].compare(Texts[b], Qt::CaseInsensitive);
                // Two spellings that differ only in case are separate entries in Texts. The exact
                // comparison gives them a fixed order, so that rows of one spelling stay together
                // and the ranks do not depend on how std::sort treats ties.
                return c != 0 ? c < 0 : Texts[a] < Texts[b];
            });
            std::vector<double> rank(Texts.size());
            for (std::size_t i = 0; i < ids.size(); ++i)
                rank[ids[i]] = static_cast<double>(i);
            for (double& number : Numbers)
                number = rank[static_cast<std::size_t>(number)];
        }
        const std::size_t rows = ByBytes ? Rows : Numbers.size();
        std::vector<std::uint32_t> order(rows);
        std::iota(order.begin(), order.end(), 0u);
        const bool down = Order == Qt::DescendingOrder;
        // Equal keys keep the filter's order, either way.
        if (ByBytes) {
            // Only the ASCII letters are folded. The cast to unsigned puts bytes from 0x80 up
            // after ASCII, whether or not char is signed.
            const auto fold = [](char c) {
                return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            };
            // A text that is the start of another comes first: "Kick" against "kick2" is equal for
            // four bytes, then the shorter one gives -1.
            const auto compare = [&](std::string_view x, std::string_view y) {
                const std::size_t n = std::min(x.size(), y.size());
                for (std::size_t i = 0; i < n; ++i)
                    if (fold(x[i]) != fold(y[i]))
                        return fold(x[i]) < fold(y[i]) ? -1 : 1;
                return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
            };
            // std::sort is not stable, so the row number breaks ties. Descending turns the
            // comparison round rather than the finished order, which would turn equal rows round
            // too: keys {5, 7, 5} give rows 1, 0, 2 going down, not 1, 2, 0.
            std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                const int c = compare(Bytes(a), Bytes(b));
                return c != 0 ? (down ? c > 0 : c < 0) : a < b;
            });
        } else {
            std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                if (Numbers[a] != Numbers[b])
                    return down ? Numbers[a] > Numbers[b] : Numbers[a] < Numbers[b];
                return a < b;
            });
        }
        return order;
    }
};

TWaveOrderModel::TWaveOrderModel(TWaveListModel& table, TWaveFilterModel& shown, QObject* parent)
    : QAbstractProxyModel(parent), Table(table), Shown(shown)
{
    // The base class does not pass on the source's row, column and data changes; the connections
    // below do that, translating rows where the list is indexed.
    QAbstractProxyModel::setSourceModel(&shown);
    Columns = shown.columnCount();
    Count = shown.rowCount();
    // One thread: an outdated sort is not interrupted, it runs to its end and its result is
    // dropped, and the next sort starts after it.
    Pool.setMaxThreadCount(1);
    Slice = new QTimer(this);
    Slice->setSingleShot(true);
    // An interval of 0 fires once the waiting events are handled, so input and painting get their
    // turn between slices. TakeKeys starts the timer again itself while keys are left.
    Slice->setInterval(0);
    connect(Slice, &QTimer::timeout, this, &TWaveOrderModel::TakeKeys);
    // A long list that keeps changing is sorted again at most this often.
    Again = new QTimer(this);
    Again->setSingleShot(true);
    // Stale() does not restart this timer while it runs, so steady changes cannot put the sort
    // off: changes at 0, 200 and 400 ms give one sort at 500 ms.
    Again->setInterval(500);
    connect(Again, &QTimer::timeout, this, &TWaveOrderModel::Restart);

    connect(&shown, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&shown, &QAbstractItemModel::modelReset, this, [this] {
        // The new rows in the filter's order until the next sort is in.
        Order.clear();
        if (Indexed) {
            Order.resize(static_cast<std::size_t>(Shown.rowCount()));
            std::iota(Order.begin(), Order.end(), 0u);
        }
        PositionsStale = true;
        // A sort still on the worker was made for the old rows; the new number makes its result be
        // dropped when it arrives.
        ++Generation;
        Job.reset();
        Slice->stop();
        Count = Shown.rowCount();
        endResetModel();
        // A new filter's rows: sorted at once, not when the list settles.
        if (SortBy >= 0)
            Restart();
    });
    connect(&shown, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int last) {
        if (!Indexed) {
            beginInsertRows({}, first, last);
            return;
        }
        // While indexed, new rows are announced at the end, wherever the filter put them: with 10
        // rows shown, filter rows 2 to 4 are announced as 10 to 12. SourceRowsInserted must then
        // append them in that same place.
        const int at = static_cast<int>(Order.size());
        beginInsertRows({}, at, at + (last - first));
    });
    connect(&shown, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { SourceRowsInserted(first, last); });
    connect(&shown, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { SourceRowsAboutToBeRemoved(first, last); });
    connect(&shown, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { SourceRowsRemoved(first, last); });
    connect(&shown, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertColumns({}, first, last); });
    connect(&shown, &QAbstractItemModel::columnsInserted, this, [this] {
        // Set before the insertion is ended, since listeners ask columnCount() as soon as it is.
        Columns = Shown.columnCount();
        endInsertColumns();
    });
    connect(&shown, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveColumns({}, first, last); });
    connect(&shown, &QAbstractItemModel::columnsRemoved, this, [this] {
        Columns = Shown.columnCount();
        endRemoveColumns();
    });
    connect(&shown, &QAbstractItemModel::dataChanged, this, &TWaveOrderModel::SourceDataChanged);
    connect(&shown, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
}

TWaveOrderModel::~TWaveOrderModel()
{
    // A sort on its way posts to this model.
    ++Generation;
    // The worker's function holds a bare pointer to this model, so it must have finished before
    // the members go.
    HandOff::WaitForDone(Pool);
}

bool TWaveOrderModel::Working() const
{
    // Covers a job whose keys are being taken or sorted, a further sort queued behind it, and one
    // waiting for the timer.
    return Job.has_value() || Due || Again->isActive();
}

void TWaveOrderModel::sort(int column, Qt::SortOrder order)
{
    // A column the table does not show (the header's indicator may outlive
    // one) sorts nothing.
    const TListColumn at = column < 0 ? WaveColumnCount : Table.ColumnAt(column);
    const int by = at == WaveColumnCount ? -1 : static_cast<int>(at);
    // Asking for the order already in place does nothing. While a sort is pending, the same
    // request goes on and starts it afresh, without waiting for the timer.
    if (by == SortBy && order == Direction && (Indexed || by < 0) && !Working())
        return;
    SortBy = by;
    Direction = order;
    ++Generation;
    Job.reset();
    Due = false;
    Slice->stop();
    Again->stop();
    if (by < 0) {
        if (!Indexed)
            return;
        // Back to the filter's order.
        std::vector<std::uint32_t> identity(Order.size());
        std::iota(identity.begin(), identity.end(), 0u);
        const std::size_t rows = identity.size();
        // Must run while Indexed is still true: PutInPlace uses the old Order to find which filter
        // row each persistent index stands for. Cleared first, a selection would land on other
        // rows. Afterwards the identity order says the same as no index, and is dropped.
        PutInPlace(std::move(identity), rows, Generation);
        Indexed = false;
        Order.clear();
        return;
    }
    Restart();
}

void TWaveOrderModel::Stale()
{
    if (SortBy < 0)
        return;
    const auto rows = static_cast<std::size_t>(Shown.rowCount());
    // Three ways on: a short list is sorted now, a running job is followed by another, and
    // otherwise the timer gathers further changes.
    if (rows <= SortAtOnceRows && !Job) {
        Restart();
        return;
    }
    // The job is left to finish rather than started over, as a long list that keeps growing might
    // otherwise never get its order.
    if (Job) {
        Due = true;
        return;
    }
    if (!Again->isActive())
        Again->start();
}

void TWaveOrderModel::Restart()
{
    Again->stop();
    Due = false;
    if (SortBy < 0)
        return;
    // From here on a result of an earlier sort no longer matches, even if the worker is still busy
    // with it.
    ++Generation;
    TJob job;
    job.Rows = static_cast<std::size_t>(Shown.rowCount());
    job.Keys = std::make_shared<TKeys>();
    job.Keys->Order = Direction;
    job.Keys->ByBytes = SortBy == ColName || SortBy == ColFolder;
    if (job.Keys->ByBytes) {
        // Nothing to take row by row: the worker reads the paths itself.
        job.Keys->ByFolder = SortBy == ColFolder;
        job.Keys->Paths = Table.PathsForWorker();
        job.Keys->Rows = job.Rows;
        job.Keys->TableRows = Shown.TableRows();
        // Counts all keys as taken, so TakeKeys skips its loop and goes straight to the sort.
        job.At = job.Rows;
    } else {
        job.Keys->Numbers.reserve(job.Rows);
    }
    Job = std::move(job);
    if (Job->Rows <= SortAtOnceRows) {
        // Short: keys, sort and all within this call.
        const std::size_t slice = SliceRows;
        // Lifts the slice limit above the row count, so that it does not split a short list; the
        // former value is put back right after.
        SliceRows = Job->Rows + 1;
        TakeKeys();
        SliceRows = slice;
        return;
    }
    Slice->start();
}

// Runs from the Slice timer or directly from Restart, and goes on at Job->At, where the last slice
// stopped. The keys are read from the models here, so the worker needs nothing but what TKeys
// holds.
void TWaveOrderModel::TakeKeys()
{
    if (!Job)
        return;
    TKeys& keys = *Job->Keys;
    const auto column = static_cast<TListColumn>(SortBy);
    const bool number = column == ColLength || column == ColBeats || column == ColTempo;
    const int shownColumn = Table.ColumnOf(column);
    QElapsedTimer clock;
    clock.start();
    const std::size_t end = std::min(Job->Rows, Job->At + SliceRows);
    std::size_t row = Job->At;
    while (row < end) {
        // Keys are stored by the filter's row but read by the table's, so that the sorted result
        // indexes the filter directly.
        const std::size_t tableRow = Shown.TableRow(static_cast<int>(row));
        if (number) {
            keys.Numbers.push_back(Table.SortNumber(tableRow, column));
        } else {
            // A column the table no longer shows sorts as one text.
            const QString text =
                shownColumn < 0
                    ? QString()
                    : Table.data(Table.index(static_cast<int>(tableRow), shownColumn), TWaveListModel::SortRole)
                          .toString();
            // Each distinct text is kept once and rows hold its id: "a", "b", "a" give Texts {"a",
            // "b"} and Numbers {0, 1, 0}. A double holds a 32-bit id exactly.
            auto at = keys.TextIds.constFind(text);
            if (at == keys.TextIds.cend()) {
                at = keys.TextIds.insert(text, static_cast<std::uint32_t>(keys.Texts.size()));
                keys.Texts.push_back(text);
            }
            keys.Numbers.push_back(static_cast<double>(at.value()));
        }
        ++row;
        // The clock is read once in 1024 rows to keep its cost down. A slice over 30 ms ends
        // early, whatever its row limit, and the Slice timer takes up the rest.
        if ((row & 1023) == 0 && clock.elapsed() >= 30)
            break;
    }
    Job->At = row;
    if (row < Job->Rows) {
        Slice->start();
        return;
    }
    keys.TextIds.clear();
    const int generation = Generation;
    if (Job->Rows <= SortAtOnceRows) {
        // Keys and row count are taken out before the job is cleared, and the job is cleared
        // before PutInPlace: its signals should find no sort running, and Stale() would only set
        // Due while a job is there.
        std::shared_ptr<TKeys> done = std::move(Job->Keys);
        const std::size_t rows = Job->Rows;
        Job.reset();
        PutInPlace(done->Sort(), rows, generation);
        return;
    }
    SortOnWorker(Job->Keys, generation);
}

void TWaveOrderModel::SortOnWorker(std::shared_ptr<TKeys> keys, int generation)
{
    const std::size_t rows = Job->Rows;
    // Gives up the job's share so that the worker holds the last one and frees the keys. The job
    // itself stays, which keeps Working() true and lets Stale() queue behind it.
    Job->Keys.reset();
    HandOff::Start(Pool, [this, keys = std::move(keys), rows, generation]() mutable {
        std::vector<std::uint32_t> order = keys->Sort();
        // The keys, and the bytes they kept, go on this thread.
        keys.reset();
        // The worker touches only the keys; Generation, Job and the order are left to this posted
        // function.
        HandOff::Post(this, [this, order = std::move(order), rows, generation]() mutable {
            // Job is not cleared here, as it may belong to a newer sort: a result of generation 4
            // arriving at generation 5 must leave job 5 alone.
            if (generation != Generation)
                return;
            Job.reset();
            PutInPlace(std::move(order), rows, generation);
            if (Due)
                Stale();
        });
    });
}

// Swaps in a new order as a layout change, not a reset, so that selection and current row follow
// their files. The order must be a permutation of the filter's rows 0 to rows - 1.
void TWaveOrderModel::PutInPlace(std::vector<std::uint32_t> order, std::size_t rows, int generation)
{
    if (generation != Generation)
        return;
    // Rows that came after the keys were taken wait at the end for the next sort.
    const auto now = static_cast<std::size_t>(Shown.rowCount());
    // With keys for 100 rows and 103 now present, rows 100 to 102 are added as they are. This
    // holds because insertions before the end and removals cancel the job, so late rows can only
    // be at the end.
    for (std::size_t row = rows; row < now; ++row)
        order.push_back(static_cast<std::uint32_t>(row));
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The filter's rows behind the persistent indexes must be read through the old Order, before
    // it is replaced.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> sources;
    sources.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        sources.push_back(SourceRow(static_cast<std::size_t>(index.row())));
    Order = std::move(order);
    Indexed = true;
    Count = static_cast<int>(Order.size());
    PositionsStale = true;
    BuildPositions();
    QModelIndexList after;
    after.reserve(before.size());
    // If an index stood on filter row 2 and the new order is {1, 2, 0}, Positions[2] is 1 and the
    // index moves to shown row 1.
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(static_cast<int>(Positions[sources[static_cast<std::size_t>(i)]]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    if (rows < now)
        Stale();
}

void TWaveOrderModel::SourceRowsInserted(int first, int last)
{
    const auto count = static_cast<std::uint32_t>(last - first + 1);
    const auto at = static_cast<std::uint32_t>(first);
    const bool atEnd = static_cast<std::size_t>(at) + count == static_cast<std::size_t>(Shown.rowCount());
    // Filter rows at or after the insertion move up, then the new ones are appended: Order {2, 0,
    // 1} with two rows put in at 1 becomes {4, 0, 3, 1, 2}.
    if (Indexed) {
        if (!atEnd)
            for (std::uint32_t& row : Order)
                row += row >= at ? count : 0;
        for (std::uint32_t row = at; row < at + count; ++row)
            Order.push_back(row);
        PositionsStale = true;
    }
    // Rows put in before the end change what a running sort's keys stand for.
    if (!atEnd && Job) {
        ++Generation;
        Job.reset();
        Slice->stop();
    }
    Count += static_cast<int>(count);
    endInsertRows();
    // Comes after endInsertRows() because a short list is sorted inside this call, and a layout
    // change may not begin within an insertion.
    Stale();
}

void TWaveOrderModel::SourceRowsAboutToBeRemoved(int first, int last)
{
    // A removal renumbers the filter's rows, so keys already taken, and an order being made from
    // them, would point at the wrong ones.
    if (Job) {
        ++Generation;
        Job.reset();
        Slice->stop();
    }
    if (!Indexed) {
        beginRemoveRows({}, first, last);
        return;
    }
    // Positions is needed to find the shown places, and must match Order before the loop starts
    // erasing from it.
    BuildPositions();
    std::vector<std::uint32_t> shown;
    for (int row = first; row <= last; ++row)
        shown.push_back(Positions[static_cast<std::size_t>(row)]);
    std::sort(shown.begin(), shown.end(), std::greater<>());
    // Each stretch of shown rows goes in one step, the lowest rows last so
    // that the others keep their places meanwhile.
    std::size_t i = 0;
    // Removed rows shown at 2, 5 and 6 are sorted to 6, 5, 2 and go as 5 to 6, then 2. Order and
    // Count shrink between begin and end of each step, so the view sees a matching row count. The
    // remaining entries keep the filter's old numbers until SourceRowsRemoved.
    while (i < shown.size()) {
        std::size_t j = i + 1;
        while (j < shown.size() && shown[j] + 1 == shown[j - 1])
            ++j;
        const auto low = static_cast<int>(shown[j - 1]);
        const auto high = static_cast<int>(shown[i]);
        beginRemoveRows({}, low, high);
        Order.erase(Order.begin() + low, Order.begin() + high + 1);
        Count = static_cast<int>(Order.size());
        endRemoveRows();
        i = j;
    }
    PositionsStale = true;
}

void TWaveOrderModel::SourceRowsRemoved(int first, int last)
{
    if (!Indexed) {
        Count -= last - first + 1;
        endRemoveRows();
        return;
    }
    // The shown rows and Count were dealt with before the removal; only the numbers are left to
    // close up. After filter rows 1 and 2 go, Order {4, 0, 3} becomes {2, 0, 1}.
    const auto count = static_cast<std::uint32_t>(last - first + 1);
    for (std::uint32_t& row : Order)
        row -= row > static_cast<std::uint32_t>(last) ? count : 0;
    PositionsStale = true;
    Stale();
}

void TWaveOrderModel::SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    if (!Indexed) {
        emit dataChanged(index(topLeft.row(), topLeft.column()), index(bottomRight.row(), bottomRight.column()));
    } else {
        // Neighbours in the filter may be shown far apart, and the signal carries one rectangle,
        // so it spans them: filter rows 3 and 4 shown at 10 and 2 report rows 2 to 10, with
        // unchanged rows between.
        BuildPositions();
        std::uint32_t low = UINT32_MAX;
        std::uint32_t high = 0;
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            low = std::min(low, Positions[static_cast<std::size_t>(row)]);
            high = std::max(high, Positions[static_cast<std::size_t>(row)]);
        }
        emit dataChanged(index(static_cast<int>(low), topLeft.column()),
                         index(static_cast<int>(high), bottomRight.column()));
    }
    // SortBy names a table column, while the signal speaks of shown places, hence the translation.
    // At -1 the test below fails and no sort is asked for.
    const int sorted = SortBy < 0 ? -1 : Table.ColumnOf(static_cast<TListColumn>(SortBy));
    if (sorted >= topLeft.column() && sorted <= bottomRight.column())
        Stale();
}

// Inverts Order on demand, so that a run of changes costs one rebuild at the next lookup. Order
// must be a permutation of 0 to its size - 1, since its entries index Positions unchecked.
void TWaveOrderModel::BuildPositions() const
{
    if (!PositionsStale)
        return;
    Positions.assign(Order.size(), 0);
    for (std::size_t row = 0; row < Order.size(); ++row)
        Positions[Order[row]] = static_cast<std::uint32_t>(row);
    PositionsStale = false;
}

std::uint32_t TWaveOrderModel::SourceRow(std::size_t row) const
{
    return Indexed ? Order[row] : static_cast<std::uint32_t>(row);
}

QModelIndex TWaveOrderModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.row() >= rowCount())
        return {};
    return Shown.index(static_cast<int>(SourceRow(static_cast<std::size_t>(proxyIndex.row()))), proxyIndex.column());
}

QModelIndex TWaveOrderModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    if (!Indexed)
        return index(sourceIndex.row(), sourceIndex.column());
    BuildPositions();
    const auto row = static_cast<std::size_t>(sourceIndex.row());
    // The filter may already have a row that Order does not hold yet; it has no shown place, so
    // the index is invalid.
    if (row >= Positions.size())
        return {};
    return index(static_cast<int>(Positions[row]), sourceIndex.column());
}

QModelIndex TWaveOrderModel::index(int row, int column, const QModelIndex& parent) const
{
    // Asked for every row each time the view lays them out: the columns are
    // counted when they change, not through the proxies each time.
    if (parent.isValid() || row < 0 || column < 0 || column >= Columns || row >= rowCount())
        return {};
    // The list is flat, so row and column say it all and no internal pointer is needed.
    return createIndex(row, column);
}

QModelIndex TWaveOrderModel::parent(const QModelIndex&) const
{
    return {};
}

int TWaveOrderModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return Count;
}

int TWaveOrderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

Qt::ItemFlags TWaveOrderModel::flags(const QModelIndex& index) const
{
    // The name, always the first column, is never edited.
    if (index.isValid() && index.column() == 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return QAbstractProxyModel::flags(index);
}

bool TWaveOrderModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

QVariant TWaveOrderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Columns are not reordered here, so the section passes unchanged. The base class would look
    // it up through an index in row 0, which an empty list lacks, and its headers would be lost.
    if (orientation == Qt::Horizontal)
        return Shown.headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}
