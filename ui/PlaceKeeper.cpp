// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PlaceKeeper.h"

#include "ui/HandOff.h"
#include "ui/Audition.h"
#include "ui/Build.h"
#include "ui/Controls.h"
#include "ui/ListController.h"
#include "ui/Panels.h"
#include "ui/ShellTree.h"
#include "ui/WaveListModel.h"
#include "ui/main.h"
#include "windowlogic/ProductInfo.h"

#include "search/PathProbe.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <array>

namespace {

// The details' columns under names that stay when columns come and go.
constexpr std::array<const char*, WaveColumnCount> ColumnKeys = {"Name",  "Folder",   "Length", "Format",    "Mode",
                                                                 "Beats", "RootNote", "Tempo",  "WillWrite", "Status"};

// SettingsGroup goes in front of each name that KeptSettingsValues gives; the other keys are whole
// ones. Snapshot writes under them and Restore reads under the same, so a key renamed here loses
// what earlier sessions kept.
const QString SettingsGroup = QStringLiteral("Settings/");
const QString FolderKey = QStringLiteral("Folder");
const QString GeometryKey = QStringLiteral("Window/Geometry");
const QString StateKey = QStringLiteral("Window/State");
const QString SplitterKey = QStringLiteral("Window/Splitter");
const QString ColumnsKey = QStringLiteral("Details/Columns");
const QString FolderWidthKey = QStringLiteral("Details/FolderWidth");

// Walks from the view's model through however many proxies lie over it to the one at the bottom.
// Null when that is not a TWaveListModel, which ColumnsText and ApplyColumns both check for.
TWaveListModel* Table(const TMainForm& form)
{
    QAbstractItemModel* model = form.lvWavesDetails->model();
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    return qobject_cast<TWaveListModel*>(model);
}

} // namespace

TPlaceKeeper::TPlaceKeeper(TMainForm& form) : QObject(&form), Form(form)
{
    Finder.setMaxThreadCount(1);
    Writer.setMaxThreadCount(1);
    SaveDue = new QTimer(this);
    SaveDue->setSingleShot(true);
    // Changes that come in a burst (a spin field typed into, a column
    // dragged wider) are written once.
    SaveDue->setInterval(1000);
    // The snapshot is taken in the capture, while still on the window's thread; the worker gets
    // plain values and touches no widget.
    connect(SaveDue, &QTimer::timeout, this,
            [this] { HandOff::Start(Writer, [values = Snapshot()] { Store(values); }); });
    // Taken before Restore can move the splitter, since ResetNow goes back to this state.
    FirstSplitter = Form.Splitter1->saveState();
    ResetSettings1 = Named(new QAction(QStringLiteral("R&eset Settings..."), this), "ResetSettings1");
    QList<QAction*> items = Form.File1->actions();
    // items was read before the inserting, so items.back() is still the menu's old last item: the
    // action lands before it and the separator between the two. In an empty menu the null makes
    // both go to the end.
    Form.File1->insertAction(items.isEmpty() ? nullptr : items.back(), ResetSettings1);
    Form.File1->insertSeparator(items.isEmpty() ? nullptr : items.back());
    connect(ResetSettings1, &QAction::triggered, this, &TPlaceKeeper::AskReset);
}

TPlaceKeeper::~TPlaceKeeper()
{
    // The Finder's job posts its answer to this object, so it has to end before the members go. A
    // save still waiting in SaveDue is not written here; that is for Save.
    HandOff::WaitForDone(Finder);
    HandOff::WaitForDone(Writer);
}

TKeptSettings TPlaceKeeper::Current() const
{
    TKeptSettings kept;
    kept.Settings = Form.ReadSettings();
    kept.Choices = Form.ReadChoices();
    kept.KeepExisting = Form.cbKeepExisting->isChecked();
    kept.SubFolders = Form.cbxSubDirs->isChecked();
    kept.DetailsView = Form.WaveViews->currentWidget() == Form.lvWavesDetails;
    // Counts as off while there is no player or the player has no such action.
    kept.ClickOnBeats = Form.Player && Form.Player->PlayClick1 && Form.Player->PlayClick1->isChecked();
    return kept;
}

