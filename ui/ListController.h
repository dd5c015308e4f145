// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave list behind the file view: the folder search and the details
// read on their worker, the names shown in batches, the two views over one
// model. Its states and decisions are TListMachine's; this carries them out
// with Qt.

#include "windowlogic/ListFilter.h"
#include "windowlogic/ListMachine.h"
#include "windowlogic/PathList.h"

#include "acid/AcidSettings.h"
#include "acid/FileValues.h"
#include "engine/StampEngine.h"

#include <QObject>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemView;
class QTimer;
class TFileViewPanel;
class TListFilterBar;
class TRowValueDelegate;
class TWaveFilterModel;
class TWaveListModel;
class TWaveNameModel;
class TWaveOrderModel;
class TWaveSearch;
class TSoundListen;
struct TWaveRow;
using TWaveDetails = TWaveRow;

class TListController : public QObject {
    Q_OBJECT
public:
    TListController(TFileViewPanel& view, QObject* parent);
    ~TListController() override;

    const TListMachine& Machine() const { return List; }
    // Full paths of the listed files, as native bytes, in search order: the
    // first FileCount() of them are shown, the rest are still to come.
    const TPathList& Files() const { return WaveFiles; }
    std::size_t FileCount() const { return ShownNames(); }
    TWaveSearch* Search() const { return WaveSearch; }
    // Waits this long after a change of the selection before searching.
    int SearchDelayMs() const;
    void SetSearchDelayMs(int ms);

    // What Go! stamps: the rows selected in the view shown, in search
    // order; with none selected, the rows the filter shows; without a
    // filter, every file.
    struct TRunFiles {
        std::vector<std::string> Paths;
        TRunScope Scope = TRunScope::All;
        std::vector<std::size_t> Rows; // the paths' rows, for a part of the list
    };
    TRunFiles FilesToStamp() const;
    // How many files the list shows while a filter is on; none without one.
    std::optional<std::size_t> ShownFiles() const;
    // The files' own values, as a run takes them.
    std::shared_ptr<const TOwnValuesByPath> OwnValuesForRun() const;
    TListFilterBar* FilterBar() const { return Filter; }
    TWaveFilterModel* FilterModel() const { return ShownWaves; }

    // The details view previews what these settings would write.
    void ShowPlan(const TAcidSettings& settings, const TValueChoices& choices, bool keepExisting);

    void SelectionChanged();
    void SubFoldersClicked();
    void SearchAgain();
    void StopSearch();

    // A run or an undo works through the list: it stays as it is, and the
    // details it shows are about to be stale. runFiles: the files of a run
    // of part of the list, as FilesToStamp gave them; none for all.
    void HoldForRun(const TRunFiles* runFiles = nullptr);
    // The run ended, having written the first staleRows of its files: their
    // rows are read again, and a selection made meanwhile is taken up.
    void RunEnded(std::size_t staleRows);
    // What the audition says (playing, or why a file cannot be played) takes
    // the line under the tree while it is there; empty gives it back.
    void ShowAudition(const QString& text);

    // The details' columns at their first widths and in the model's order.
    void ResetColumns();
    // The width the Folder column takes when it comes back.
    int FolderWidth() const { return FolderColumnWidth; }
    void SetFolderWidth(int width) { FolderColumnWidth = width; }

signals:
    // The list's state changed: the window sets its controls again.
    void StateChanged();

private:
    void StartSearch();
    void ShowNames(const std::vector<std::string>& batch);
    // The names the views show; the list may hold more, still to show.
    std::size_t ShownNames() const;
    void FlushNames();
    void DropPendingNames();
    void ClearList();
    void SearchEnded(bool complete, bool exists);
    void FolderGone();
    void ShowSearchState();
    void ShowFolderColumn(bool show);
    // Widens the details' columns that cut their texts (never narrows one:
    // a width the user gave stays); the last column takes what is left.
    void FitColumns();
    void Changed();
    void FilterChanged();
    void ShownChanged();
    void ShowCount();
    QAbstractItemView* ShownView() const;
    // The table's row of a view's row.
    std::size_t TableRowOf(const QAbstractItemView* view, int row) const;
    std::size_t SelectedCount() const;
    // Works out the sound of the files not yet heard, when the plan asks it
    // and the list is complete; stops when it no longer asks.
    void Listen();

    TFileViewPanel& View;
    TListMachine List;
    TPathList WaveFiles;
    TWaveListModel* WaveList = nullptr;
    TWaveNameModel* WaveNames = nullptr;    // the list view's: names only
    TWaveFilterModel* ShownWaves = nullptr; // the rows the filter lets through, for both views
    TWaveOrderModel* SortedWaves = nullptr;
    TListFilterBar* Filter = nullptr;
    TRowValueDelegate* RowValues = nullptr;
    std::string OwnValuesFolder;      // the folder the files' own values belong to
    std::vector<std::size_t> RunRows; // table rows of a run of part of the list
    TWaveSearch* WaveSearch = nullptr;
    TSoundListen* SoundListen = nullptr;
    bool HeldForRun = false;
    QString Heard; // how far the sound has been worked out, under the tree
    QString Audition;
    QTimer* SearchDelay = nullptr;
    QTimer* NamesDue = nullptr;
    std::size_t LongestMeasured = 0; // longest name in bytes whose width was measured
    struct TSearchEnd {
        bool Complete;
        bool Exists;
    };
    std::optional<TSearchEnd> EndPending; // the search ended; names still to show
    int FolderColumnWidth = 0;
};
