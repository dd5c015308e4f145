#pragma once
// Small controls that behave the way the window's users expect from a classic
// desktop tool: spin fields that read any text, a combo box whose index follows
// the typed text, and labels that act as links.

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

// A numeric field whose value is always its text read as a decimal integer,
// brought into range; text that is no integer reads as the minimum. Typing is
// limited to digits, "+" and "-"; pasted text is taken as it comes.
class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int Value() const;
    // The edit field, where text arrives as typed or pasted.
    using QSpinBox::lineEdit;

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& input) const override;
    int valueFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A drop-down list with an edit field. Its index is the item whose text the
// field holds exactly, or -1 when the typed text matches none.
class TComboEdit : public QComboBox {
    Q_OBJECT
public:
    explicit TComboEdit(QWidget* parent = nullptr);

private:
    void FollowText(const QString& text);
    bool Following = false;
};

// A label that opens something when clicked. Hint stores the link itself and is
// never shown as a tooltip.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);

    QString Hint;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool Pressed = false;
};

// Fits a label to its text, as a label that sizes itself does; never lower
// than designed.
void AutoSize(QLabel* label);

// A plain container standing where the layout has a panel: no frame, the
// window's colour.
QWidget* NewPanel(QWidget* parent, const char* name);
