#include "ui/Controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>

namespace {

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
}

int TSpinEdit::Value() const
{
    int value = 0;
    if (!ReadInteger(lineEdit()->text(), value))
        return minimum();
    return std::clamp(value, minimum(), maximum());
}

QValidator::State TSpinEdit::validate(QString& text, int&) const
{
    // Anything may stand in the field (a paste is not filtered); only a number
    // within range is final, the rest is settled when the focus leaves.
    int value = 0;
    if (ReadInteger(text, value) && value >= minimum() && value <= maximum())
        return QValidator::Acceptable;
    return QValidator::Intermediate;
}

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
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (printable && !shortcut) {
        const bool allowed = std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.isDigit() || c == u'+' || c == u'-';
        });
        if (!allowed) {
            QApplication::beep();
            event->accept();
            return;
        }
    }
    QSpinBox::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    setValue(Value());
    QSpinBox::focusOutEvent(event);
}

TComboEdit::TComboEdit(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::editTextChanged, this, &TComboEdit::FollowText);
}

void TComboEdit::FollowText(const QString& text)
{
    if (Following)
        return;
    const int match = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (match == currentIndex())
        return;
    Following = true;
    const int cursor = lineEdit()->cursorPosition();
    setCurrentIndex(match);
    // Leaving the list clears the field; the user's text stays.
    if (lineEdit()->text() != text) {
        lineEdit()->setText(text);
        lineEdit()->setCursorPosition(cursor);
    }
    Following = false;
}

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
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
    const bool click = Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    Pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

QWidget* NewPanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

void AutoSize(QLabel* label)
{
    const QSize hint = label->sizeHint();
    label->resize(hint.width(), std::max(label->height(), hint.height()));
}
