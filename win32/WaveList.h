// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave list: a virtual list view over the found files, in the search's
// order, shown as a list of names or as details with sortable columns. Rows
// are drawn from memory when the control asks for them, so 100,000 files
// cost no more to show than 100. Sorting them all is done on a worker.

#include "win32/UiQueue.h"
#include "win32/Workers.h"
#include "windowlogic/WaveRow.h"

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TWaveList {
public:
    // A sort of the whole list runs as a job of workers; its order comes
    // back through queue.
    TWaveList(HWND list, TWorkers& workers, TUiQueue& queue);

    // Full paths of the listed files, in search order.
    const std::vector<std::string>& Files() const { return Paths; }
    const TWaveRow& Row(std::size_t file) const;

    void Clear();
    // Adds names at the end; the control shows them at the next ShowCount.
    void Append(std::vector<std::string>& paths);
    void ShowCount();
    bool CountDue() const { return CountPending; }
    // Details of files first.., read from their files.
    void SetRows(std::size_t first, std::vector<TWaveRow>& rows);
    // Files whose shown details no longer hold (they were just written).
    void ForgetRows(std::size_t first, std::size_t count);

    // The folder the Folder column is relative to, and whether it is shown.
    void SetRoot(const std::string& folder, bool showFolderColumn);
    // What the "Will write" column tells; it is there only while the
    // values differ from file to file.
    void SetPlan(const TWavePlan& plan);
    bool WillWriteShown() const;
    // Details (columns) or a list of names.
    void ShowDetails(bool details);
    bool DetailsVisible() const { return DetailsShown; }
    // Sorts the view by a shown column; the same column again reverses.
    // A new column is sorted on a worker: until its order comes, the list
    // keeps the order it had, with files new since then at its end.
    void SortBy(int shownColumn);
    bool Sorting() const { return SortPending; }
    // Drops a sort under way: it stops soon and brings nothing.
    void CancelSort();

    bool Notify(const NMHDR& header, LRESULT& result);

private:
    struct TPathBlock;
    struct TRowBlock;
    struct TSortInput;
    struct TSorted;
    std::wstring Cell(std::size_t file, TWaveColumn column) const;
    // The list of names gets one width for all, wide enough for these too.
    void WidenFor(const std::vector<std::string>& paths);
    void ApplyNameWidth();
    void SetColumns(const std::vector<TWaveColumn>& columns);
    std::vector<TWaveColumn> WantedColumns() const;
    // Sorts every file again on a worker (a column chosen, a plan that
    // changes keys); a sort under way is dropped.
    void Resort();
    void Sorted(int job, TSorted& sorted);
    // Puts files, new or with new details, in their sorted places: a batch
    // costs a binary search each and one pass of moves, not a sort of all,
    // so a sorted list keeps up with a search of 100,000.
    void Place(std::vector<std::uint32_t> files);
    void Place(std::size_t first, std::size_t end);
    bool SortedByDetails() const;
    std::wstring SortKey(std::size_t file) const;
    bool SortsBefore(std::size_t a, std::size_t b) const;
    std::size_t FileAt(int item) const;
    // A row to write: a block a sort on a worker reads is copied first.
    TWaveRow& WritableRow(std::size_t file);
    // Draws again the rows of files first..end that are in sight.
    void RedrawShown(std::size_t first, std::size_t end);

    HWND List;
    TWorkers& Workers;
    TUiQueue& Queue;
    std::vector<std::string> Paths;
    // The same paths a block of bytes a batch, which a sort on a worker
    // shares as they are: copying 100,000 paths for it would hold the
    // window for tens of milliseconds under wine.
    std::vector<std::shared_ptr<const TPathBlock>> PathBlocks;
    // The rows in blocks: growing them moves no row, however many there
    // are, and a sort on a worker takes the blocks as they are rather than
    // a copy of 100,000 rows (a tenth of a second under wine). A block
    // once handed to a sort is never written again; the window writes to
    // a copy of its own.
    static constexpr std::size_t RowsPerBlock = 256;
    std::vector<std::shared_ptr<TRowBlock>> RowBlocks;
    std::size_t RowCount = 0;
    // Files 0..Order.size() in ascending order of the sort column, ties in
    // search order, while sorted; read from the end when OrderDown. Files
    // past them are shown after them in search order, while a sort is on
    // its way.
    std::vector<std::uint32_t> Order;
    std::vector<std::wstring> Keys; // the sort column's texts, by file, for a text column
    bool OrderDown = false;
    // The sort on a worker: which job is the current one, the files its
    // copy of the list held, and those among them whose details have come
    // since, to be put in their places when its order comes.
    bool SortPending = false;
    int SortJob = 0;
    std::shared_ptr<std::atomic<bool>> SortCancel;
    std::size_t SortCovers = 0;
    std::vector<std::uint32_t> ChangedSince;
    std::vector<TWaveColumn> Columns;
    std::string Root;
    bool FolderShown = false;
    bool DetailsShown = false;
    bool CountPending = false;
    TWavePlan Plan;
    int SortColumn = -1; // a TWaveColumn, -1 for the search's order
    bool SortDown = false;
    int FileIcon = 0;
    std::size_t LongestMeasured = 0; // longest name in bytes whose width was measured
    int NameWidth = 0;
    mutable std::wstring Text; // the cell handed to the control
};
