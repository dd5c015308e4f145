// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RowValues.h"

#include "ui/Controls.h"
#include "ui/WaveListModel.h"

#include "acid/AcidSettings.h"

#include <QAbstractProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

namespace {

// The table column of a view's cell, through the proxies between them.
TListColumn ColumnOf(const QModelIndex& index)
{
    // Each proxy maps the index one model nearer the table, so any depth of sorting or filtering
    // works. An invalid index has no model and ends the loop at once; it gives WaveColumnCount,
    // which matches no case in createEditor.
    QModelIndex at = index;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(at.model()))
        at = proxy->mapToSource(at);
    const auto* table = qobject_cast<const TWaveListModel*>(at.model());
    return table && at.isValid() ? table->ColumnAt(at.column()) : WaveColumnCount;
}

QString NameOf(const QModelIndex& index)
{
    return index.siblingAtColumn(0).data().toString();
}

// The first item of the note choice stands for no value of the row's own.
constexpr int SettingsItem = 0;

} // namespace

TOwnNumberEdit::TOwnNumberEdit(int low, int high, QWidget* parent) : QSpinBox(parent)
{
    // One below the range stands for the empty field.
    setRange(low - 1, high);
    // Unfinished or out of range text goes to the nearest allowed number when editing ends,
    // instead of back to the number before it.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

std::optional<int> TOwnNumberEdit::Number() const
{
    // The text is looked at as well as the value, since value() can still hold the earlier number
    // until the text has been interpreted.
    if (lineEdit()->text().trimmed().isEmpty() || value() == minimum())
        return std::nullopt;
    return value();
}

void TOwnNumberEdit::SetNumber(std::optional<int> number)
{
    // With low 1 the minimum is 0: no number sets 0, which textFromValue shows as an empty field.
    // setValue also brings a number beyond the range to its nearest end.
    setValue(number ? *number : minimum());
}

QValidator::State TOwnNumberEdit::validate(QString& text, int& pos) const
{
    // QSpinBox alone takes empty text for unfinished and would correct it; Acceptable lets an
    // emptied field stay empty.
    if (text.trimmed().isEmpty())
        return QValidator::Acceptable;
    const QValidator::State state = QSpinBox::validate(text, pos);
    // The stand-in for empty is no number anyone types.
    if (state == QValidator::Acceptable && valueFromText(text) == minimum())
        return QValidator::Intermediate;
    return state;
}

int TOwnNumberEdit::valueFromText(const QString& text) const
{
    // This and textFromValue must stay each other's reverse, empty text for the minimum and back,
    // or an emptied field would fill itself with a number.
    if (text.trimmed().isEmpty())
        return minimum();
    return QSpinBox::valueFromText(text);
}

QString TOwnNumberEdit::textFromValue(int value) const
{
    return value == minimum() ? QString() : QSpinBox::textFromValue(value);
}

TRowValueDelegate::TRowValueDelegate(QTreeView* view) : QStyledItemDelegate(view), View(view)
{
    // The view does not take ownership of a delegate set here; it owns this one as its QObject
    // parent.
    view->setItemDelegate(this);
    view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    // The filter sees F2 and Delete before the view does, so AnyKeyPressed does not get to open an
    // editor with Delete.
    view->installEventFilter(this);
}

QWidget* TRowValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const TListColumn column = ColumnOf(index);
    const QString name = NameOf(index);
    QWidget* editor = nullptr;
    switch (column) {
    case ColBeats:
        editor = new TOwnNumberEdit(BeatsMin, BeatsMax, parent);
        editor->setObjectName(QStringLiteral("edtRowBeats"));
        editor->setAccessibleName(QStringLiteral("Beats of %1 (empty: as the settings)").arg(name));
        break;
    case ColTempo:
        editor = new TOwnNumberEdit(TempoMin, TempoMax, parent);
        editor->setObjectName(QStringLiteral("edtRowTempo"));
        editor->setAccessibleName(QStringLiteral("Tempo of %1 (empty: as the settings)").arg(name));
        break;
    case ColRootNote: {
        auto* notes = new TNoteBox(parent);
        // This extra item comes before the notes, so each note sits one item lower than its
        // number; setEditorData and setModelData add and take off that one.
        notes->addItem(QStringLiteral("As the settings"));
        // A string_view need not end in a null, so its length is passed along.
        for (std::string_view item : RootNoteItems)
            notes->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
        notes->setObjectName(QStringLiteral("cbRowRootNote"));
        notes->setAccessibleName(QStringLiteral("Root note of %1").arg(name));
        editor = notes;
        break;
    }
    default: return QStyledItemDelegate::createEditor(parent, option, index);
    }
    // The editor lies over the cell and must paint its own background, or the cell's text would
    // show through.
    editor->setAutoFillBackground(true);
    return editor;
}

void TRowValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // An invalid value means the row has none of its own: the number field is left empty, and the
    // note choice goes to its first item.
    const QVariant value = index.data(Qt::EditRole);
    if (auto* number = qobject_cast<TOwnNumberEdit*>(editor)) {
        number->SetNumber(value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt);
        // With all of it selected, the first digit typed replaces the old number.
        number->selectAll();
    } else if (auto* notes = qobject_cast<TNoteBox*>(editor)) {
        // Note 0 is a real value and shows as item 1, which is why validity is tested and not
        // zero.
        notes->setCurrentIndex(value.isValid() ? value.toInt() + 1 : SettingsItem);
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void TRowValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* number = qobject_cast<TOwnNumberEdit*>(editor)) {
        // Makes the spin box take in text still being typed before Number reads its value.
        number->interpretText();
        const std::optional<int> value = number->Number();
        model->setData(index, value ? QVariant(*value) : QVariant(), Qt::EditRole);
    } else if (auto* notes = qobject_cast<TNoteBox*>(editor)) {
        const int item = notes->currentIndex();
        // Item 3 is stored as note 2. The first item, or -1 for no item at all, is stored as an
        // invalid QVariant, which takes the row's own note away.
        model->setData(index, item <= SettingsItem ? QVariant() : QVariant(item - 1), Qt::EditRole);
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

bool TRowValueDelegate::EditNext(const QModelIndex& from, bool forward) const
{
    const QAbstractItemModel* model = from.model();
    if (!model)
        return false;
    const int step = forward ? 1 : -1;
    // Steps by the model's column numbers, not by their places on screen, and stops at the row's
    // end without going on to another row.
    for (int column = from.column() + step; column >= 0 && column < model->columnCount(); column += step) {
        const QModelIndex next = from.siblingAtColumn(column);
        if (next.flags() & Qt::ItemIsEditable) {
            // NoUpdate moves the current cell without touching the selection, so several selected
            // rows stay selected.
            View->selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
            View->edit(next);
            return true;
        }
    }
    return false;
}

bool TRowValueDelegate::EditCurrent() const
{
    const QModelIndex current = View->currentIndex();
    if (!current.isValid())
        return false;
    if (current.flags() & Qt::ItemIsEditable) {
        View->edit(current);
        return true;
    }
    // The search begins after column 0, which is not itself tried.
    return EditNext(current.siblingAtColumn(0), true);
}

void TRowValueDelegate::ClearSelected() const
{
    // Without a wholly selected row, the current cell's row is taken instead.
    QModelIndexList rows = View->selectionModel()->selectedRows();
    if (rows.isEmpty() && View->currentIndex().isValid())
        rows << View->currentIndex();
    QAbstractItemModel* model = View->model();
    for (const QModelIndex& row : rows)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex cell = row.siblingAtColumn(column);
            // A font of the cell's own is the mark looked for here; editable cells without one are
            // not written to.
            if ((cell.flags() & Qt::ItemIsEditable) && cell.data(Qt::FontRole).isValid())
                model->setData(cell, QVariant(), Qt::EditRole);
        }
}

bool TRowValueDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The view's own keys: the delegate's handling is for its editors only.
    if (watched == View) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's flag is ignored so that its Delete counts too; with Ctrl, Shift or Alt
        // held, the key is left to the view.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // When no cell could be opened this gives false, and the view then handles F2 itself.
        if (plain && key->key() == Qt::Key_F2)
            return EditCurrent();
        if (plain && key->key() == Qt::Key_Delete) {
            ClearSelected();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // In an editor: Tab goes on to the row's next value, not to the next row.
    auto* editor = qobject_cast<QWidget*>(watched);
    // Shift+Tab usually arrives as Key_Backtab, but a Key_Tab with Shift held is also taken as
    // backward.
    if (editor && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        const QModelIndex at = View->currentIndex();
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        // The value is committed while the editor still exists, since setModelData reads it from
        // there. NoHint then keeps the view from opening a next cell of its own choice.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        const QPersistentModelIndex from(at);
        // Waits for the event loop, so that this key press and the closing of the old editor are
        // done before a new one opens. With View as context, the call is dropped if the view goes
        // first; the persistent index turns invalid if the row is removed meanwhile.
        QTimer::singleShot(0, View, [this, from, forward] {
            if (from.isValid())
                EditNext(from, forward);
        });
        return true;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
