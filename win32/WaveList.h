// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave list: a virtual list view over the found files, in the search's
// order, shown as a list of names or as details with sortable columns. Rows
// are drawn from memory when the control asks for them, so 100,000 files
// cost no more to show than 100.

#include "windowlogic/WaveRow.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

class TWaveList {
public:
    explicit TWaveList(HWND list);

    // Full paths of the listed files, in search order.
    const std::vector<std::string>& Files() const { return Paths; }
    const TWaveRow& Row(std::size_t file) const { return Rows[file]; }

    void Clear();
    // Adds names at the end; the control shows them at the next ShowCount.
    void Append(std::vector<std::string>& paths);
    void ShowCount();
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
    void SortBy(int shownColumn);

    bool Notify(const NMHDR& header, LRESULT& result);

private:
    std::wstring Cell(std::size_t file, TWaveColumn column) const;
    std::wstring Cell(std::size_t file, TWaveColumn column, const std::string& path) const;
    // The list of names gets one width for all, wide enough for these too.
    void WidenFor(const std::vector<std::string>& paths);
    void ApplyNameWidth();
    void SetColumns(const std::vector<TWaveColumn>& columns);
    std::vector<TWaveColumn> WantedColumns() const;
    void Resort();
    std::size_t FileAt(int item) const;
    // Draws again the rows of files first..end that are in sight.
    void RedrawShown(std::size_t first, std::size_t end);

    HWND List;
    std::vector<std::string> Paths;
    std::vector<TWaveRow> Rows;
    std::vector<std::size_t> Order; // item -> file, while sorted
    std::vector<TWaveColumn> Columns;
    std::string Root;
    bool FolderShown = false;
    bool DetailsShown = false;
    bool CountDue = false;
    TWavePlan Plan;
    int SortColumn = -1; // a TWaveColumn, -1 for the search's order
    bool SortDown = false;
    int FileIcon = 0;
    std::size_t LongestMeasured = 0; // longest name in bytes whose width was measured
    int NameWidth = 0;
    mutable std::wstring Text; // the cell handed to the control
};
