// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/About.h"

#include "ui/Build.h"
#include "ui/Controls.h"
#include "ui/DesignScale.h"
#include "ui/Graphics.h"
#include "windowlogic/ProductInfo.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>

using DesignScale::Scaled;

namespace {

// Adjacent literals join into one string, so a line ends at \n and nowhere else; within a
// paragraph Memo1 does the wrapping. The constructor reads the bytes as UTF-8.
const char* const Greetings = "Thanks for using Beatstamp.\n"
                              "\n"
                              "Greetings to everyone who makes loops and samples and shares them, "
                              "and to all who sent ideas, bug reports and kind words.\n"
                              "\n"
                              "Beatstamp is free. Have fun making music!";

} // namespace

// Builds the box at its full layout, then folds it: the last step, FormCreate, cuts the height
// just above Bevel1. Positions are design units passed through Scaled, and those inside Panel1
// count from the panel's corner. Widgets get a parent, which deletes them with the dialog.
TAbout::TAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(Graphics::ProductIcon());
    setFont(DesignScale::DesignFont(14));
    setAccessibleName(QStringLiteral("About"));

    Image1 = Place(new QLabel(this), "Image1", Scaled(10, 11, 40, 41));
    // Needs the size Place has just given the label, and the screen's pixel ratio.
    Image1->setPixmap(Graphics::ProductPixmap(Image1->size(), devicePixelRatioF()));
    Image1->setAccessibleName(QStringLiteral("Beatstamp picture"));

    QFont bold = DesignScale::DesignFont(15);
    bold.setBold(true);
    Label1 = Place(new QLabel(Text(ProductInfo::MakerName), this), "Label1", Scaled(59, 14, 156, 16));
    Label1->setFont(bold);
    Label2 =
        Place(new QLabel(QStringLiteral("Loop properties for WAV files"), this), "Label2", Scaled(59, 36, 169, 16));

    Panel1 = Place(new QFrame(this), "Panel1", Scaled(10, 66, 287, 53));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A plain child widget does not paint its Window colour by itself, so without this the darker
    // shade set below would not show.
    Panel1->setAutoFillBackground(true);
    QPalette panelPalette = Panel1->palette();
    panelPalette.setColor(QPalette::Window, panelPalette.color(QPalette::Window).darker(106));
    Panel1->setPalette(panelPalette);
    Panel1->setAccessibleName(QStringLiteral("Links"));

    const QFont linkFont = DesignScale::DesignFont(15);
    Label4 = Place(new QLabel(QStringLiteral("Online:"), Panel1), "Label4", Scaled(9, 5, 41, 16));
    URLLabel = Place(new TLinkLabel(Panel1), "URLLabel", Scaled(53, 5, 130, 16));
    // This text is also the address: URLLabelClick opens whatever the label shows.
    URLLabel->setText(Text(ProductInfo::WebCaption));
    URLLabel->setFont(linkFont);
    Label3 = Place(new QLabel(QStringLiteral("E-mail:"), Panel1), "Label3", Scaled(10, 28, 41, 16));
    ELabel = Place(new TLinkLabel(Panel1), "ELabel", Scaled(53, 28, 135, 16));
    ELabel->setText(QStringLiteral("contact the author"));
    ELabel->setFont(linkFont);
    // The caption is not an address, so the link travels in Hint, where ELabelClick reads it.
    ELabel->Hint = Text(ProductInfo::MailLink);
    // ELabel is left out and keeps the width placed above. The texts and fonts must be set before
    // this.
    for (QLabel* label : {Label1, Label2, Label4, static_cast<QLabel*>(URLLabel), Label3})
        AutoSize(label);

    BitBtnShowCredits = Place(new QToolButton(Panel1), "BitBtnShowCredits", Scaled(256, 27, 25, 23));
    BitBtnShowCredits->setIcon(Graphics::CreditsIcon());
    // Leaves a margin around the icon: at a scale of 1, 25 x 23 less 6 each way gives 19 x 17.
    BitBtnShowCredits->setIconSize(BitBtnShowCredits->size() - QSize(Scaled(6), Scaled(6)));
    BitBtnShowCredits->setFocusPolicy(Qt::StrongFocus);
    BitBtnShowCredits->setAccessibleName(QStringLiteral("Show credits"));

    Bevel1 = Place(new QFrame(this), "Bevel1", Scaled(10, 132, 287, 2));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setAccessibleName(QStringLiteral("Divider"));

    Memo1 = Place(new QPlainTextEdit(this), "Memo1", Scaled(10, 143, 287, 90));
    Memo1->setFont(DesignScale::DesignFont(15));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette memoPalette = Memo1->palette();
    // Fixed colours, set as a pair so that a dark theme cannot put light text on the white ground.
    memoPalette.setColor(QPalette::Base, Qt::white);
    memoPalette.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(memoPalette);
    Memo1->setPlainText(QString::fromUtf8(Greetings));
    Memo1->setAccessibleName(QStringLiteral("Greetings"));

    // Copies the captions as they are now; a later setText would not change these names.
    for (QLabel* label : {Label1, Label2, Label4, static_cast<QLabel*>(URLLabel), Label3, static_cast<QLabel*>(ELabel)})
        label->setAccessibleName(label->text());

    connect(BitBtnShowCredits, &QToolButton::clicked, this, &TAbout::BitBtnShowCreditsClick);
    connect(URLLabel, &TLinkLabel::clicked, this, &TAbout::URLLabelClick);
    connect(ELabel, &TLinkLabel::clicked, this, &TAbout::ELabelClick);

    // Memo1 ends at 143 + 90 = 233, which leaves 8 design units below it.
    ExpandedHeight = Scaled(241);
    FormCreate();
}

void TAbout::FormCreate()
{
    Expanded = false;
    // Bevel1 must already be placed. At a scale of 1 this is 132 - 2 = 130, below Panel1's end at
    // 119.
    CollapsedHeight = Bevel1->y() - 2;
    SetClientHeight(CollapsedHeight);
}

void TAbout::BitBtnShowCreditsClick()
{
    // Flip first: SetClientHeight reads Expanded to show or hide the lower controls.
    Expanded = !Expanded;
    SetClientHeight(Expanded ? ExpandedHeight : CollapsedHeight);
    // Takes the focus off the button, so a following Space does not toggle the box again.
    Panel1->setFocus(Qt::OtherFocusReason);
}

void TAbout::URLLabelClick()
{
    // The caption has no scheme; read it the way a user's typed address is read.
    QDesktopServices::openUrl(QUrl::fromUserInput(URLLabel->text()));
}

void TAbout::ELabelClick()
{
    QDesktopServices::openUrl(QUrl(ELabel->Hint));
}

void TAbout::SetClientHeight(int height)
{
    // Sets minimum and maximum size together, so the user cannot resize the box, yet each call can
    // replace the height.
    setFixedSize(Scaled(305), height);
    // What the folded box cuts off is hidden too, so neither Tab nor a
    // screen reader reaches a control nobody can see.
    Bevel1->setVisible(Expanded);
    Memo1->setVisible(Expanded);
}