// Goes through the controls' own setters, so their signals go out as for a user's change. Once
// WatchChanges has run, that starts SaveDue; Restore therefore calls this before it, and ResetNow
// stops the timer afterwards. A mode that is neither loop nor disk-based selects rb1.
void TPlaceKeeper::Apply(const TKeptSettings& kept)
{
    const TAcidSettings& s = kept.Settings;
    const TValueChoices& c = kept.Choices;
    (s.AcidMode == AcidModeLoop ? Form.rb2 : s.AcidMode == AcidModeDiskBased ? Form.rb3 : Form.rb1)->setChecked(true);
    Form.spinBeats->setValue(s.Beats);
    Form.cbRootNote->setCurrentIndex(s.RootNoteIndex);
    Form.cbTempo->setChecked(s.UseTempo);
    Form.spinTempo->setValue(s.Tempo);
    (c.BeatsFromLength ? Form.rbBeatsFromLength : Form.rbBeatsSame)->setChecked(true);
    Form.spinCountTempo->setValue(static_cast<int>(c.CountTempo));
    Form.cbCountTempoFromName->setChecked(c.CountTempoFromName);
    Form.cbNoteFromName->setChecked(c.RootNoteFromName);
    Form.cbTempoFromName->setChecked(c.TempoFromName);
    // Where the program is built without the analysis these boxes are
    // hidden, and a kept "on" would ask the sound for nothing but waits.
    Form.cbCountTempoFromSound->setChecked(c.CountTempoFromSound && !Form.cbCountTempoFromSound->isHidden());
    Form.cbNoteFromSound->setChecked(c.RootNoteFromSound && !Form.cbNoteFromSound->isHidden());
    Form.cbKeepExisting->setChecked(kept.KeepExisting);
    // Compared first, so that a box already right does not start a search for nothing.
    if (Form.cbxSubDirs->isChecked() != kept.SubFolders) {
        Form.cbxSubDirs->setChecked(kept.SubFolders);
        // A listed folder is searched again, as a click on the box does.
        Form.List->SubFoldersClicked();
    }
    (kept.DetailsView ? Form.ViewDetails1 : Form.ViewList1)->trigger();
    if (Form.Player && Form.Player->PlayClick1)
        Form.Player->PlayClick1->setChecked(kept.ClickOnBeats);
}

// Goes through the header by place on screen and finds the key whose column sits at that logical
// section. Tempo dragged in front of Name gives "Tempo:60,Name:200". A column not shown has no
// section and so no entry. Without a table the text is empty.
QString TPlaceKeeper::ColumnsText() const
{
    // "Name:200,Length:120,...", left to right as shown.
    const QHeaderView* header = Form.lvWavesDetails->header();
    const TWaveListModel* table = Table(Form);
    QStringList parts;
    for (int visual = 0; table && visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        for (int column = 0; column < WaveColumnCount; ++column)
            if (table->ColumnOf(TListColumn(column)) == logical)
                parts << QStringLiteral("%1:%2")
                             .arg(QLatin1String(ColumnKeys[std::size_t(column)]))
                             .arg(header->sectionSize(logical));
    }
    return parts.join(QLatin1Char(','));
}

// The reverse of ColumnsText. A part that is not key:number, or whose key is unknown, is passed
// over and the rest still count; an empty text changes nothing.
void TPlaceKeeper::ApplyColumns(const QString& text)
{
    QHeaderView* header = Form.lvWavesDetails->header();
    const TWaveListModel* table = Table(Form);
    if (!table)
        return;
    // Goes up only for a column really placed, so skipped parts leave no gap. With
    // "Length:120,Folder:90,Name:200" and no Folder column shown, Length goes to place 0 and Name
    // to 1; columns the text does not name end up to the right of them.
    int visual = 0;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList keyAndWidth = part.split(QLatin1Char(':'));
        if (keyAndWidth.size() != 2)
            continue;
        const auto key = std::find_if(ColumnKeys.begin(), ColumnKeys.end(),
                                      [&](const char* k) { return keyAndWidth[0] == QLatin1String(k); });
        bool number = false;
        const int width = keyAndWidth[1].toInt(&number);
        if (key == ColumnKeys.end() || !number)
            continue;
        // A column not shown now is passed over: the Folder column comes
        // back at the width kept for it below, Will write at its first one.
        const int logical = table->ColumnOf(TListColumn(key - ColumnKeys.begin()));
        if (logical < 0)
            continue;
        // A kept width of 0 becomes the header's smallest section and 9000 becomes 5000, so that
        // no column comes back too narrow to grab or absurdly wide.
        header->resizeSection(logical, std::clamp(width, header->minimumSectionSize(), 5000));
        header->moveSection(header->visualIndex(logical), visual++);
    }
}

bool TPlaceKeeper::Restore(bool openFolder)
{
    // Until this is set Save does nothing, so a window that never restored anything does not write
    // over what is kept.
    Keeping = true;
    QSettings store;
    // A missing key is given as nullopt rather than as an empty text, so the reader can tell
    // "never kept" from a kept value.
    Apply(ReadKeptSettings([&](std::string_view key) -> std::optional<std::string> {
        const QVariant value = store.value(SettingsGroup + QString::fromUtf8(key.data(), qsizetype(key.size())));
        if (!value.isValid())
            return std::nullopt;
        return value.toString().toStdString();
    }));
    // At a first start the value is missing and the byte array empty; restoreState then refuses it
    // and the splitter stays where it was built.
    Form.Splitter1->restoreState(store.value(SplitterKey).toByteArray());
    ApplyColumns(store.value(ColumnsKey).toString());
    bool number = false;
    // Given to the list rather than to the header, because the Folder column may not be shown now.
    // A missing or unreadable width leaves number false and nothing is set.
    if (const int width = store.value(FolderWidthKey).toInt(&number); number && width > 0)
        Form.List->SetFolderWidth(width);
    // False when no geometry was kept or it cannot be used; this is the answer Restore gives its
    // caller.
    const bool placed = Form.restoreGeometry(store.value(GeometryKey).toByteArray());
    Form.restoreState(store.value(StateKey).toByteArray());

    // Only after the values are in place, or putting them back would itself start a save.
    WatchChanges();

    const std::string folder = store.value(FolderKey).toByteArray().toStdString();
    if (openFolder && !folder.empty()) {
        // Set before the job starts and cleared in FolderChecked, whatever the answer. The worker
        // only probes the path; opening the folder works on widgets and so waits for the posted
        // call.
        Pending = true;
        HandOff::Start(Finder, [this, folder] {
            const bool found = ProbePath(folder).Kind == TPathKind::Folder;
            HandOff::Post(this, [this, folder, found] { FolderChecked(folder, found); });
        });
    }
    return placed;
}

