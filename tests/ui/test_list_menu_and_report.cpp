// SPDX-License-Identifier: GPL-3.0-or-later
// The wave list's right-click menu in both views, from the mouse and the
// keyboard, and File, Save Report... as text and as CSV.

#include "FolderFixture.h"

#include "ui/Audition.h"
#include "ui/PlaceKeeper.h"
#include "ui/ReportSaver.h"
#include "ui/StampRun.h"
#include "ui/WaveListMenu.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QSemaphore>
#include <QTreeView>

namespace {

class ListMenu : public FolderFixture {
protected:
    TWaveListMenu& Menu() const { return *Form->ListMenu; }

    // The view's index of a file's row, in its first column.
    QModelIndex RowOf(QAbstractItemView* view, const QString& name) const
    {
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name)
                return model->index(row, 0);
        return {};
    }

    void RightClick(QAbstractItemView* view, const QPoint& at)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &event);
    }

    // Enabled items of the open menu, by object name.
    QStringList Enabled() const
    {
        QStringList names;
        for (QAction* action : Menu().Popup->actions())
            if (!action->isSeparator() && action->isEnabled())
                names << action->objectName();
        return names;
    }

    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (std::size_t row : Menu().Rows())
            paths.push_back(Form->WaveFiles().at(row));
        return paths;
    }
};

const QStringList All = {"OpenFolder1", "CopyPath1", "PlayRow1"};

TEST_F(ListMenu, ARightClickActsOnTheRowUnderTheMouseInEitherView)
{
    Select(Temp.Path());
    WaitForDetails();
    TUrlCatcher urls;
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(Form->lvWaves), static_cast<QAbstractItemView*>(Form->lvWavesDetails)}) {
        (view == Form->lvWaves ? Form->ViewList1 : Form->ViewDetails1)->trigger();
        Settle();
        view->selectionModel()->clear();
        const QModelIndex b = RowOf(view, QStringLiteral("b.wav"));
        ASSERT_TRUE(b.isValid());
        RightClick(view, view->visualRect(b).center());
        ASSERT_TRUE(Menu().Popup->isVisible());
        EXPECT_EQ(Enabled(), All);
        EXPECT_EQ(Paths(), std::vector<std::string>{Temp.File("b.wav")});
        // The row clicked is selected, as in a file manager.
        EXPECT_TRUE(view->selectionModel()->isSelected(b));

        Menu().CopyPath1->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), Q(Temp.File("b.wav")));
        urls.Opened.clear();
        Menu().OpenFolder1->trigger();
        EXPECT_EQ(urls.Opened, std::vector<QUrl>{QUrl::fromLocalFile(Q(Temp.Path()))});
        Menu().PlayRow1->trigger();
        EXPECT_TRUE(Form->Player->Active());
        Form->Player->Stop();
        Menu().Popup->hide();

        // Below the last row: nothing to act on.
        RightClick(view, QPoint(view->viewport()->width() - 2, view->viewport()->height() - 2));
        EXPECT_TRUE(Enabled().isEmpty()) << Enabled().join(',').toStdString();
        EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());
        Menu().Popup->hide();
    }
}

TEST_F(ListMenu, TheKeyboardOpensItOnTheSelectedRows)
{
    Select(Temp.Path());
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(Form->lvWaves), static_cast<QAbstractItemView*>(Form->lvWavesDetails)}) {
        (view == Form->lvWaves ? Form->ViewList1 : Form->ViewDetails1)->trigger();
        view->setFocus();
        Settle();
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
            // c current, a selected with it.
            view->selectionModel()->clear();
            view->selectionModel()->select(RowOf(view, "a.wav"),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            view->selectionModel()->setCurrentIndex(RowOf(view, "c.wav"),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QTest::keyClick(view, key, modifiers);
            ASSERT_TRUE(Menu().Popup->isVisible()) << key;
            EXPECT_EQ(Enabled(), All);
            EXPECT_EQ(Paths(), std::vector<std::string>({Temp.File("c.wav"), Temp.File("a.wav")}));
            Menu().CopyPath1->trigger();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), Q(Temp.File("c.wav") + "\n" + Temp.File("a.wav")));
            Menu().Popup->hide();
        }
        // Nothing selected: nothing offered.
        view->selectionModel()->clear();
        QTest::keyClick(view, Qt::Key_Menu);
        EXPECT_TRUE(Enabled().isEmpty());
        Menu().Popup->hide();
    }
}

TEST_F(ListMenu, APathTextCannotCarryIsCopiedAsShown)
{
    const std::string bad = Temp.File("bad\xFF");
    std::filesystem::create_directory(bad);
    WriteBytes(bad + "/caf\xE9.wav", SmallWave(1));
    Select(bad);
    const QModelIndex row = Form->lvWaves->model()->index(0, 0);
    RightClick(Form->lvWaves, Form->lvWaves->visualRect(row).center());
    // Its folder's text names another folder: the file manager is not asked.
    EXPECT_EQ(Enabled(), QStringList({"CopyPath1", "PlayRow1"}));
    Menu().CopyPath1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Q(Temp.Path()) + QStringLiteral("/bad\\xFF/caf\\xE9.wav"));
    Menu().Popup->hide();
}

