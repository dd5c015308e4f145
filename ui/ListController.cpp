// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ListController.h"

#include "ui/DesignScale.h"
#include "ui/NativePath.h"
#include "ui/Panels.h"
#include "ui/ShellTree.h"
#include "ui/SoundListen.h"
#include "ui/Controls.h"
#include "ui/ListFilterBar.h"
#include "ui/RowValues.h"
#include "ui/WaveFilterModel.h"
#include "ui/WaveListModel.h"
#include "ui/WaveOrderModel.h"
#include "ui/WaveSearch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <iterator>

using DesignScale::Scaled;

namespace {

std::size_t HostNameStart(std::string_view path)
{
    return NativePath::NameStart(path);
}

} // namespace

TListController::TListController(TFileViewPanel& view, QObject* parent)
    : QObject(parent), View(view), WaveFiles(&HostNameStart)
{
    WaveList = new TWaveListModel(WaveFiles, this);
    // Both views show what the filter lets through.
    ShownWaves = new TWaveFilterModel(*WaveList, this);
    WaveNames = new TWaveNameModel(*ShownWaves, this);
    View.lvWaves->setModel(WaveNames);

    // The details view sorts through a proxy; the list and the run keep the
    // search's order.
    SortedWaves = new TWaveOrderModel(*WaveList, *ShownWaves, this);
    View.lvWavesDetails->setModel(SortedWaves);
    QHeaderView* header = View.lvWavesDetails->header();
    // Columns can be dragged into the order a user reads them in; the model
    // keeps its own, which the run and the saved details do not depend on.
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Columns are fitted to the rows in view and a few hundred around them,
    // however long the list.
    header->setResizeContentsPrecision(250);
    View.lvWavesDetails->setSortingEnabled(true);
    ResetColumns();

    connect(View.WaveViews, &QStackedWidget::currentChanged, this, [this] {
        if (View.WaveViews->currentWidget() == View.lvWavesDetails)
            FitColumns();
        // Go! takes the selection of the view shown.
        ShowCount();
    });
    RowValues = new TRowValueDelegate(View.lvWavesDetails);

    Filter = new TListFilterBar(View.Panel1);
    QWidget::setTabOrder(View.ShellTree1, Filter->edtFilter);
    QWidget::setTabOrder(Filter->edtFilter, Filter->cbShowOnly);
    QWidget::setTabOrder(Filter->cbShowOnly, View.lvWaves);
    connect(Filter, &TListFilterBar::Changed, this, &TListController::FilterChanged);
    // The count line follows the rows shown and selected.
    connect(ShownWaves, &QAbstractItemModel::rowsInserted, this, &TListController::ShownChanged);
    connect(ShownWaves, &QAbstractItemModel::rowsRemoved, this, &TListController::ShownChanged);
    connect(ShownWaves, &QAbstractItemModel::modelReset, this, &TListController::ShownChanged);
    connect(ShownWaves, &TWaveFilterModel::Refiltered, this, [this] { emit StateChanged(); });
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(View.lvWaves), static_cast<QAbstractItemView*>(View.lvWavesDetails)})
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ShowCount(); });

    WaveSearch = new TWaveSearch(this);
    connect(WaveSearch, &TWaveSearch::Names, this, &TListController::ShowNames);
    connect(WaveSearch, &TWaveSearch::SearchEnded, this, &TListController::SearchEnded);
    connect(WaveSearch, &TWaveSearch::Details, this,
            [this](std::size_t first, const std::vector<TWaveDetails>& details) {
                std::vector<TWaveDetails> rows = details;
                WaveList->SetDetails(first, rows);
            });
    connect(WaveSearch, &TWaveSearch::DetailsEnded, this, [this] {
        List.DetailsEnded();
        FitColumns();
        ShowCount();
    });
    SoundListen = new TSoundListen(this);
    SoundListen->OnHeard = [this](std::size_t row, const TSoundValues& values, std::size_t done, std::size_t total) {
        WaveList->SetSound(row, values);
        Heard = QStringLiteral("Working out values from the sound... %1 of %2 files").arg(done).arg(total);
        ShowSearchState();
    };
    SoundListen->OnEnded = [this] {
        Heard.clear();
        ShowSearchState();
    };
    SearchDelay = new QTimer(this);
    SearchDelay->setSingleShot(true);
    SearchDelay->setInterval(150);
    connect(SearchDelay, &QTimer::timeout, this, &TListController::StartSearch);
    NamesDue = new QTimer(this);
    NamesDue->setSingleShot(true);
    NamesDue->setInterval(30);
    connect(NamesDue, &QTimer::timeout, this, &TListController::FlushNames);
}