void TPlaceKeeper::FolderChecked(const std::string& folder, bool found)
{
    // Cleared before OpenAt, so FolderPending is already false while the folder opens.
    Pending = false;
    // A folder the user picked meanwhile, or gave on the command line, wins.
    if (found && Form.ShellTree1->Path().empty())
        Form.OpenAt(folder);
}

// Starting a running timer begins its second anew: changes at 0, 400 and 900 ms give one write at
// about 1900 ms. The window's own size and place are not watched; they go along with the next
// write.
void TPlaceKeeper::WatchChanges()
{
    // Kept as they change as well as at the close, so that a session that
    // ends without closing the window loses little.
    const auto soon = [this] { SaveDue->start(); };
    connect(Form.Settings, &TSettingsPanel::Changed, this, soon);
    connect(Form.FileValues, &TFileValuesPanel::Changed, this, soon);
    connect(Form.ShellTree1, &TShellTree::OnChange, this, soon);
    connect(Form.cbxSubDirs, &QCheckBox::toggled, this, soon);
    connect(Form.WaveViews, &QStackedWidget::currentChanged, this, soon);
    connect(Form.Splitter1, &QSplitter::splitterMoved, this, soon);
    connect(Form.lvWavesDetails->header(), &QHeaderView::sectionResized, this, soon);
    connect(Form.lvWavesDetails->header(), &QHeaderView::sectionMoved, this, soon);
    if (Form.Player && Form.Player->PlayClick1)
        connect(Form.Player->PlayClick1, &QAction::toggled, this, soon);
}

TPlaceKeeper::TValues TPlaceKeeper::Snapshot() const
{
    TValues values;
    for (const auto& [key, value] : KeptSettingsValues(Current()))
        values.append({SettingsGroup + QString::fromStdString(key), QString::fromStdString(value)});
    // Kept as bytes, not as a QString, so that a path that is not valid UTF-8 comes back
    // unchanged.
    values.append({FolderKey, QByteArray::fromStdString(Form.ShellTree1->Path())});
    values.append({GeometryKey, Form.saveGeometry()});
    values.append({StateKey, Form.saveState()});
    values.append({SplitterKey, Form.Splitter1->saveState()});
    values.append({ColumnsKey, ColumnsText()});
    // Has a key of its own because ColumnsText leaves the Folder column out while it is not shown.
    values.append({FolderWidthKey, Form.List->FolderWidth()});
    return values;
}

// Runs on the Writer's thread or, from Save, on the caller's, so it uses no member and makes its
// own QSettings. The sync writes the values out before the job counts as done.
void TPlaceKeeper::Store(const TValues& values)
{
    QSettings store;
    for (const auto& [key, value] : values)
        store.setValue(key, value);
    store.sync();
}

// Stores on the calling thread instead of the Writer's, so the write is over when this returns. An
// older snapshot still queued has to finish first, or it could land on top of this newer one.
void TPlaceKeeper::Save()
{
    if (!Keeping)
        return;
    // Last, after any write of the changes before it.
    SaveDue->stop();
    HandOff::WaitForDone(Writer);
    Store(Snapshot());
}

void TPlaceKeeper::AskReset()
{
    // One question at a time; a second call while it is shown does nothing.
    if (Question)
        return;
    // What is lost cannot be had back: Enter does not take it.
    Question = AskToConfirm(&Form, Text(ProductInfo::MainCaption),
                            QStringLiteral("Put every setting and the window's layout back as they were at the "
                                           "first start, and forget the ones kept?"),
                            "ResetQuestion", QStringLiteral("Reset settings"), QStringLiteral("&Reset"), "btnReset",
                            "btnCancelReset", [this](bool confirmed) {
                                // Cleared for either answer, so that the question can be asked
                                // again.
                                Question = nullptr;
                                if (confirmed)
                                    ResetNow();
                            });
}

void TPlaceKeeper::ResetNow()
{
    // A save that is due or already under way would fill the store again after the clear, so both
    // are dealt with first.
    SaveDue->stop();
    HandOff::WaitForDone(Writer);
    QSettings store;
    store.clear();
    store.sync();
    Apply(DefaultKeptSettings());
    Form.List->ResetColumns();
    Form.Splitter1->restoreState(FirstSplitter);
    // showMaximized would also show a hidden window, so only a visible one is maximized.
    if (Form.isVisible())
        Form.showMaximized();
    // The defaults just set are no choice of the user's to keep.
    SaveDue->stop();
}
