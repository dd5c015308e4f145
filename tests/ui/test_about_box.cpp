// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: folding, showing from the menu, and its two links.

#include "UiTestSupport.h"

#include "ui/About.h"
#include "ui/Controls.h"
#include "ui/main.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

namespace {

// What a user sees of a control: the part of it inside its window's client area.
QRect InWindow(const QWidget* control)
{
    return {control->mapTo(control->window(), QPoint(0, 0)), control->size()};
}

bool FullyShown(const QWidget* control)
{
    return control->isVisible() && control->window()->rect().contains(InWindow(control));
}

bool Hidden(const QWidget* control)
{
    return !control->isVisible() || !control->window()->rect().intersects(InWindow(control));
}

TEST(AboutBox, FoldsTheGreetingsInAndOut)
{
    TAbout about;
    EXPECT_EQ(about.objectName(), "About");
    EXPECT_EQ(about.windowTitle(), "About");
    about.show();
    Settle();
    // Folded at first: the links show, the dividing line and the greetings not.
    EXPECT_TRUE(FullyShown(about.Panel1));
    EXPECT_TRUE(Hidden(about.Bevel1));
    EXPECT_TRUE(Hidden(about.Memo1));
    const int foldedHeight = about.height();

    QTest::mouseClick(about.BitBtnShowCredits, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(FullyShown(about.Panel1));
    EXPECT_TRUE(FullyShown(about.Bevel1));
    EXPECT_TRUE(FullyShown(about.Memo1));
    EXPECT_TRUE(about.Memo1->toPlainText().contains("Greetings"));
    EXPECT_TRUE(about.Panel1->hasFocus());
    // Nothing but margin below the greetings: the box grows no more than needed.
    EXPECT_LT(about.height() - about.Memo1->geometry().bottom(), about.Memo1->height() / 4);

    QTest::mouseClick(about.BitBtnShowCredits, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(Hidden(about.Memo1));
    EXPECT_TRUE(Hidden(about.Bevel1));
    EXPECT_TRUE(FullyShown(about.Panel1));
    EXPECT_EQ(about.height(), foldedHeight);
    // The picture button shows a picture, no caption; the name says the product.
    EXPECT_TRUE(about.Label1->text().contains("Beatstamp"));
    EXPECT_EQ(about.BitBtnShowCredits->text(), QString());
    EXPECT_FALSE(about.BitBtnShowCredits->icon().isNull());
}

TEST(AboutBox, MenuShowsTheSameBoxWhichStaysUnfolded)
{
    TMainForm form;
    TAbout about(&form);
    form.SetAboutBox(&about);
    form.show();

    // For each showing: whether the greetings could be read.
    std::vector<bool> greetingsShown;
    auto showAndClose = [&] {
        QTimer::singleShot(0, &about, [&] {
            Settle();
            greetingsShown.push_back(about.isVisible() && FullyShown(about.Memo1));
            about.accept();
        });
        form.About1->trigger();
    };
    showAndClose();
    about.BitBtnShowCreditsClick();
    showAndClose();
    showAndClose();
    EXPECT_EQ(greetingsShown, (std::vector<bool>{false, true, true}));
}

TEST(AboutBox, LinksOpenTheSiteAndAMailToTheMaker)
{
    TUrlCatcher urls;
    TAbout about;
    about.show();
    Settle();
    EXPECT_EQ(about.URLLabel->text(), "www.beatstamp.example.org");
    EXPECT_EQ(about.ELabel->text(), "contact the author");
    EXPECT_TRUE(about.ELabel->toolTip().isEmpty());

    QTest::mouseClick(about.URLLabel, Qt::LeftButton);
    QTest::mouseClick(about.ELabel, Qt::LeftButton);
    ASSERT_EQ(urls.Opened.size(), 2u);
    EXPECT_EQ(urls.Opened[0], QUrl("http://www.beatstamp.example.org"));
    EXPECT_EQ(urls.Opened[1].scheme(), "mailto");
    EXPECT_EQ(urls.Opened[1].toString(QUrl::FullyDecoded),
              "mailto:support@beatstamp.example.org?subject=Beatstamp V1.0");
}

TEST(AboutBox, LinksOpenFromTheKeyboard)
{
    TUrlCatcher urls;
    TAbout about;
    about.show();
    ASSERT_TRUE(TabTo(&about, about.URLLabel));
    EXPECT_TRUE(ShowsFocus(about.URLLabel));
    QTest::keyClick(about.URLLabel, Qt::Key_Return);
    ASSERT_TRUE(TabTo(&about, about.ELabel));
    EXPECT_TRUE(ShowsFocus(about.ELabel));
    QTest::keyClick(about.ELabel, Qt::Key_Space);
    ASSERT_EQ(urls.Opened.size(), 2u);
    EXPECT_EQ(urls.Opened[0], QUrl("http://www.beatstamp.example.org"));
    EXPECT_EQ(urls.Opened[1].scheme(), "mailto");
}

TEST(AboutBox, FoldedGreetingsTakeNoFocusAndTheButtonIsATabStop)
{
    TAbout about;
    about.show();
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    QAccessibleInterface* greetings = QAccessible::queryAccessibleInterface(about.Memo1);
    QAccessibleInterface* unfold = QAccessible::queryAccessibleInterface(about.BitBtnShowCredits);
    ASSERT_NE(greetings, nullptr);
    ASSERT_NE(unfold, nullptr);
    EXPECT_TRUE(greetings->state().invisible);
    EXPECT_TRUE(unfold->state().focusable);

    // Two rounds of Tab: the button is reached, the hidden greetings never.
    std::set<QWidget*> reached;
    for (int presses = 0; presses < 12; ++presses) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : &about;
        QTest::keyClick(from, Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    EXPECT_EQ(reached.count(about.Memo1), 0u);
    EXPECT_EQ(reached.count(about.BitBtnShowCredits), 1u);

    // Space on the button unfolds the box; the greetings can be read then.
    ASSERT_TRUE(TabTo(&about, about.BitBtnShowCredits));
    QTest::keyClick(about.BitBtnShowCredits, Qt::Key_Space);
    Settle();
    EXPECT_TRUE(about.Expanded);
    EXPECT_FALSE(greetings->state().invisible);
    EXPECT_TRUE(FullyShown(about.Memo1));
}

} // namespace
