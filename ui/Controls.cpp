// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Controls.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cstring>

namespace {

// Spaces around the number and a sign are accepted: " +12 " gives 12. Empty text, "12a" and digits
// beyond the range of int return false, and value must then not be used.
bool ReadInteger(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok, 10);
    return ok;
}

} // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setKeyboardTracking(true);
    // Text that is no number in range leaves the spin box's own value where
    // it was; the tools hear of the value the text now stands for.
    connect(this, &QSpinBox::textChanged, this, [this] {
        if (!QAccessible::isActive())
            return;
        QAccessibleValueChangeEvent event(this, Value());
        QAccessible::updateAccessibility(&event);
    });
}

// Reads the text, not the spin box's stored value, which stays behind while the text is out of
// range. With a range of 40 to 300, "9" gives 40, "999" gives 300 and "abc" gives 40.
int TSpinEdit::Value() const
{
    int value = 0;
    if (!ReadInteger(lineEdit()->text(), value))
        return minimum();
    return std::clamp(value, minimum(), maximum());
}

// Never returns Invalid, because the edit field would then refuse the text, and a paste would be
// lost.
QValidator::State TSpinEdit::validate(QString& text, int&) const
{
    // Anything may stand in the field (a paste is not filtered); only a number
    // within range is final, the rest is settled when the focus leaves.
    int value = 0;
    if (ReadInteger(text, value) && value >= minimum() && value <= maximum())
        return QValidator::Acceptable;
    return QValidator::Intermediate;
}

// The spin box calls this for text that is not Acceptable when editing ends. It follows the same
// rule as Value, so the correction shows the number that was already being reported.
void TSpinEdit::fixup(QString& input) const
{
    int value = 0;
    if (!ReadInteger(input, value))
        value = minimum();
    input = QString::number(std::clamp(value, minimum(), maximum()));
}

int TSpinEdit::valueFromText(const QString& text) const
{
    int value = 0;
    if (!ReadInteger(text, value))
        return minimum();
    return std::clamp(value, minimum(), maximum());
}

void TSpinEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Backspace, Tab and the arrows have no printable text, and Ctrl+V has a modifier, so these
    // pass on to the spin box.
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (printable && !shortcut) {
        const bool allowed =
            std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() || c == u'+' || c == u'-'; });
        if (!allowed) {
            QApplication::beep();
            // Accepted although refused, so that the key does not travel on to the parent.
            event->accept();
            return;
        }
    }
    QSpinBox::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    // Settles the text before the base class handles the loss of focus, so the field is left
    // showing the number in use.
    setValue(Value());
    QSpinBox::focusOutEvent(event);
}

namespace {

// The open list searches the way the closed box does.
class TNoteListView : public QListView {
public:
    explicit TNoteListView(TNoteBox* box) : Box(box) {}
    void keyboardSearch(const QString& search) override
    {
        // The text sought is kept in the box, so a search goes on across keys whether the list is
        // open or closed. The list's highlight then follows the box.
        Box->TypeSearch(search);
        setCurrentIndex(model()->index(Box->currentIndex(), 0));
    }

private:
    TNoteBox* Box;
};

} // namespace

TNoteBox::TNoteBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setView(new TNoteListView(this));
}

QStringList TNoteBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

int TNoteBox::FindTyped(const QStringList& items, const QString& typed)
{
    if (typed.isEmpty())
        return -1;
    // Exact matches go first, so that "D" selects D even if a longer item starting with D stands
    // above it.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(typed, Qt::CaseInsensitive) == 0)
            return i;
    // A flat is the sharp of the note below it: Db is C#, Cb is B.
    static const char* const Letters = "CDEFGAB";
    if (typed.size() == 2 && typed[1] == u'b') {
        const char* at = std::strchr(Letters, typed[0].toUpper().toLatin1());
        if (at && typed[0].isLetter()) {
            const int letter = static_cast<int>(at - Letters);
            // Adding 6 modulo 7 steps back one letter and wraps at the start: for Db, D is 1 and
            // gives 0, C, hence C#; for Cb, C is 0 and gives 6, B.
            const QString below = QString(QLatin1Char(Letters[(letter + 6) % 7]));
            // E and B have no sharp: Fb is E, Cb is B.
            const bool noSharp = below == QLatin1String("E") || below == QLatin1String("B");
            const QString sharp = noSharp ? below : below + QLatin1Char('#');
            const int index = items.indexOf(sharp);
            if (index >= 0)
                return index;
        }
    }
    // Also reached by a flat whose sharp is not among the items.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].startsWith(typed, Qt::CaseInsensitive))
            return i;
    return -1;
}

