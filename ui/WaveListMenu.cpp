// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaveListMenu.h"

#include "ui/Audition.h"
#include "ui/Build.h"
#include "ui/ListController.h"
#include "ui/NativePath.h"
#include "ui/main.h"

#include <QAbstractProxyModel>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

// The row of the list's files behind an index of either view.
std::optional<std::size_t> FileRow(QModelIndex index, std::size_t files)
{
    // Peels off one proxy per turn until the index belongs to a model that is no proxy. An index
    // that a proxy cannot map comes back invalid, has no model and ends the loop.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model()))
        index = proxy->mapToSource(index);
    // A row the file list does not reach is refused: with 5 files, rows 0 to 4 pass and 5 gives
    // nothing.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= files)
        return std::nullopt;
    return static_cast<std::size_t>(index.row());
}

} // namespace

TWaveListMenu::TWaveListMenu(TMainForm& form) : QObject(&form), Form(form)
{
    Popup = Named(new QMenu(&form), "WaveListPopup");
    Popup->setAccessibleName(QStringLiteral("Wave file"));
    OpenFolder1 = Named(Popup->addAction(QStringLiteral("Open in &File Manager")), "OpenFolder1");
    CopyPath1 = Named(Popup->addAction(QStringLiteral("&Copy Path")), "CopyPath1");
    Popup->addSeparator();
    PlayRow1 = Named(Popup->addAction(QStringLiteral("&Play")), "PlayRow1");

    Views = {Form.lvWaves, Form.lvWavesDetails};
    // Both the view and its viewport are watched, since a context menu event may arrive at either,
    // while key presses are taken at the view.
    for (std::size_t i = 0; i < Views.size(); ++i) {
        Viewports[i] = Views[i]->viewport();
        Views[i]->installEventFilter(this);
        Viewports[i]->installEventFilter(this);
    }
    // The file manager is asked through a file URL, never through a shell
    // command, so no name is ever read as one.
    connect(OpenFolder1, &QAction::triggered, this, [this] {
        // The actions work on TargetRows as Open left them, not on the selection at the time of
        // the click.
        const std::string folder = FolderOfFirst();
        if (!folder.empty() && NativePath::SurvivesQt(folder))
            QDesktopServices::openUrl(QUrl::fromLocalFile(NativePath::ToDisplay(folder)));
    });
    connect(CopyPath1, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(PathsText()); });
    connect(PlayRow1, &QAction::triggered, this, [this] {
        if (!TargetRows.empty() && Form.Player)
            Form.Player->Play(TargetRows.front());
    });
}

TListMenuTarget TWaveListMenu::Target() const
{
    TListMenuTarget target;
    target.Rows = TargetRows.size();
    const std::string folder = FolderOfFirst();
    // The same test as in the OpenFolder1 action, so the state worked out from this target agrees
    // with what the action will do.
    target.FolderUsable = !folder.empty() && NativePath::SurvivesQt(folder);
    return target;
}

void TWaveListMenu::Apply(const TListMenuStates& on)
{
    OpenFolder1->setEnabled(on.OpenInFileManager);
    CopyPath1->setEnabled(on.CopyPath);
    PlayRow1->setEnabled(on.Play);
}

QString TWaveListMenu::PathsText() const
{
    const TPathList& files = Form.ListedFiles();
    QStringList lines;
    for (const std::size_t row : TargetRows) {
        // TargetRows are plain numbers kept since the menu opened, so a list that has become
        // shorter is guarded against here.
        if (row >= files.size())
            continue;
        const std::string path = files[row];
        // The path itself where text can carry it; else as the window shows
        // it, so that no name is copied as its neighbour's.
        lines << (NativePath::SurvivesQt(path) ? NativePath::ToDisplay(path) : DisplayPath(path));
    }
    return lines.join(QLatin1Char('\n'));
}

std::string TWaveListMenu::FolderOfFirst() const
{
    const TPathList& files = Form.ListedFiles();
    if (TargetRows.empty() || TargetRows.front() >= files.size())
        return {};
    // A named copy, because the string_view below points into it and needs it alive until Tidy
    // returns.
    const std::string path = files[TargetRows.front()];
    return NativePath::Tidy(std::string_view(path).substr(0, NativePath::NameStart(path)));
}

