// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about box: product picture, maker, web and e-mail links, and a greetings
// text that folds out under a picture button.

#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class TLinkLabel;

class TAbout : public QDialog {
    Q_OBJECT
public:
    explicit TAbout(QWidget* parent = nullptr);

    bool Expanded = false;
    int CollapsedHeight = 0;
    int ExpandedHeight = 0;

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QFrame* Panel1;
    QLabel* Label4;
    TLinkLabel* URLLabel;
    QLabel* Label3;
    TLinkLabel* ELabel;
    QToolButton* BitBtnShowCredits;
    QFrame* Bevel1;
    QPlainTextEdit* Memo1;

public slots:
    void FormCreate();
    void BitBtnShowCreditsClick();
    void URLLabelClick();
    void ELabelClick();

private:
    void SetClientHeight(int height);
};
