// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ListFilterBar.h"

#include "ui/Build.h"
#include "ui/Controls.h"
#include "ui/DesignScale.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>

using DesignScale::Scaled;

// Turns what the user types in a name box and picks in a choice box into filter values for a wave
// list. An edit starts a single-shot timer whose timeout emits Changed, while a new choice emits
// it at once. The signal carries no values: a receiver calls Names() and ShowOnly(), which read
// the controls as they stand at that moment.
TListFilterBar::TListFilterBar(QWidget* listPanel) : QObject(listPanel)
{
    PanelFilter = NewPanel(listPanel, "PanelFilter");
    lblFilter = Named(new QLabel(QStringLiteral("Filte&r:"), PanelFilter), "lblFilter");
    edtFilter = Named(new QLineEdit(PanelFilter), "edtFilter");
    edtFilter->setPlaceholderText(QStringLiteral("Part of a name (Ctrl+F)"));
    edtFilter->setClearButtonEnabled(true);
    lblShowOnly = Named(new QLabel(QStringLiteral("Sho&w:"), PanelFilter), "lblShowOnly");
    cbShowOnly = Named(new QComboBox(PanelFilter), "cbShowOnly");
    for (int choice = 0; choice < ShowOnlyCount; ++choice) {
        // The row of an entry is its enum value, which ShowOnly() casts back, so the entries have
        // to go in by value, with none skipped or sorted.
        const std::string_view text = ShowOnlyText(static_cast<TShowOnly>(choice));
        cbShowOnly->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    cbShowOnly->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lblFilter->setBuddy(edtFilter);
    lblShowOnly->setBuddy(cbShowOnly);
    // Said in full, since a screen reader reads each alone.
    edtFilter->setAccessibleName(QStringLiteral("Filter the files by name"));
    cbShowOnly->setAccessibleName(QStringLiteral("Show only"));
    lblFilter->setAccessibleName(QStringLiteral("Filter"));
    lblShowOnly->setAccessibleName(QStringLiteral("Show"));

    auto* line = new QHBoxLayout(PanelFilter);
    line->setContentsMargins(Scaled(4), Scaled(3), Scaled(4), Scaled(3));
    line->setSpacing(Scaled(6));
    line->addWidget(lblFilter);
    line->addWidget(edtFilter, 1);
    line->addWidget(lblShowOnly);
    line->addWidget(cbShowOnly);
    // The line is inserted only into a box layout, so the panel needs one before this constructor
    // runs.
    if (auto* stack = qobject_cast<QBoxLayout*>(listPanel->layout()))
        stack->insertWidget(0, PanelFilter);

    auto* find = new QShortcut(QKeySequence::Find, listPanel->window());
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        edtFilter->setFocus(Qt::ShortcutFocusReason);
        edtFilter->selectAll();
    });
    Typing = new QTimer(this);
    Typing->setSingleShot(true);
    Typing->setInterval(120);
    connect(Typing, &QTimer::timeout, this, &TListFilterBar::Changed);
    // Starting a running timer restarts it: keys at 0, 80 and 160 ms give one Changed, at 280 ms.
    connect(edtFilter, &QLineEdit::textChanged, Typing, qOverload<>(&QTimer::start));
    connect(cbShowOnly, &QComboBox::currentIndexChanged, this, &TListFilterBar::Changed);
}

TNameFilter TListFilterBar::Names() const
{
    // Names on POSIX are bytes, nearly always UTF-8: the text is matched as such.
    return TNameFilter(edtFilter->text().toStdString());
}

TShowOnly TListFilterBar::ShowOnly() const
{
    const int choice = cbShowOnly->currentIndex();
    // An empty selection has index -1 and falls back to All, so the cast never sees a value
    // outside the enum's range.
    return choice > 0 && choice < ShowOnlyCount ? static_cast<TShowOnly>(choice) : TShowOnly::All;
}
