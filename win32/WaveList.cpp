// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/WaveList.h"

#include "win32/Wide.h"

#include <shellapi.h>

#include <algorithm>
#include <numeric>

namespace {

std::size_t NameStart(const std::string& path)
{
    const std::size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? 0 : at + 1;
}

// The folder part of path below root, without delimiters at either end.
std::string RelativeFolder(const std::string& path, const std::string& root)
{
    std::string folder = path.substr(0, NameStart(path));
    std::size_t from = 0;
    if (folder.size() >= root.size() && folder.compare(0, root.size(), root) == 0)
        from = root.size();
    while (from < folder.size() && (folder[from] == '\\' || folder[from] == '/'))
        ++from;
    folder = folder.substr(from);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

std::wstring CellText(TWaveColumn column, const std::string& path, const TWaveRow& row, const std::string& root,
                      const TWavePlan& plan)
{
    switch (column) {
    case TWaveColumn::Name: return ShownPath(std::string_view(path).substr(NameStart(path)));
    case TWaveColumn::Folder: return ShownPath(RelativeFolder(path, root));
    case TWaveColumn::WillWrite: return Wide(WillWriteText(row, path, plan));
    default: return Wide(WaveCellText(row, column, plan.KeepExisting));
    }
}

// Ties keep the search's order, so that the order is a strict one and a
// file's place can be found by halving.
bool NumberBefore(double x, double y, std::size_t a, std::size_t b)
{
    return x < y || (x == y && a < b);
}

bool TextBefore(const std::wstring& x, const std::wstring& y, std::size_t a, std::size_t b)
{
    const int order =
        ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, LINGUISTIC_IGNORECASE | SORT_DIGITSASNUMBERS, x.c_str(),
                          static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), nullptr, nullptr, 0);
    return order == CSTR_LESS_THAN || (order == CSTR_EQUAL && a < b);
}

bool NeedsPath(TWaveColumn column)
{
    return column == TWaveColumn::Name || column == TWaveColumn::Folder || column == TWaveColumn::WillWrite;
}

// Sorts a run at a time and merges the runs, so that a sort no longer
// wanted stops within a run's time rather than at the end.
template <class TBefore>
bool SortUnlessCancelled(std::vector<std::uint32_t>& files, TBefore before, const std::atomic<bool>& cancel)
{
    constexpr std::size_t Run = 4096;
    const auto at = [&](std::size_t i) {
        return files.begin() + static_cast<std::ptrdiff_t>(std::min(i, files.size()));
    };
    for (std::size_t first = 0; first < files.size(); first += Run) {
        if (cancel.load())
            return false;
        std::sort(at(first), at(first + Run), before);
    }
    for (std::size_t width = Run; width < files.size(); width *= 2)
        for (std::size_t first = 0; first + width < files.size(); first += 2 * width) {
            if (cancel.load())
                return false;
            std::inplace_merge(at(first), at(first + width), at(first + 2 * width), before);
        }
    return !cancel.load();
}

int ColumnWidth(TWaveColumn column)
{
    static constexpr int Widths[] = {200, 120, 80, 190, 80, 50, 80, 60, 280, 160};
    return Widths[static_cast<int>(column)];
}

} // namespace

struct TWaveList::TRowBlock {
    std::vector<TWaveRow> Rows;
    bool Shared = false; // a sort on a worker reads it
};

struct TWaveList::TPathBlock {
    std::string Bytes; // the paths end to end
    std::vector<std::uint32_t> Ends;
};

// What a sort on a worker works from: the blocks of paths and rows as
// they were when it started, which the window no longer writes, since the
// list goes on growing and changing meanwhile.
struct TWaveList::TSortInput {
    TWaveColumn Column{};
    std::vector<std::shared_ptr<const TPathBlock>> Paths;
    std::vector<std::shared_ptr<const TRowBlock>> Rows;
    std::string Root;
    TWavePlan Plan;
};

// A sort's result: the order, and a text column's keys, which the window
// goes on placing new files among.
struct TWaveList::TSorted {
    std::vector<std::uint32_t> Order;
    std::vector<std::wstring> Keys;
};