TListController::~TListController()
{
    // The workers go before the list they fill.
    delete SoundListen;
    SoundListen = nullptr;
    delete WaveSearch;
    WaveSearch = nullptr;
}

int TListController::SearchDelayMs() const
{
    return SearchDelay->interval();
}

void TListController::SetSearchDelayMs(int ms)
{
    SearchDelay->setInterval(ms);
}

void TListController::ResetColumns()
{
    QHeaderView* header = View.lvWavesDetails->header();
    const int widths[WaveColumnCount] = {200, 120, 80, 190, 80, 50, 80, 60, 280, 160};
    for (int column = 0; column < WaveColumnCount; ++column)
        if (WaveList->ColumnOf(TListColumn(column)) >= 0)
            header->resizeSection(WaveList->ColumnOf(TListColumn(column)), Scaled(widths[column]));
    FolderColumnWidth = Scaled(widths[ColFolder]);
    for (int column = 0; column < header->count(); ++column)
        header->moveSection(header->visualIndex(column), column);
}

void TListController::ShowPlan(const TAcidSettings& settings, const TValueChoices& choices, bool keepExisting)
{
    const bool wasShown = WaveList->WillWriteShown();
    WaveList->SetPlan(settings, choices, keepExisting);
    ShownWaves->PlanChanged();
    if (WaveList->WillWriteShown() && !wasShown)
        View.lvWavesDetails->header()->resizeSection(WaveList->ColumnOf(ColWillWrite), Scaled(280));
    if (WaveList->WillWriteShown() && List.DetailsFilled())
        FitColumns();
    Listen();
}

void TListController::Listen()
{
    if (!WaveList->PlanAsksSound() || !List.Complete() || HeldForRun) {
        if (SoundListen->Busy()) {
            SoundListen->Cancel();
            Heard.clear();
            ShowSearchState();
        }
        return;
    }
    const std::size_t first = WaveList->FirstUnheard();
    if (SoundListen->Busy() || first >= ShownNames())
        return;
    SoundListen->Start(first, WaveFiles);
}

void TListController::SelectionChanged()
{
    const std::string path = View.ShellTree1->Path();
    const TListStep step = List.Selected(path, View.ShellTree1->SelectionLost());
    if (step == TListStep::Held)
        return;
    View.Label1->SetPath(DisplayPath(path));
    // Whatever was being searched or read is of another folder now.
    WaveSearch->Cancel();
    SoundListen->Cancel();
    Heard.clear();
    DropPendingNames();
    SearchDelay->stop();
    if (step == TListStep::SearchLater)
        SearchDelay->start();
    else if (step == TListStep::ClearGone)
        WaveList->Clear();
    Changed();
}

void TListController::SubFoldersClicked()
{
    // The box changes what the list is of: search again at once.
    if (List.SubFoldersCallForSearch())
        StartSearch();
}

void TListController::SearchAgain()
{
    if (List.CanSearchAgain())
        StartSearch();
}

void TListController::StopSearch()
{
    if (List.StopRequested() != TListStep::StopSearch)
        return;
    WaveSearch->Cancel();
    SearchDelay->stop();
    // What was found before the stop is shown.
    FlushNames();
    Changed();
}