class SaveReport : public FolderFixture {
protected:
    std::string ReadText(const std::string& path) const
    {
        const std::vector<std::uint8_t> bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    // Saves through the menu and the dialog, answered with this name and
    // file type, and waits for the end.
    bool Save(const std::string& name, const QString& filter)
    {
        Form->Report->ChoosePath = [&](QString& chosen) {
            chosen = filter;
            return Q(Temp.File(name));
        };
        QSignalSpy saved(Form->Report, &TReportSaver::Saved);
        Form->Report->SaveReport1->trigger();
        EXPECT_TRUE(WaitUntil([&] { return saved.count() > 0; }));
        return saved.count() > 0 && saved.front().front().toBool();
    }
};

TEST_F(SaveReport, TheDetailsGoOutAsCsvAndTheOutputAsText)
{
    const std::string odd = "d, \"deep\"\n.wav";
    WriteBytes(Temp.File(odd), SmallWave(3));
    Select(Temp.Path());
    WaitForDetails();
    Form->ViewDetails1->trigger();
    // Sorted by name, descending: the file has the view's order.
    Form->lvWavesDetails->sortByColumn(0, Qt::DescendingOrder);

    // The file type picks the form when the name has no ending of its own.
    ASSERT_TRUE(Save("details", TReportSaver::CsvFilter));
    const std::string csv = ReadText(Temp.File("details.csv"));
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Name,Length,Format,Mode,Beats,Root note,Tempo,Status");
    // Records end in CR LF. The name is as the view shows it: its line feed
    // as \x0A, its comma and quotes quoted.
    std::vector<std::string> records;
    for (std::size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2)
        records.push_back(csv.substr(at, end - at));
    ASSERT_EQ(records.size(), 5u) << csv;
    const char* const firstFields[] = {"\"d, \"\"deep\"\"\\x0A.wav\",", "c.wav,", "b.wav,", "a.wav,"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(records[i + 1].rfind(firstFields[i], 0), 0u) << records[i + 1];
    EXPECT_EQ(Form->OutputLines().back().toStdString(),
              "Saved the details of 4 files to " + Temp.File("details.csv") + ".");

    // A name ending in .txt is text, whatever the type.
    const QStringList before = Form->OutputLines();
    ASSERT_TRUE(Save("report.txt", TReportSaver::CsvFilter));
    EXPECT_EQ(ReadText(Temp.File("report.txt")), before.join('\n').toStdString() + "\n");
    EXPECT_EQ(Form->OutputLines().back().toStdString(),
              "Saved the output (" + std::to_string(before.size()) + " lines) to " + Temp.File("report.txt") + ".");
}

TEST_F(SaveReport, AListThatChangesWhileItIsBeingSavedIsNotSavedHalfAndHalf)
{
    Select(Temp.Path());
    WaitForDetails();
    Form->ViewDetails1->trigger();
    QSignalSpy saved(Form->Report, &TReportSaver::Saved);
    Form->Report->SaveTo(Q(Temp.File("details.csv")), ReportFile::TKind::Csv);
    // One save at a time.
    EXPECT_FALSE(Form->Report->SaveReport1->isEnabled());
    Form->lvWavesDetails->sortByColumn(0, Qt::DescendingOrder);
    ASSERT_TRUE(WaitUntil([&] { return saved.count() > 0; }));
    EXPECT_FALSE(saved.front().front().toBool());
    EXPECT_EQ(Form->OutputLines().back().toStdString(),
              "Could not save " + Temp.File("details.csv") + ": the list changed while it was being saved.");
    EXPECT_FALSE(std::filesystem::exists(Temp.File("details.csv")));
    EXPECT_TRUE(Form->Report->SaveReport1->isEnabled());
}

TEST_F(SaveReport, NeitherSaveNorResetIsOfferedWhileARunIsUnderWay)
{
    Select(Temp.Path());
    WaitForDetails();
    // The run's worker holds after its first file until let go.
    auto reached = std::make_shared<QSemaphore>();
    auto proceed = std::make_shared<QSemaphore>();
    Form->Runner()->FileHook = [reached, proceed](std::size_t visited) {
        if (visited == 1) {
            reached->release();
            proceed->acquire();
        }
    };
    // Let go however the test ends, so that the window can close.
    const std::shared_ptr<void> letGo(nullptr, [proceed](void*) { proceed->release(1000); });
    QSignalSpy finished(Form.get(), &TMainForm::RunFinished);
    QTest::mouseClick(Form->btnGo, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return reached->available() > 0 || finished.count() > 0; }));
    EXPECT_FALSE(Form->Report->SaveReport1->isEnabled());
    EXPECT_FALSE(Form->Keeper->ResetSettings1->isEnabled());
    proceed->release(1000);
    ASSERT_TRUE(WaitUntil([&] { return finished.count() > 0; }));
    EXPECT_TRUE(Form->Report->SaveReport1->isEnabled());
    EXPECT_TRUE(Form->Keeper->ResetSettings1->isEnabled());
}

TEST_F(SaveReport, AFileThatCannotBeWrittenIsSaidSo)
{
    EXPECT_FALSE(Save("no/such/folder/report.txt", TReportSaver::TextFilter));
    EXPECT_EQ(Form->OutputLines().back().toStdString(),
              "Could not save " + Temp.File("no/such/folder/report.txt") + ": no such file or directory.");
    EXPECT_TRUE(Form->Report->SaveReport1->isEnabled());
}

} // namespace