// Typing D and # in quick succession looks for "D" and then "D#". If G follows, "D#G" finds
// nothing, so the search starts again with "G" alone.
void TNoteBox::TypeSearch(const QString& text)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Measured from the last key, not the first, so a long text can be typed as long as no single
    // pause is too long.
    if (now - LastKey > QApplication::keyboardInputInterval())
        Sought.clear();
    LastKey = now;
    const QStringList items = Items();
    int found = FindTyped(items, Sought + text);
    if (found >= 0) {
        Sought += text;
    } else {
        // The text sought so far leads nowhere with this key: start again from it.
        found = FindTyped(items, text);
        // When the key alone finds nothing either, the text is forgotten and the selection stays
        // as it was.
        Sought = found >= 0 ? text : QString();
    }
    if (found >= 0)
        setCurrentIndex(found);
}

void TNoteBox::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Space is left to the combo box, which opens its list with it.
    if (!shortcut && !text.isEmpty() && text.at(0).isPrint() && text != QLatin1String(" ")) {
        TypeSearch(text);
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(pal);
}

void TLinkLabel::mousePressEvent(QMouseEvent* event)
{
    Pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Both press and release must be the left button's, with the release inside the label, so
    // dragging off before letting go cancels the click.
    const bool click = Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    Pressed = false;
    QLabel::mouseReleaseEvent(event);
    // Emitted last, when Pressed is reset and the base class is done, so a slot may open a window
    // without leaving a half-handled click.
    if (click)
        emit clicked();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The Enter key of the numeric keypad carries the keypad modifier, so that one is let
        // through; with other modifiers the key goes to the base class.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            event->accept();
            emit clicked();
            return;
        }
        break;
    default: break;
    }
    QLabel::keyPressEvent(event);
}

void TLinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    // Shown however the focus came, so a link never has it unseen.
    option.state |= QStyle::State_KeyboardFocusChange;
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

TPathLabel::TPathLabel(QWidget* parent) : QLabel(parent)
{
    setAccessibleName(QStringLiteral("Selected folder"));
    setTextFormat(Qt::PlainText);
    // The whole path is always available; the label may shrink below it.
    setMinimumWidth(1);
}

void TPathLabel::SetPath(const QString& path)
{
    FullPath = path;
    setToolTip(path);
    setAccessibleDescription(path);
    Elide();
}

void TPathLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void TPathLabel::Elide()
{
    // Always elides from FullPath, not from the text on show, so characters cut in a narrow window
    // come back when it is widened.
    setText(fontMetrics().elidedText(FullPath, Qt::ElideMiddle, contentsRect().width()));
}

QWidget* NewPanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

// The width follows the text both ways while the height can only grow: a label of 80 by 15 with a
// hint of 60 by 13 becomes 60 by 15.
void AutoSize(QLabel* label)
{
    const QSize hint = label->sizeHint();
    label->resize(hint.width(), std::max(label->height(), hint.height()));
}

// Returns while the question is still open; the answer comes only through done. The returned box
// deletes itself after it is answered, so callers must not keep the pointer beyond that.
QMessageBox* AskToConfirm(QWidget* parent, const QString& caption, const QString& text, const char* name,
                          const QString& accessibleName, const QString& actionText, const char* actionName,
                          const char* cancelName, std::function<void(bool confirmed)> done)
{
    auto* box = new QMessageBox(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(accessibleName);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* action = box->addButton(actionText, QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    action->setObjectName(QString::fromLatin1(actionName));
    cancel->setObjectName(QString::fromLatin1(cancelName));
    // The mark of the mnemonic is taken out of the spoken name only: "&Delete" is read as
    // "Delete", and the button's text keeps it.
    for (QPushButton* button : {action, cancel})
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Anything but the action's button, closing the box included, counts as not confirmed.
    // deleteLater defers the deletion to the event loop, so the captured done is still there to be
    // called.
    QObject::connect(box, &QMessageBox::finished, box, [box, action, done = std::move(done)] {
        const bool confirmed = box->clickedButton() == action;
        box->deleteLater();
        done(confirmed);
    });
    box->open();
    return box;
}
