// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave list's right-click menu, in both views, also from the menu key
// and Shift+F10: "Open in File Manager" (the file's folder), "Copy Path"
// (every chosen file's path, one a line) and "Play". It acts on the rows it
// was opened on: the selected rows, or the row under the mouse when that
// one was not selected (it is selected then, as file managers do).

#include "windowlogic/ListMenuStates.h"

#include <QObject>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QAbstractItemView;
class QAction;
class QMenu;
class QModelIndex;
class QPoint;
class QWidget;
class TMainForm;

class TWaveListMenu : public QObject {
    Q_OBJECT
public:
    explicit TWaveListMenu(TMainForm& form);

    // What the menu was opened on, for the window's enabling function.
    TListMenuTarget Target() const;
    void Apply(const TListMenuStates& on);
    // Rows of the list the menu acts on, the one it was opened at first.
    const std::vector<std::size_t>& Rows() const { return TargetRows; }
    // The text Copy Path puts on the clipboard.
    QString PathsText() const;

    // The chosen rows changed: the window sets the items again.
    std::function<void()> OnTargetChanged;

    QMenu* Popup;
    QAction* OpenFolder1;
    QAction* CopyPath1;
    QAction* PlayRow1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Opens the menu at a point of the view's viewport, on its chosen rows.
    void Open(QAbstractItemView* view, const QPoint& at, bool byMouse);
    std::vector<std::size_t> ChosenRows(QAbstractItemView* view, const QModelIndex& first) const;
    std::string FolderOfFirst() const;

    TMainForm& Form;
    std::array<QAbstractItemView*, 2> Views{};
    std::array<QWidget*, 2> Viewports{};
    std::vector<std::size_t> TargetRows;
};