TWaveList::TWaveList(HWND list, TWorkers& workers, TUiQueue& queue) : List(list), Workers(workers), Queue(queue)
{
    ListView_SetExtendedListViewStyle(List, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_HEADERDRAGDROP);
    // The system's icon for a WAV file, in a list of its own without alpha:
    // blending the system list's icons costs most of a list's drawing under
    // wine, and every row shows the same one.
    SHFILEINFOW info{};
    if (::SHGetFileInfoW(L"x.wav", FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                         SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES) &&
        info.hIcon) {
        const int side = ::GetSystemMetricsForDpi(SM_CXSMICON, ::GetDpiForWindow(List));
        const HIMAGELIST images = ImageList_Create(side, side, ILC_COLOR24 | ILC_MASK, 1, 1);
        FileIcon = ImageList_AddIcon(images, info.hIcon);
        ::DestroyIcon(info.hIcon);
        ListView_SetImageList(List, images, LVSIL_SMALL);
    }
    SetColumns(WantedColumns());
}

std::vector<TWaveColumn> TWaveList::WantedColumns() const
{
    // The list of names is the details view with the name alone.
    if (!DetailsShown)
        return {TWaveColumn::Name};
    std::vector<TWaveColumn> columns;
    for (int c = 0; c < static_cast<int>(TWaveColumn::Count); ++c) {
        const auto column = static_cast<TWaveColumn>(c);
        if (column == TWaveColumn::Folder && !FolderShown)
            continue;
        if (column == TWaveColumn::WillWrite && !ValuesPerFile(Plan.Settings, Plan.Choices))
            continue;
        columns.push_back(column);
    }
    return columns;
}

void TWaveList::SetColumns(const std::vector<TWaveColumn>& columns)
{
    if (columns == Columns)
        return;
    // Widths the user gave a column outlive its neighbours coming and going.
    std::vector<int> widths(static_cast<std::size_t>(TWaveColumn::Count), 0);
    for (std::size_t i = 0; i < Columns.size(); ++i)
        widths[static_cast<std::size_t>(Columns[i])] = ListView_GetColumnWidth(List, static_cast<int>(i));
    while (ListView_DeleteColumn(List, 0)) {
    }
    const int dpi = static_cast<int>(::GetDpiForWindow(List));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::wstring title = Wide(WaveColumnTitle(columns[i]));
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = WaveColumnIsNumber(columns[i]) ? LVCFMT_RIGHT : LVCFMT_LEFT;
        const int kept = widths[static_cast<std::size_t>(columns[i])];
        column.cx = kept > 0 ? kept : ::MulDiv(ColumnWidth(columns[i]), dpi, 120);
        column.pszText = const_cast<wchar_t*>(title.c_str());
        ListView_InsertColumn(List, static_cast<int>(i), &column);
    }
    Columns = columns;
}

void TWaveList::WidenFor(const std::vector<std::string>& paths)
{
    // Left to itself the list of names measures every name each time it
    // grows, which costs seconds for 100,000 names: it gets one width for
    // all, from the names longest in bytes, measured once each.
    std::vector<const std::string*> longer;
    for (const std::string& path : paths)
        if (path.size() - NameStart(path) > LongestMeasured)
            longer.push_back(&path);
    if (longer.empty())
        return;
    constexpr std::size_t Measured = 64;
    const std::size_t count = std::min(Measured, longer.size());
    std::partial_sort(longer.begin(), longer.begin() + static_cast<std::ptrdiff_t>(count), longer.end(),
                      [](const std::string* a, const std::string* b) {
                          return a->size() - NameStart(*a) > b->size() - NameStart(*b);
                      });
    const HDC dc = ::GetDC(List);
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(List, WM_GETFONT, 0, 0)));
    int widest = NameWidth;
    for (std::size_t i = 0; i < count; ++i) {
        const std::wstring name = CellText(TWaveColumn::Name, *longer[i], TWaveRow{}, Root, Plan);
        SIZE size{};
        ::GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
        LongestMeasured = std::max(LongestMeasured, longer[i]->size() - NameStart(*longer[i]));
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(List, dc);
    if (widest > NameWidth) {
        NameWidth = widest;
        ApplyNameWidth();
    }
}

void TWaveList::ApplyNameWidth()
{
    if (DetailsShown || NameWidth == 0)
        return;
    const int icon = ::GetSystemMetricsForDpi(SM_CXSMICON, ::GetDpiForWindow(List));
    ListView_SetColumnWidth(List, 0, NameWidth + icon + ::MulDiv(16, static_cast<int>(::GetDpiForWindow(List)), 96));
}

void TWaveList::Clear()
{
    LongestMeasured = 0;
    NameWidth = 0;
    Paths.clear();
    RowBlocks.clear();
    RowCount = 0;
    PathBlocks.clear();
    // A sort under way is of files that are gone.
    CancelSort();
    Order.clear();
    Keys.clear();
    OrderDown = SortDown;
    CountPending = false;
    ListView_SetItemCountEx(List, 0, 0);
}

