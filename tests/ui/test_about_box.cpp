// The about box: folding, showing from the menu, and its two links.

#include "UiTestSupport.h"

#include "ui/About.h"
#include "ui/Controls.h"
#include "ui/main.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(AboutBox, FoldsOutAndBackAtTheDesignScale)
{
    TAbout about;
    EXPECT_EQ(about.objectName(), "About");
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_FALSE(about.Expanded);
    EXPECT_EQ(about.CollapsedHeight, 130);
    EXPECT_EQ(about.ExpandedHeight, 241);
    about.show();
    Settle();
    EXPECT_EQ(about.height(), 130);
    EXPECT_EQ(about.width(), 305);
    // Folded, the dividing line and the greetings lie below the client area.
    EXPECT_GE(about.Bevel1->y(), about.height());
    EXPECT_GE(about.Memo1->y(), about.height());

    QTest::mouseClick(about.BitBtnShowCredits, Qt::LeftButton);
    EXPECT_TRUE(about.Expanded);
    EXPECT_EQ(about.height(), 241);
    EXPECT_LE(about.Memo1->geometry().bottom(), about.height());
    EXPECT_TRUE(about.Panel1->hasFocus());

    QTest::mouseClick(about.BitBtnShowCredits, Qt::LeftButton);
    EXPECT_FALSE(about.Expanded);
    EXPECT_EQ(about.height(), 130);
    EXPECT_FALSE(about.Memo1->toPlainText().isEmpty());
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

    std::vector<int> shownHeights;
    auto showAndClose = [&] {
        QTimer::singleShot(0, &about, [&] {
            shownHeights.push_back(about.isVisible() ? about.height() : -1);
            about.accept();
        });
        form.About1->trigger();
    };
    showAndClose();
    about.BitBtnShowCreditsClick();
    showAndClose();
    showAndClose();
    EXPECT_EQ(shownHeights, (std::vector<int>{130, 241, 241}));
    EXPECT_TRUE(about.Expanded);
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

} // namespace