void TListController::StartSearch()
{
    SearchDelay->stop();
    if (List.SearchDue(View.cbxSubDirs->isChecked()) != TListStep::Search)
        return;
    WaveSearch->Cancel();
    SoundListen->Cancel();
    Heard.clear();
    DropPendingNames();
    ClearList();
    // Room for a million names from the start: growing the list later moves
    // every name in it within one turn of the event loop (50 ms for 370,000
    // on a loaded machine). Only address space until names arrive: the
    // pages are touched as they are filled.
    WaveFiles.Reserve(std::size_t{1} << 20);
    // Files' own values hold while the list is of their folder: searched
    // again, or with its sub-folders, it still lists them.
    if (List.Folder() != OwnValuesFolder) {
        WaveList->ForgetOwnValues();
        OwnValuesFolder = List.Folder();
    }
    WaveList->SetRoot(List.Folder());
    WaveList->SetItemSize({});
    LongestMeasured = 0;
    ShowFolderColumn(List.Recursive());
    WaveSearch->Start(List.Folder(), List.Recursive());
    Changed();
}

void TListController::ShowFolderColumn(bool show)
{
    QHeaderView* header = View.lvWavesDetails->header();
    if (!show && WaveList->ColumnOf(ColFolder) >= 0)
        FolderColumnWidth = header->sectionSize(WaveList->ColumnOf(ColFolder));
    WaveList->ShowFolderColumn(show);
    if (show)
        header->resizeSection(WaveList->ColumnOf(ColFolder), FolderColumnWidth);
}

void TListController::FitColumns()
{
    QTreeView* details = View.lvWavesDetails;
    // Measuring lays the view's rows out: a hidden view is measured when it
    // is shown.
    if (!details->isVisible())
        return;
    // QTreeView's own measure, through its public face.
    const QAbstractItemView* view = details;
    QHeaderView* header = details->header();
    // The names' width is known for every file from the list's item size;
    // the other columns are measured over the rows the view measures (the
    // shown ones and up to its precision around them).
    const int nameWidth = WaveList->GetItemSize().isValid() ? WaveList->GetItemSize().width() : 0;
    for (int column = 0; column + 1 < header->count(); ++column) {
        int wanted = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
        if (column == WaveList->ColumnOf(ColName))
            wanted = std::max(wanted, nameWidth);
        if (header->sectionSize(column) < wanted)
            header->resizeSection(column, wanted);
    }
}

void TListController::ShowNames(const std::vector<std::string>& batch)
{
    // Names are put in the list as they come, where they take little room,
    // and shown in parts: every insert makes the views lay out the whole
    // list again, so names that come fast are shown a few times a second,
    // the first ones at once.
    const bool first = WaveFiles.empty();
    for (const std::string& path : batch)
        WaveFiles.Add(path);
    if (first)
        FlushNames();
    else if (!NamesDue->isActive())
        NamesDue->start();
}

std::size_t TListController::ShownNames() const
{
    return static_cast<std::size_t>(WaveList->rowCount());
}

void TListController::FlushNames()
{
    NamesDue->stop();
    NamesDue->setInterval(30);
    const std::size_t shown = ShownNames();
    if (shown >= WaveFiles.size())
        return;
    // A long list comes in parts, so that no turn of the event loop carries
    // more than one part's work, whatever the search has found meanwhile.
    // Each part makes the details view lay out every row it has again, so
    // parts grow with the list: a million names take a dozen layouts, not
    // hundreds.
    const std::size_t partSize = std::max<std::size_t>(8192, shown / 2);
    const std::size_t partEnd = std::min(WaveFiles.size(), shown + partSize);
    // Only names longer in bytes than any measured so far can need a wider
    // item, and only a wider item makes the list lay itself out again.
    std::vector<std::string> longer;
    for (std::size_t row = shown; row < partEnd; ++row) {
        const std::string_view name = WaveFiles.Name(row);
        if (name.size() > LongestMeasured)
            longer.emplace_back(name);
    }
    QListView* list = View.lvWaves;
    if (!longer.empty()) {
        const QSize size = WaveItemSize(longer, list->fontMetrics(), list->iconSize().width());
        for (const std::string& name : longer)
            LongestMeasured = std::max(LongestMeasured, name.size());
        const QSize now = WaveList->GetItemSize();
        if (!now.isValid() || size.width() > now.width()) {
            WaveList->SetItemSize(now.isValid() ? size.expandedTo(now) : size);
            if (shown > 0)
                list->doItemsLayout();
        }
    }
    WaveList->Reveal(partEnd - shown);
    if (partEnd < WaveFiles.size())
        NamesDue->start(0);
    const bool firstNames = List.Files() == 0;
    List.NamesShown(partEnd);
    if (firstNames)
        FitColumns();
    if (partEnd == WaveFiles.size() && EndPending) {
        const TSearchEnd end = *EndPending;
        EndPending.reset();
        SearchEnded(end.Complete, end.Exists);
        return;
    }
    ShowSearchState();
}