void TWaveList::Append(std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    WidenFor(paths);
    auto block = std::make_shared<TPathBlock>();
    for (const std::string& path : paths) {
        block->Bytes += path;
        block->Ends.push_back(static_cast<std::uint32_t>(block->Bytes.size()));
    }
    PathBlocks.push_back(std::move(block));
    const std::size_t first = Paths.size();
    Paths.insert(Paths.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    for (RowCount = first; RowCount < Paths.size(); ++RowCount) {
        if (RowCount % RowsPerBlock == 0)
            RowBlocks.push_back(std::make_shared<TRowBlock>());
        else if (RowBlocks.back()->Shared)
            RowBlocks.back() = std::make_shared<TRowBlock>(TRowBlock{RowBlocks.back()->Rows, false});
        RowBlocks.back()->Rows.emplace_back();
    }
    Place(first, Paths.size());
    CountPending = true;
}

void TWaveList::ShowCount()
{
    // Once for all the names that came in a turn of the window's work: the
    // control lays itself out again at each new count.
    if (!CountPending)
        return;
    CountPending = false;
    ListView_SetItemCountEx(List, static_cast<int>(Paths.size()), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

void TWaveList::SetRows(std::size_t first, std::vector<TWaveRow>& rows)
{
    if (first >= RowCount)
        return;
    const std::size_t count = std::min(rows.size(), RowCount - first);
    for (std::size_t i = 0; i < count; ++i)
        WritableRow(first + i) = std::move(rows[i]);
    if (SortedByDetails()) {
        if (!SortPending)
            Place(first, first + count);
        else
            for (std::size_t file = first; file < std::min(first + count, SortCovers); ++file)
                ChangedSince.push_back(static_cast<std::uint32_t>(file));
        ::InvalidateRect(List, nullptr, FALSE);
    } else {
        RedrawShown(first, first + count);
    }
}

void TWaveList::ForgetRows(std::size_t first, std::size_t count)
{
    count = std::min(count, RowCount - std::min(first, RowCount));
    for (std::size_t i = first; i < first + count; ++i)
        WritableRow(i) = TWaveRow{};
    if (SortedByDetails())
        ::InvalidateRect(List, nullptr, FALSE);
    else
        RedrawShown(first, first + count);
}

void TWaveList::RedrawShown(std::size_t first, std::size_t end)
{
    // The list of names shows nothing of the details; the details view
    // draws again only the rows in sight. A whole list drawn again costs a
    // good part of a second under wine, and details come in batches of a
    // hundred many times a second.
    if (!DetailsShown)
        return;
    const auto top = static_cast<std::size_t>(ListView_GetTopIndex(List));
    const auto bottom = top + static_cast<std::size_t>(ListView_GetCountPerPage(List)) + 1;
    const std::size_t from = std::max(first, top), to = std::min(end, bottom);
    if (from < to)
        ListView_RedrawItems(List, static_cast<int>(from), static_cast<int>(to - 1));
}

void TWaveList::SetRoot(const std::string& folder, bool showFolderColumn)
{
    Root = folder;
    FolderShown = showFolderColumn;
    SetColumns(WantedColumns());
}

void TWaveList::SetPlan(const TWavePlan& plan)
{
    Plan = plan;
    SetColumns(WantedColumns());
    if (SortColumn == static_cast<int>(TWaveColumn::WillWrite) || SortColumn == static_cast<int>(TWaveColumn::Status))
        Resort();
    ::InvalidateRect(List, nullptr, FALSE);
}

bool TWaveList::WillWriteShown() const
{
    return std::find(Columns.begin(), Columns.end(), TWaveColumn::WillWrite) != Columns.end();
}

void TWaveList::ShowDetails(bool details)
{
    // One view of the control for both: its list mode draws in a time that
    // grows with the number of names under wine (13 s at 100,000), its
    // details mode only with the rows in sight.
    DetailsShown = details;
    const LONG_PTR style = ::GetWindowLongPtrW(List, GWL_STYLE);
    ::SetWindowLongPtrW(List, GWL_STYLE, details ? style & ~LVS_NOCOLUMNHEADER : style | LVS_NOCOLUMNHEADER);
    ::SetWindowPos(List, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    SetColumns(WantedColumns());
    ApplyNameWidth();
}

void TWaveList::SortBy(int shownColumn)
{
    if (shownColumn < 0 || static_cast<std::size_t>(shownColumn) >= Columns.size())
        return;
    const int column = static_cast<int>(Columns[static_cast<std::size_t>(shownColumn)]);
    // The same column again only reads the order from its other end, at
    // once, or when it comes if it is still being sorted.
    if (column == SortColumn) {
        SortDown = !SortDown;
        if (!SortPending)
            OrderDown = SortDown;
    } else {
        SortDown = false;
        SortColumn = column;
        Resort();
    }
    // The arrow in the header says which way.
    const HWND header = ListView_GetHeader(List);
    for (int i = 0; i < static_cast<int>(Columns.size()); ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, i, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == shownColumn)
            item.fmt |= SortDown ? HDF_SORTDOWN : HDF_SORTUP;
        Header_SetItem(header, i, &item);
    }
    ::InvalidateRect(List, nullptr, FALSE);
}

bool TWaveList::SortedByDetails() const
{
    return SortColumn >= 0 && SortColumn != static_cast<int>(TWaveColumn::Name) &&
           SortColumn != static_cast<int>(TWaveColumn::Folder);
}

std::wstring TWaveList::SortKey(std::size_t file) const
{
    return Cell(file, static_cast<TWaveColumn>(SortColumn));
}

bool TWaveList::SortsBefore(std::size_t a, std::size_t b) const
{
    const auto column = static_cast<TWaveColumn>(SortColumn);
    if (WaveColumnIsNumber(column))
        return NumberBefore(WaveSortNumber(Row(a), column), WaveSortNumber(Row(b), column), a, b);
    return TextBefore(Keys[a], Keys[b], a, b);
}

void TWaveList::Resort()
{
    CancelSort();
    const int job = SortJob;
    if (SortColumn < 0 || Paths.empty()) {
        Order.clear();
        Keys.clear();
        OrderDown = SortDown;
        return;
    }
    // Handing over the blocks is all the window does: the keys are made,
    // and the files sorted, on the worker. Comparing texts as the user's
    // language orders them costs seconds for 100,000 files under wine.
    auto input = std::make_shared<TSortInput>();
    input->Column = static_cast<TWaveColumn>(SortColumn);
    if (NeedsPath(input->Column))
        input->Paths = PathBlocks;
    if (input->Column != TWaveColumn::Name && input->Column != TWaveColumn::Folder) {
        input->Rows.reserve(RowBlocks.size());
        for (const std::shared_ptr<TRowBlock>& block : RowBlocks) {
            block->Shared = true;
            input->Rows.push_back(block);
        }
    }
    input->Root = Root;
    input->Plan = Plan;
    SortPending = true;
    SortCovers = Paths.size();
    SortCancel = std::make_shared<std::atomic<bool>>(false);
    Workers.Start([this, queue = &Queue, job, count = Paths.size(), input, cancel = SortCancel] {
        TSorted sorted;
        sorted.Order.resize(count);
        std::iota(sorted.Order.begin(), sorted.Order.end(), 0u);
        bool done = false;
        const auto row = [&](std::size_t file) -> const TWaveRow& {
            return input->Rows[file / RowsPerBlock]->Rows[file % RowsPerBlock];
        };
        if (WaveColumnIsNumber(input->Column)) {
            std::vector<double> numbers(count);
            for (std::size_t file = 0; file < count; ++file)
                numbers[file] = WaveSortNumber(row(file), input->Column);
            done = SortUnlessCancelled(
                sorted.Order,
                [&](std::uint32_t a, std::uint32_t b) { return NumberBefore(numbers[a], numbers[b], a, b); }, *cancel);
        } else {
            static const TWaveRow NoRow{};
            sorted.Keys.reserve(count);
            std::string path;
            std::size_t block = 0, inBlock = 0;
            for (std::size_t file = 0; file < count && !cancel->load(); ++file) {
                if (!input->Paths.empty()) {
                    while (inBlock == input->Paths[block]->Ends.size()) {
                        ++block;
                        inBlock = 0;
                    }
                    const TPathBlock& paths = *input->Paths[block];
                    const std::size_t from = inBlock == 0 ? 0 : paths.Ends[inBlock - 1];
                    path.assign(paths.Bytes, from, paths.Ends[inBlock] - from);
                    ++inBlock;
                }
                sorted.Keys.push_back(
                    CellText(input->Column, path, input->Rows.empty() ? NoRow : row(file), input->Root, input->Plan));
            }
            if (cancel->load())
                return;
            const std::vector<std::wstring>& keys = sorted.Keys;
            done = SortUnlessCancelled(
                sorted.Order, [&](std::uint32_t a, std::uint32_t b) { return TextBefore(keys[a], keys[b], a, b); },
                *cancel);
        }
        if (!done)
            return;
        queue->Post([this, job, sorted = std::move(sorted)]() mutable { Sorted(job, sorted); });
    });
}

void TWaveList::CancelSort()
{
    if (SortCancel)
        SortCancel->store(true);
    ++SortJob;
    SortPending = false;
    ChangedSince.clear();
}

void TWaveList::Sorted(int job, TSorted& sorted)
{
    if (job != SortJob || !SortPending)
        return;
    SortPending = false;
    Order = std::move(sorted.Order);
    Keys = std::move(sorted.Keys);
    OrderDown = SortDown;
    // What came while it was sorted: new files, and files whose details
    // changed. A few batches' worth are put in their places here; more are
    // sorted again with the rest on a worker, the order just come shown
    // meanwhile.
    constexpr std::size_t PlacedHere = 512;
    std::vector<std::uint32_t> late = std::move(ChangedSince);
    ChangedSince.clear();
    for (std::size_t file = SortCovers; file < Paths.size(); ++file)
        late.push_back(static_cast<std::uint32_t>(file));
    if (late.size() > PlacedHere)
        Resort();
    else
        Place(std::move(late));
    ::InvalidateRect(List, nullptr, FALSE);
}

void TWaveList::Place(std::size_t first, std::size_t end)
{
    if (SortColumn < 0 || SortPending || first >= end)
        return;
    std::vector<std::uint32_t> files(end - first);
    std::iota(files.begin(), files.end(), static_cast<std::uint32_t>(first));
    Place(std::move(files));
}

void TWaveList::Place(std::vector<std::uint32_t> batch)
{
    if (SortColumn < 0 || SortPending || batch.empty())
        return;
    // The files out of the order, with their new keys.
    std::sort(batch.begin(), batch.end());
    batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
    if (batch.front() < Order.size())
        std::erase_if(Order, [&](std::uint32_t file) { return std::binary_search(batch.begin(), batch.end(), file); });
    if (!WaveColumnIsNumber(static_cast<TWaveColumn>(SortColumn))) {
        Keys.resize(Paths.size());
        for (std::uint32_t file : batch)
            Keys[file] = SortKey(file);
    }
    const auto before = [this](std::size_t a, std::size_t b) { return SortsBefore(a, b); };
    std::sort(batch.begin(), batch.end(), before);
    // Each one's place among the rest by halving, then one pass that moves
    // the rest up to make room.
    std::vector<std::uint32_t> merged;
    merged.reserve(Order.size() + batch.size());
    auto from = Order.begin();
    for (std::uint32_t file : batch) {
        const auto at = std::upper_bound(from, Order.end(), file, before);
        merged.insert(merged.end(), from, at);
        merged.push_back(file);
        from = at;
    }
    merged.insert(merged.end(), from, Order.end());
    Order = std::move(merged);
}

std::size_t TWaveList::FileAt(int item) const
{
    const auto at = static_cast<std::size_t>(item);
    if (SortColumn < 0 || at >= Order.size())
        return at;
    return OrderDown ? Order[Order.size() - 1 - at] : Order[at];
}

std::wstring TWaveList::Cell(std::size_t file, TWaveColumn column) const
{
    return CellText(column, Paths[file], Row(file), Root, Plan);
}

const TWaveRow& TWaveList::Row(std::size_t file) const
{
    return RowBlocks[file / RowsPerBlock]->Rows[file % RowsPerBlock];
}

TWaveRow& TWaveList::WritableRow(std::size_t file)
{
    std::shared_ptr<TRowBlock>& block = RowBlocks[file / RowsPerBlock];
    if (block->Shared)
        block = std::make_shared<TRowBlock>(TRowBlock{block->Rows, false});
    return block->Rows[file % RowsPerBlock];
}

bool TWaveList::Notify(const NMHDR& header, LRESULT& result)
{
    switch (header.code) {
    case LVN_GETDISPINFOW: {
        auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
        const std::size_t file = FileAt(info.item.iItem);
        if (file >= Paths.size())
            return true;
        if (info.item.mask & LVIF_TEXT) {
            const auto shown = static_cast<std::size_t>(info.item.iSubItem);
            Text = shown < Columns.size() ? Cell(file, Columns[shown]) : std::wstring();
            if (info.item.cchTextMax > 0) {
                const std::size_t n = std::min(Text.size(), static_cast<std::size_t>(info.item.cchTextMax - 1));
                std::copy_n(Text.c_str(), n, info.item.pszText);
                info.item.pszText[n] = L'\0';
            }
        }
        if (info.item.mask & LVIF_IMAGE)
            info.item.iImage = FileIcon;
        result = 0;
        return true;
    }
    case LVN_COLUMNCLICK:
        SortBy(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
        result = 0;
        return true;
    default: return false;
    }
}
