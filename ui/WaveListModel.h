// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of the wave list: one per found file, in search order. Column 0 is
// the name (all the list view shows); the details view shows every column.
// The paths stay bytes; they are decoded only when a row is drawn.

#include "ui/NativePath.h"
#include "ui/WaveDetails.h"

#include "windowlogic/ListFilter.h"
#include "windowlogic/PathList.h"
#include "windowlogic/WaveRowStore.h"

#include "acid/AcidSettings.h"
#include "acid/FileValues.h"
#include "engine/StampEngine.h"

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QIcon>
#include <QSize>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum TListColumn : int {
    ColName,
    ColFolder,
    ColLength,
    ColFormat,
    ColMode,
    ColBeats,
    ColRootNote,
    ColTempo,
    ColWillWrite,
    ColStatus,
    WaveColumnCount
};

class TWaveListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The model shows Files and changes it only through the calls below, so
    // that every change reaches the views as one insert or one removal.
    TWaveListModel(TPathList& files, QObject* parent = nullptr);

    // The folder the Folder column is relative to.
    void SetRoot(const std::string& folder) { Root = folder; }
    // The Folder column is there only while files come from sub-folders
    // too; hidden columns would still be read out by a screen reader.
    void ShowFolderColumn(bool show);
    // The values a stamp with these settings would give each row. The "Will
    // write" column is there only while they differ from file to file; with
    // one body for all, the settings panel already says what every file gets.
    // With keepExisting, files that carry ACID properties show as left.
    void SetPlan(const TAcidSettings& settings, const TValueChoices& choices, bool keepExisting = false);
    bool WillWriteShown() const { return Shown[ColWillWrite]; }
    // Where a column stands now, or -1 while it is not shown.
    int ColumnOf(TListColumn column) const;
    // Removes every row, as one reset (the views forget their column widths).
    void Clear();
    // Shows the next count files of the list, added to it since the rows
    // shown last, as one insert. The list may hold more than the model
    // shows: names found and not yet shown.
    void Reveal(std::size_t count);
    // Adds a batch of found files at the end and shows them.
    void Append(const std::vector<std::string>& batch);
    // Details of rows first.., read from their files.
    void SetDetails(std::size_t first, std::vector<TWaveDetails>& details);
    // Rows whose shown details no longer hold (their files were just written).
    void ForgetDetails(std::size_t first, std::size_t count);
    TWaveDetails Details(std::size_t row) const { return DetailRows[row]; }
    // The first row whose details are not read yet, or the row count.
    std::size_t FirstUnread(std::size_t from = 0) const;
    // What the sound of a row's file gives. Kept across runs: a stamp never
    // changes the audio.
    void SetSound(std::size_t row, const TSoundValues& values);
    // The first row whose sound is not worked out yet, or the row count.
    std::size_t FirstUnheard(std::size_t from = 0) const;
    // The plan asks the sound for a value.
    bool PlanAsksSound() const { return ValuesFromSound(PlanSettings, PlanChoices); }
    // What the row's file carries after a run with the plan: the body "Will
    // write" shows, or what it holds when the run leaves it (all zeros when
    // it holds none). None while that is not known yet.
    std::optional<TAcidChunkData> PropertiesAfterRun(std::size_t row) const;

    // Files that carry ACID properties among those whose details are read.
    std::size_t WithAcid() const { return AcidRows; }
    // The name of a row's file, as bytes.
    std::string_view NameBytes(std::size_t row) const;
    // The paths, for a worker to read while the window goes on (a copy
    // shares them; see TPathList).
    TPathList PathsForWorker() const { return Files; }
    // The number a numeric column sorts by.
    double SortNumber(std::size_t row, TListColumn column) const;
    // What the show-only choice needs to know of a row; plan: also whether
    // a run would leave it (which may work out its values).
    TRowFacts Facts(std::size_t row, bool plan) const;

    // A file's own values, typed into the details view: they replace the
    // settings and the per-file choices for that file in "Will write" and in
    // the run. Kept by path, so that a search again finds them; the folder's
    // change forgets them.
    const TOwnValues* OwnValuesOf(std::size_t row) const;
    void SetOwnValues(std::size_t row, const TOwnValues& own);
    void ForgetOwnValues();
    bool HasOwnValues() const { return !Own.empty(); }
    // The own values for a run, which keeps them as they are when it starts.
    std::shared_ptr<const TOwnValuesByPath> OwnValuesForRun() const;
    // The editable columns: beats, root note and tempo.
    static bool Editable(TListColumn column);
    TListColumn ColumnAt(int column) const;

    // One size for every name, so the list view never measures them one by one.
    void SetItemSize(QSize size) { ItemSize = size; }
    QSize GetItemSize() const { return ItemSize; }

    // The value a column sorts by: numbers for length, beats and tempo.
    static constexpr int SortRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // EditRole: a number (a root note's item index), or an empty value to
    // give the row back to the settings.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    QString CellText(std::size_t row, int column) const;
    QString WillWriteText(std::size_t row) const;
    QString PlanText(std::size_t row) const;
    // The values a stamp with the plan gives the read row; none while the
    // sound it asks for is still being worked out.
    std::optional<TFileValues> PlannedValues(std::size_t row) const;
    // The settings and choices of the row's file: its own values applied.
    TFileJob RowJob(std::size_t row) const;
    const std::string& StatusOf(std::size_t row) const;
    void ForgetWillWrite(std::size_t first, std::size_t count);
    void ShowColumn(TListColumn column, bool show);
    void ShowWillWrite();
    // The text of an own value, or none when the row has none in the column.
    std::optional<QString> OwnText(std::size_t row, TListColumn column) const;
    QVariant EditValue(std::size_t row, TListColumn column) const;
    void CountAcid(std::size_t first, std::size_t count, int sign);

    TPathList& Files;
    TWaveRowStore DetailRows;
    // Only as long as the rows whose sound was asked for: most lists never
    // ask, and a row's values take 80 bytes.
    std::deque<std::optional<TSoundValues>> SoundRows;
    // Kept while "Will write" is shown, which sorting by it asks for many
    // times over; as long as the rows it was asked for.
    mutable std::deque<QString> WillWriteRows;
    mutable std::vector<bool> WillWriteKnown;
    std::string Root;
    bool Shown[WaveColumnCount] = {true, false, true, true, true, true, true, true, false, true};
    TAcidSettings PlanSettings{};
    TValueChoices PlanChoices{};
    bool PlanKeepExisting = false;
    std::unordered_map<std::string, TOwnValues> Own;
    std::size_t AcidRows = 0;
    QIcon FileIcon;
    QSize ItemSize;
};

// The names alone, for the list view: one item per file, so that assistive
// tools, which read every column a view's model has, read no hidden ones.
// It follows its table's rows as they come and go, and maps its rows to the
// table's, as a proxy does.
class TWaveNameModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit TWaveNameModel(QAbstractItemModel& table, QObject* parent = nullptr);

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QAbstractItemModel& Table;
};

// An item size that fits the longest names: only the names longest in bytes
// are measured, so a list of 100,000 files costs no more than one of 100.
QSize WaveItemSize(const std::vector<std::string>& files, const QFontMetrics& metrics, int iconSide);
