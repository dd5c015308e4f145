// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line above the wave list that finds the files that matter: a filter
// box over the names and a choice of which files to show. Ctrl+F goes to
// the box from anywhere in the window.

#include "windowlogic/ListFilter.h"

#include <QObject>

class QComboBox;
class QTimer;
class QLabel;
class QLineEdit;
class QWidget;

class TListFilterBar : public QObject {
    Q_OBJECT
public:
    // Builds the line at the top of the list's panel.
    explicit TListFilterBar(QWidget* listPanel);

    TNameFilter Names() const;
    TShowOnly ShowOnly() const;

    QWidget* PanelFilter;
    QLabel* lblFilter;
    QLineEdit* edtFilter;
    QLabel* lblShowOnly;
    QComboBox* cbShowOnly;

private:
    // Keys typed in quick succession are taken as one change: each change
    // works the filter out over the whole list again, and a sorted view
    // sorts what it shows again.
    QTimer* Typing;

signals:
    // The text or the choice changed.
    void Changed();
};