void TListController::SearchEnded(bool complete, bool exists)
{
    if (ShownNames() < WaveFiles.size()) {
        // The end is told once the last names are shown.
        EndPending = TSearchEnd{complete, exists};
        FlushNames();
        return;
    }
    if (List.SearchEnded(complete, exists) == TListStep::ClearGone) {
        FolderGone();
    } else {
        FitColumns();
        // Every name is in and the list no longer grows: the worker reads
        // its paths from the list itself.
        if (complete)
            WaveSearch->ReadDetails(0, WaveFiles);
    }
    Changed();
}

void TListController::FolderGone()
{
    WaveSearch->Cancel();
    SoundListen->Cancel();
    Heard.clear();
    DropPendingNames();
    SearchDelay->stop();
    WaveList->Clear();
}

void TListController::ClearList()
{
    // The widths and the order the user gave the columns outlive the reset.
    QHeaderView* header = View.lvWavesDetails->header();
    std::vector<int> widths;
    std::vector<int> order; // logical columns, left to right
    for (int column = 0; column < header->count(); ++column) {
        widths.push_back(header->sectionSize(column));
        order.push_back(header->logicalIndex(column));
    }
    const int sortColumn = header->sortIndicatorSection();
    const Qt::SortOrder sortOrder = header->sortIndicatorOrder();
    WaveList->Clear();
    for (int column = 0; column < header->count() && column < static_cast<int>(widths.size()); ++column)
        header->resizeSection(column, widths[static_cast<std::size_t>(column)]);
    for (int visual = 0; visual < header->count() && visual < static_cast<int>(order.size()); ++visual)
        header->moveSection(header->visualIndex(order[static_cast<std::size_t>(visual)]), visual);
    header->setSortIndicator(sortColumn, sortOrder);
}

void TListController::DropPendingNames()
{
    NamesDue->stop();
    WaveFiles.Truncate(ShownNames());
    EndPending.reset();
}

void TListController::HoldForRun(const TRunFiles* runFiles)
{
    RunRows.clear();
    if (runFiles && runFiles->Scope != TRunScope::All)
        RunRows = runFiles->Rows;
    // Details still being read would be of the files before the run. The run
    // works out the sound itself, as it stamps.
    WaveSearch->Cancel();
    SoundListen->Cancel();
    Heard.clear();
    HeldForRun = true;
    List.Hold();
}

void TListController::RunEnded(std::size_t staleRows)
{
    // The rows show what the files hold now, read back from them.
    HeldForRun = false;
    if (RunRows.empty()) {
        WaveList->ForgetDetails(0, staleRows);
    } else {
        // Stretch by stretch, so that a run of a few rows tells few.
        const std::size_t count = std::min(staleRows, RunRows.size());
        std::size_t first = 0;
        while (first < count) {
            std::size_t end = first + 1;
            while (end < count && RunRows[end] == RunRows[end - 1] + 1)
                ++end;
            WaveList->ForgetDetails(RunRows[first], end - first);
            first = end;
        }
        RunRows.clear();
    }
    const bool rereading = ShownNames() > 0;
    if (rereading)
        WaveSearch->ReadDetails(0, WaveFiles);
    const bool selectionWaits = List.Release(rereading);
    Changed();
    if (selectionWaits)
        SelectionChanged();
}

void TListController::ShowAudition(const QString& text)
{
    Audition = text;
    ShowSearchState();
}

void TListController::ShowSearchState()
{
    QString text = Audition.isEmpty() ? QString::fromStdString(SearchStateText(List.State(), List.Files())) : Audition;
    if (text.isEmpty())
        text = Heard;
    View.lblSearchState->setText(text);
    // A screen reader reads the line by its name: the name is what it shows.
    const QString name = text.isEmpty() ? QStringLiteral("Search") : text;
    if (View.lblSearchState->accessibleName() != name)
        View.lblSearchState->setAccessibleName(name);
    View.lblSearchState->setVisible(!text.isEmpty());
    ShowCount();
}

