// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Typing a file's own beats, root note and tempo into the details view: the
// editors of those cells, and the keys around them (F2 opens the row's
// beats, Tab goes on to its next value, Delete gives the selected rows back
// to the settings).

#include <QSpinBox>
#include <QStyledItemDelegate>

#include <functional>

class QTreeView;

// A number field that may be left empty: empty gives the row back to the
// settings.
class TOwnNumberEdit : public QSpinBox {
    Q_OBJECT
public:
    TOwnNumberEdit(int low, int high, QWidget* parent);
    // None while the field is empty.
    std::optional<int> Number() const;
    void SetNumber(std::optional<int> number);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
};

class TRowValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TRowValueDelegate(QTreeView* view);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Opens the editor of the first editable cell of the row after (or
    // before) this column; false when there is none.
    bool EditNext(const QModelIndex& from, bool forward) const;
    // Opens the row's beats, or the current cell when it can be edited.
    bool EditCurrent() const;
    // Gives the selected rows (or the current one) back to the settings.
    void ClearSelected() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeView* View;
};
