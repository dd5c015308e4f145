// SPDX-License-Identifier: GPL-3.0-or-later
// The window's place kept from one start to the next: the settings, the
// view, the columns, the size and the folder come back in a new window; a
// folder gone since is passed over quietly; Reset Settings forgets them.

#include "FolderFixture.h"

#include "ui/Audition.h"
#include "ui/Controls.h"
#include "ui/PlaceKeeper.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>

namespace {

class KeepPlace : public FolderFixture {
protected:
    void SetUp() override
    {
        QSettings().clear();
        FolderFixture::SetUp();
    }

    // Closes the window, as the user does.
    void Close()
    {
        Form->close();
        Form.reset();
    }

    // Starts a new window that keeps its place; true when its size and
    // place were kept. given: a folder given at the start.
    bool Start(bool openRemembered = true, const std::string& given = {})
    {
        Form = std::make_unique<TMainForm>();
        const bool placed = Form->KeepPlace(openRemembered);
        if (!given.empty()) {
            EXPECT_TRUE(Form->OpenAt(given));
        }
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        EXPECT_TRUE(WaitUntil([&] { return !Form->Keeper->FolderPending(); }));
        Settle();
        return placed;
    }

    bool Restart(bool openRemembered = true)
    {
        Close();
        return Start(openRemembered);
    }

    QHeaderView* Header() const { return Form->lvWavesDetails->header(); }

    // The details' column titles left to right, each with its width. The
    // Folder column comes and goes with the search and is left out.
    QStringList Columns() const
    {
        QStringList columns;
        for (int visual = 0; visual < Header()->count(); ++visual) {
            const int logical = Header()->logicalIndex(visual);
            const QString title = Form->lvWavesDetails->model()->headerData(logical, Qt::Horizontal).toString();
            if (title != QStringLiteral("Folder"))
                columns << QStringLiteral("%1:%2").arg(title).arg(Header()->sectionSize(logical));
        }
        return columns;
    }

    // Every choice away from its default.
    TKeptSettings Changed() const
    {
        TKeptSettings kept = DefaultKeptSettings();
        kept.Settings = {AcidModeLoop, 16, 5, true, 133};
        kept.Choices.BeatsFromLength = true;
        kept.Choices.CountTempoFromName = false;
        kept.Choices.CountTempo = 90;
        kept.Choices.RootNoteFromName = true;
        kept.Choices.TempoFromName = true;
        kept.KeepExisting = true;
        kept.SubFolders = true;
        kept.DetailsView = true;
        kept.ClickOnBeats = true;
        return kept;
    }