void TListController::ShowCount()
{
    if (!List.Complete() && List.State() != TListState::Stopped) {
        View.ShowCount(QString());
        return;
    }
    // ACID properties are counted once every file's details are in: a count
    // that grows as they come would read as the answer.
    const std::optional<std::size_t> withAcid =
        List.DetailsFilled() && !HeldForRun ? std::optional<std::size_t>(WaveList->WithAcid()) : std::nullopt;
    View.ShowCount(QString::fromStdString(FileCountText(ShownNames(), ShownFiles(), withAcid, SelectedCount())));
}

void TListController::ShownChanged()
{
    ShowCount();
    // Go! needs a shown file while a filter is on.
    if (ShownWaves->Active())
        emit StateChanged();
}

void TListController::FilterChanged()
{
    ShownWaves->SetFilter(Filter->Names(), Filter->ShowOnly());
    ShowCount();
    emit StateChanged();
}

std::optional<std::size_t> TListController::ShownFiles() const
{
    if (!ShownWaves->Active())
        return std::nullopt;
    return static_cast<std::size_t>(ShownWaves->rowCount());
}

QAbstractItemView* TListController::ShownView() const
{
    return View.WaveViews->currentWidget() == View.lvWavesDetails ? static_cast<QAbstractItemView*>(View.lvWavesDetails)
                                                                  : static_cast<QAbstractItemView*>(View.lvWaves);
}

std::size_t TListController::SelectedCount() const
{
    const QItemSelectionModel* selection = ShownView()->selectionModel();
    if (!selection || !selection->hasSelection())
        return 0;
    // Whole rows are selected: each range counts its rows once, however
    // many columns it spans. Ranges, not rows, are walked.
    std::size_t rows = 0;
    for (const QItemSelectionRange& range : selection->selection())
        rows += static_cast<std::size_t>(range.height());
    return rows;
}

std::size_t TListController::TableRowOf(const QAbstractItemView* view, int row) const
{
    if (view == View.lvWavesDetails)
        row = SortedWaves->mapToSource(SortedWaves->index(row, 0)).row();
    return ShownWaves->TableRow(row);
}

TListController::TRunFiles TListController::FilesToStamp() const
{
    TRunFiles run;
    const QAbstractItemView* view = ShownView();
    const QItemSelectionModel* selection = view->selectionModel();
    const auto shownRows = static_cast<std::size_t>(view->model()->rowCount());
    const std::size_t selected = SelectedCount();
    // Every shown row selected (Ctrl+A) needs no mapping row by row.
    const bool allShown = selected == 0 || selected >= shownRows;
    std::vector<std::size_t> rows;
    if (!allShown) {
        rows.reserve(selected);
        for (const QItemSelectionRange& range : selection->selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.push_back(TableRowOf(view, row));
    } else if (ShownWaves->Active()) {
        rows.reserve(shownRows);
        for (std::size_t row = 0; row < shownRows; ++row)
            rows.push_back(ShownWaves->TableRow(static_cast<int>(row)));
    } else if (selected > 0) {
        rows.resize(ShownNames());
        for (std::size_t row = 0; row < rows.size(); ++row)
            rows[row] = row;
    } else {
        run.Paths = WaveFiles.Paths(0, ShownNames());
        return run;
    }
    run.Scope = selected > 0 ? TRunScope::Selected : TRunScope::Shown;
    // In search order, each once, as a run of the whole list goes.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    run.Paths.reserve(rows.size());
    for (const std::size_t row : rows)
        run.Paths.push_back(WaveFiles[row]);
    run.Rows = std::move(rows);
    return run;
}

std::shared_ptr<const TOwnValuesByPath> TListController::OwnValuesForRun() const
{
    return WaveList->OwnValuesForRun();
}

void TListController::Changed()
{
    ShowSearchState();
    Listen();
    emit StateChanged();
}
