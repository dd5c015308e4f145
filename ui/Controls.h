// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small controls that behave the way the window's users expect from a classic
// desktop tool: spin fields that read any text, a note box that selects only
// its items, labels that act as links, and a path label that elides.

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include <functional>

// A numeric field whose value is always its text read as a decimal integer,
// brought into range; text that is no integer reads as the minimum. Typing is
// limited to digits, "+" and "-"; pasted text is taken as it comes.
class TSpinEdit : public QSpinBox {
    Q_OBJECT
    // What assistive tools read as the field's value: the number its text
    // stands for, as the run takes it, never a value the text no longer shows.
    Q_PROPERTY(int value READ Value WRITE setValue USER true)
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

// A drop-down list that selects only from its items, so that what it shows is
// always what is used. Typing searches the items: each key within the
// keyboard interval adds to the text sought, which matches an item exactly
// first ("D" is D, then "#" makes D#), then as a flat named by its sharp
// ("Bb" is A#), then as the start of an item ("Do" is Don't Transpose).
class TNoteBox : public QComboBox {
    Q_OBJECT
public:
    explicit TNoteBox(QWidget* parent = nullptr);

    // The item the typed text reaches, or -1 for none.
    static int FindTyped(const QStringList& items, const QString& typed);
    // Selects by the next typed text, as a key press does.
    void TypeSearch(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList Items() const;
    QString Sought;
    qint64 LastKey = 0;
};

// A label that opens something when clicked, or when it has the focus and
// Enter or Space is pressed; it takes the focus with Tab and shows it with a
// focus frame. Hint stores the link itself and is never shown as a tooltip.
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
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool Pressed = false;
};

// Shows a path on one line, elided in the middle when it does not fit
// ("/home/me/…/Drum Loops/124"), with the whole path as its tooltip and as
// its accessible description (the name says what the path is).
class TPathLabel : public QLabel {
    Q_OBJECT
public:
    explicit TPathLabel(QWidget* parent = nullptr);

    void SetPath(const QString& path);
    const QString& Path() const { return FullPath; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();
    QString FullPath;
};

// Fits a label to its text, as a label that sizes itself does; never lower
// than designed.
void AutoSize(QLabel* label);

// A plain container standing where the layout has a panel: no frame, the
// window's colour.
QWidget* NewPanel(QWidget* parent, const char* name);

class QMessageBox;

// A window-modal question with one action and Cancel, for a step that cannot
// be had back: Enter and Esc both answer Cancel, so only the action's own
// button (or its mnemonic) takes it. done is called once with the answer,
// after the box has gone. Names: the box, the action's button, Cancel's.
QMessageBox* AskToConfirm(QWidget* parent, const QString& caption, const QString& text, const char* name,
                          const QString& accessibleName, const QString& actionText, const char* actionName,
                          const char* cancelName, std::function<void(bool confirmed)> done);