    // Sets the choices through the controls, as a user does.
    void SetThroughControls(const TKeptSettings& kept)
    {
        Form->rb2->click();
        Form->spinBeats->setValue(kept.Settings.Beats);
        Form->cbRootNote->setCurrentIndex(kept.Settings.RootNoteIndex);
        Form->rb3->click();
        Form->cbTempo->setChecked(kept.Settings.UseTempo);
        Form->spinTempo->setValue(kept.Settings.Tempo);
        Form->cbTempoFromName->setChecked(kept.Choices.TempoFromName);
        Form->rb2->click();
        Form->rbBeatsFromLength->click();
        Form->cbCountTempoFromName->setChecked(kept.Choices.CountTempoFromName);
        Form->spinCountTempo->setValue(static_cast<int>(kept.Choices.CountTempo));
        Form->cbNoteFromName->setChecked(kept.Choices.RootNoteFromName);
        Form->cbKeepExisting->setChecked(kept.KeepExisting);
        Form->cbxSubDirs->click();
        Form->ViewDetails1->trigger();
        Form->Player->PlayClick1->setChecked(kept.ClickOnBeats);
    }
};

TEST_F(KeepPlace, ANewWindowComesBackAsTheLastOneClosed)
{
    // The store is the test's own, never the user's.
    EXPECT_FALSE(QSettings().fileName().startsWith(QDir::homePath() + QStringLiteral("/.config")))
        << QSettings().fileName().toStdString();
    // Nothing kept yet: a first start.
    EXPECT_FALSE(Restart());
    EXPECT_EQ(Form->Keeper->Current(), DefaultKeptSettings());
    EXPECT_TRUE(Form->ShellTree1->Path().empty());

    const TKeptSettings kept = Changed();
    SetThroughControls(kept);
    ASSERT_EQ(Form->Keeper->Current(), kept);
    Select(Temp.File("sub"));
    Form->showNormal();
    Form->setGeometry(40, 50, 1111, 666);
    Form->Splitter1->setSizes({333, 700});
    Settle();
    // "Length" widened and dragged to the front.
    const int length = DetailsColumn(QStringLiteral("Length"));
    ASSERT_GE(length, 0);
    Header()->resizeSection(length, 222);
    Header()->moveSection(Header()->visualIndex(length), 0);
    const QStringList columns = Columns();
    const int tree = Form->Splitter1->sizes().front();

    EXPECT_TRUE(Restart());
    EXPECT_EQ(Form->Keeper->Current(), kept);
    EXPECT_EQ(Form->WaveViews->currentWidget(), Form->lvWavesDetails);
    EXPECT_TRUE(Form->ViewDetails1->isChecked());
    EXPECT_EQ(Form->ShellTree1->Path(), Temp.File("sub"));
    ASSERT_TRUE(WaitUntil([&] { return ListSettled(); }));
    EXPECT_EQ(Form->WaveFiles(), std::vector<std::string>({Temp.File("sub/a.wav"), Temp.File("sub/d.wav")}));
    EXPECT_EQ(Form->size(), QSize(1111, 666));
    EXPECT_EQ(Form->Splitter1->sizes().front(), tree);
    // The order and the widths outlive the new search as well.
    EXPECT_EQ(Columns(), columns);
    EXPECT_TRUE(Columns().front().startsWith(QStringLiteral("Length:222"))) << Columns().join(' ').toStdString();

    // A window that does not keep its place leaves what was kept alone.
    Form->close();
    Form = std::make_unique<TMainForm>();
    EXPECT_EQ(Form->Keeper->Current(), DefaultKeptSettings());
    Form->close();
    EXPECT_TRUE(Restart());
    EXPECT_EQ(Form->Keeper->Current(), kept);
}

TEST_F(KeepPlace, AChangeIsKeptSoonEvenWhenTheWindowNeverCloses)
{
    Restart();
    Form->rb3->click();
    Form->spinTempo->setValue(95);
    EXPECT_TRUE(WaitUntil([] { return QSettings().value("Settings/Tempo").toString() == "95"; }));
    // Gone without its close, as when the session ends.
    Form.reset();
    Start();
    EXPECT_TRUE(Form->rb3->isChecked());
    EXPECT_EQ(Form->spinTempo->Value(), 95);
}

TEST_F(KeepPlace, AFolderGoneSinceOrOneGivenAtTheStartWins)
{
    Restart();
    Select(Temp.File("sub"));
    Form->rb2->click();
    Restart();
    ASSERT_EQ(Form->ShellTree1->Path(), Temp.File("sub"));

    // Given on the command line: that folder is shown, not the kept one,
    // even when the kept one is found after it.
    Close();
    Start(true, Temp.File("empty"));
    EXPECT_EQ(Form->ShellTree1->Path(), Temp.File("empty"));

    // Gone: the window starts at "Computer", without a word, settings kept.
    Select(Temp.File("sub"));
    Close();
    std::filesystem::remove_all(Temp.File("sub"));
    Start();
    EXPECT_TRUE(Form->ShellTree1->Path().empty());
    EXPECT_EQ(Form->ListState(), TListState::NoFolder);
    EXPECT_TRUE(Form->lblSearchState->text().isEmpty()) << Form->lblSearchState->text().toStdString();
    EXPECT_TRUE(Form->rb2->isChecked());
}

TEST_F(KeepPlace, ResetSettingsAsksThenPutsEverythingBackAndForgetsIt)
{
    Restart();
    SetThroughControls(Changed());
    const int length = DetailsColumn(QStringLiteral("Length"));
    Header()->resizeSection(length, 222);
    Header()->moveSection(Header()->visualIndex(length), 0);
    Restart();
    ASSERT_EQ(Form->Keeper->Current(), Changed());

    // Enter or Cancel keeps everything.
    for (const char* answer : {"Enter", "btnCancelReset"}) {
        Form->Keeper->ResetSettings1->trigger();
        QMessageBox* box = Form->Keeper->ResetQuestion();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        if (answer == std::string("Enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else
            QTest::mouseClick(box->findChild<QPushButton*>(answer), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return Form->Keeper->ResetQuestion() == nullptr; })) << answer;
        EXPECT_EQ(Form->Keeper->Current(), Changed()) << answer;
        EXPECT_FALSE(QSettings().allKeys().isEmpty()) << answer;
    }

    Form->Keeper->ResetSettings1->trigger();
    ASSERT_NE(Form->Keeper->ResetQuestion(), nullptr);
    QTest::mouseClick(Form->Keeper->ResetQuestion()->findChild<QPushButton*>("btnReset"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Form->Keeper->ResetQuestion() == nullptr; }));
    EXPECT_EQ(Form->Keeper->Current(), DefaultKeptSettings());
    EXPECT_EQ(Form->WaveViews->currentWidget(), Form->lvWaves);
    EXPECT_TRUE(QSettings().allKeys().isEmpty()) << QSettings().allKeys().join(',').toStdString();
    for (int column = 0; column < Header()->count(); ++column)
        EXPECT_EQ(Header()->visualIndex(column), column);
    EXPECT_EQ(Header()->sectionSize(DetailsColumn(QStringLiteral("Length"))), 80);
    EXPECT_TRUE(Form->isMaximized());
}

} // namespace