// Puts first at the front, since the folder and play actions use the front row, then adds the
// other selected rows in view order. With view rows 7, 2 and 5 selected and first at 5, the order
// is 5, 2, 7; without a valid first it is 2, 5, 7.
std::vector<std::size_t> TWaveListMenu::ChosenRows(QAbstractItemView* view, const QModelIndex& first) const
{
    const std::size_t files = Form.ListedCount();
    std::vector<std::size_t> rows;
    if (const std::optional<std::size_t> row = FileRow(first, files))
        rows.push_back(*row);
    QModelIndexList selected = view->selectionModel() ? view->selectionModel()->selectedRows() : QModelIndexList();
    // Top to bottom as the view shows them.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // The row of first is already in the list, so it is skipped here to keep its path from being
    // copied twice.
    for (const QModelIndex& index : selected)
        if (index.row() != first.row() || !first.isValid())
            if (const std::optional<std::size_t> row = FileRow(index, files))
                rows.push_back(*row);
    return rows;
}

// Settles the target rows, tells the listener, then shows the menu. at is in viewport coordinates,
// for indexAt as well as for the mapping to the screen.
void TWaveListMenu::Open(QAbstractItemView* view, const QPoint& at, bool byMouse)
{
    QModelIndex first;
    if (byMouse) {
        first = view->indexAt(at);
        // A right click on a row outside the selection makes it the selection.
        if (first.isValid() && !view->selectionModel()->isSelected(first))
            view->selectionModel()->setCurrentIndex(first,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else if (!first.isValid())
            view->selectionModel()->clearSelection();
    } else {
        first = view->currentIndex();
        // A current row outside the selection is not what the user chose: without it, ChosenRows
        // takes the selection alone.
        if (first.isValid() && !view->selectionModel()->isSelected(first))
            first = QModelIndex();
    }
    // Either column of a row may have been hit; column 0 stands for the row from here on.
    first = first.isValid() ? first.siblingAtColumn(0) : first;
    // A click on empty space leaves no targets. From the keyboard, a missing first still lets the
    // selected rows count.
    TargetRows = first.isValid() || !byMouse ? ChosenRows(view, first) : std::vector<std::size_t>();
    // Called while the menu is still closed, so a listener can read Target() and set the actions
    // through Apply() before they are seen.
    if (OnTargetChanged)
        OnTargetChanged();
    // popup() returns at once, which is why the rows are kept in a member for the actions to use
    // later.
    Popup->popup(view->viewport()->mapToGlobal(at));
}

bool TWaveListMenu::eventFilter(QObject* watched, QEvent* event)
{
    // Compared only: a view going down may be gone already.
    QAbstractItemView* view = nullptr;
    for (std::size_t i = 0; i < Views.size(); ++i)
        if (watched == Views[i] || watched == Viewports[i])
            view = Views[i];
    if (!view)
        return QObject::eventFilter(watched, event);
    // From the keyboard the menu opens at the current row, or at the top.
    auto keyboardPoint = [view] {
        const QRect row = view->visualRect(view->currentIndex());
        // A current row at left 0, top 40 and height 20 gives the point (10, 59), just inside its
        // lower edge. Without a visible current row the rectangle is invalid, and the point lies a
        // quarter of the way along the top.
        return row.isValid() ? QPoint(row.left() + row.height() / 2, row.bottom())
                             : QPoint(view->viewport()->width() / 4, 0);
    };
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // The event's position is relative to the widget that received it, so it is mapped only
        // when that was the view itself.
        if (menuEvent->reason() == QContextMenuEvent::Mouse)
            Open(view, watched == view ? view->viewport()->mapFrom(view, menuEvent->pos()) : menuEvent->pos(), true);
        else
            Open(view, keyboardPoint(), false);
        // Stops the event here; passed on, it could travel from the viewport to the view and open
        // the menu again.
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == view) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag only tells where a key sits, and left in it would make the exact
        // comparisons below fail.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // The Menu key counts only without modifiers and F10 only with Shift alone, so other
        // combinations still reach the view.
        if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
            (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            Open(view, keyboardPoint(), false);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
