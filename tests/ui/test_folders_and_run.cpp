// SPDX-License-Identifier: GPL-3.0-or-later
// Browsing folders into the wave list, and the run behind Go! over real files.

#include "FolderFixture.h"

#include "ui/Controls.h"
#include "ui/Panels.h"
#include "windowlogic/ProductInfo.h"
#include "ui/StampRun.h"
#include "ui/WaveSearch.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

// The file as a stamp with this body leaves a file that had no "acid" chunk.
TBytes Stamped(const TBytes& original, const std::string& bodyHex)
{
    TBytes body;
    for (std::size_t i = 0; i < bodyHex.size(); i += 3)
        body.push_back(static_cast<std::uint8_t>(std::stoul(bodyHex.substr(i, 2), nullptr, 16)));
    TBytes bytes = Concat({original, Chunk("acid", body)});
    SetLe32(bytes, 4, Le32At(original, 4) + 32);
    return bytes;
}

const std::string LoopEightA = "16 00 00 00 45 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00";
const std::string OneShot = "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

class FoldersAndRun : public FolderFixture {
protected:
    // The line under the tree as assistive tools read it.
    QString SearchLineName() const
    {
        QAccessibleInterface* line = QAccessible::queryAccessibleInterface(Form->lblSearchState);
        return line ? line->text(QAccessible::Name) : QStringLiteral("no interface");
    }

    void ChooseLoopEightA()
    {
        Form->rb2->setChecked(true);
        Form->spinBeats->setValue(8);
        Form->cbRootNote->setCurrentIndex(10);
    }

    QStringList ReportFor(const std::vector<std::string>& fileLines) const
    {
        QStringList lines{"Processing...", ""};
        for (const std::string& line : fileLines)
            lines << Q(line);
        lines << "" << Q(ProductInfo::CreditLine) << Q(ProductInfo::WebSiteLine);
        return lines;
    }
};

TEST(ShellTree, BuildsComputerWithItsDrivesAndSelectsIt)
{
    TShellTree tree;
    int changes = 0;
    QObject::connect(&tree, &TShellTree::OnChange, [&] { ++changes; });
    tree.Build();
    EXPECT_EQ(changes, 1);
    const QModelIndex root = tree.model()->index(0, 0);
    EXPECT_EQ(root.data().toString(), "Computer");
    EXPECT_EQ(tree.currentIndex(), root);
    EXPECT_TRUE(tree.isExpanded(root));
    EXPECT_EQ(tree.Path(), "");
    EXPECT_EQ(tree.indentation(), 19);

    const auto& drives = tree.ShellModel()->Drives();
    ASSERT_GE(drives.size(), 1u);
    EXPECT_EQ(drives[0].Path, "/");
    if (QDir::homePath() != "/") {
        ASSERT_GE(drives.size(), 2u);
        EXPECT_EQ(drives[1].Path, QDir::homePath().toStdString());
    }
    std::vector<std::string> seen;
    for (const auto& drive : drives) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), drive.Path), 0) << drive.Path;
        EXPECT_FALSE(drive.Path.starts_with("/proc") || drive.Path.starts_with("/sys")) << drive.Path;
        seen.push_back(drive.Path);
    }
    ASSERT_EQ(tree.model()->rowCount(root), static_cast<int>(drives.size()));
    tree.setCurrentIndex(tree.model()->index(0, 0, root));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(tree.Path(), "/");
}

TEST_F(FoldersAndRun, SelectionFillsTheListAndDecidesGo)
{
    EXPECT_EQ(Form->Label1->text(), "");
    EXPECT_FALSE(Form->btnGo->isEnabled());

    Select(Temp.Path());
    EXPECT_EQ(Form->Label1->text(), Q(Temp.Path()));
    EXPECT_EQ(Form->WaveFiles(),
              (std::vector<std::string>{Temp.File("a.wav"), Temp.File("b.wav"), Temp.File("c.wav")}));
    EXPECT_EQ(ListCaptions(), QStringList({"a.wav", "b.wav", "c.wav"}));
    EXPECT_TRUE(Form->btnGo->isEnabled());

    Select(Temp.File("empty"));
    EXPECT_EQ(Form->Label1->text(), Q(Temp.File("empty")));
    EXPECT_TRUE(Form->WaveFiles().empty());
    EXPECT_EQ(ListCaptions(), QStringList());
    EXPECT_FALSE(Form->btnGo->isEnabled());

    // "Computer" has no folder: Go! goes off, the list stays.
    Select(Temp.Path());
    SelectComputer();
    EXPECT_EQ(Form->Label1->text(), "");
    EXPECT_FALSE(Form->btnGo->isEnabled());
    EXPECT_EQ(Form->WaveFiles().size(), 3u);
    EXPECT_EQ(ListCaptions(), QStringList({"a.wav", "b.wav", "c.wav"}));

    // A folder that is gone by the time it is searched.
    const std::string vanished = Temp.File("vanished");
    ::mkdir(vanished.c_str(), 0755);
    ASSERT_TRUE(WaitUntil([&] { return Form->ShellTree1->SelectPath(vanished); }));
    ::rmdir(vanished.c_str());
    ASSERT_TRUE(WaitUntil([&] { return ListSettled(); }));
    EXPECT_FALSE(Form->btnGo->isEnabled());
    EXPECT_EQ(ListCaptions(), QStringList());
}

// A folder given on the command line or dropped onto the window opens in
// the tree and is searched; a WAV file stands for its folder, in any case of
// its extension, and a relative path is taken from the current folder.
TEST_F(FoldersAndRun, FolderGivenOrDroppedOpensThere)
{
    const std::string sub = Temp.File("sub");
    struct TCase {
        std::string Given;
        std::string Opens;
        QStringList Listed;
    } const cases[] = {
        {sub, sub, {"a.wav", "d.wav"}},
        {sub + "/", sub, {"a.wav", "d.wav"}},
        {Temp.File("b.wav"), Temp.Path(), {"a.wav", "b.wav", "c.wav"}},
        {Temp.File("sub/D.WAV"), sub, {"a.wav", "d.wav"}},
        {Temp.File("empty"), Temp.File("empty"), {}},
    };
    for (const bool drop : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Given + (drop ? " dropped" : " given"));
            SelectComputer();
            if (drop) {
                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(Q(c.Given))});
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(Form.get(), &enter);
                EXPECT_TRUE(enter.isAccepted());
                QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(Form.get(), &dropped);
                EXPECT_TRUE(dropped.isAccepted());
            } else {
                EXPECT_TRUE(Form->OpenAt(c.Given));
            }
            ASSERT_TRUE(WaitUntil([&] { return Form->ShellTree1->Path() == c.Opens && ListSettled(); }))
                << Form->ShellTree1->Path();
            EXPECT_EQ(ListCaptions(), c.Listed);
        }
    }
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(Temp.Path());
    EXPECT_EQ(TMainForm::FolderToOpen("sub"), sub);
    EXPECT_EQ(TMainForm::FolderToOpen("take.wav"), Temp.Path());
    std::filesystem::current_path(here);
}

TEST_F(FoldersAndRun, DeletedSelectedFolderEmptiesTheListAndSaysSo)
{
    Select(Temp.File("sub"));
    ASSERT_EQ(ListCaptions(), QStringList({"a.wav", "d.wav"}));
    ASSERT_TRUE(Form->btnGo->isEnabled());
    std::remove(Temp.File("sub/a.wav").c_str());
    std::remove(Temp.File("sub/d.wav").c_str());
    ::rmdir(Temp.File("sub").c_str());
    // The tree drops the node when it notices; no change of selection is told.
    ASSERT_TRUE(WaitUntil([&] { return Form->ListState() == TListState::Gone; }));
    EXPECT_EQ(ListCaptions(), QStringList());
    EXPECT_TRUE(Form->WaveFiles().empty());
    EXPECT_FALSE(Form->btnGo->isEnabled());
    EXPECT_TRUE(Form->lblSearchState->isVisible());
    EXPECT_EQ(Form->lblSearchState->text(), "Folder not found");
    EXPECT_EQ(SearchLineName(), "Folder not found");
}

TEST_F(FoldersAndRun, SubfolderBoxSearchesAgainAtOnce)
{
    Select(Temp.Path());
    QTest::mouseClick(Form->cbxSubDirs, Qt::LeftButton);
    ASSERT_TRUE(Form->cbxSubDirs->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return ListSettled(); }));
    EXPECT_EQ(Form->WaveFiles(), (std::vector<std::string>{Temp.File("a.wav"), Temp.File("b.wav"), Temp.File("c.wav"),
                                                           Temp.File("sub/a.wav"), Temp.File("sub/d.wav")}));
    // The same name from two folders is two items with one caption.
    EXPECT_EQ(ListCaptions(), QStringList({"a.wav", "b.wav", "c.wav", "a.wav", "d.wav"}));
    EXPECT_TRUE(Form->btnGo->isEnabled());

    // The details view tells them apart by their folder.
    Form->ViewDetails1->trigger();
    EXPECT_EQ(DetailsColumnTexts("Folder"), QStringList({"", "", "", "sub", "sub"}));

    QTest::mouseClick(Form->cbxSubDirs, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return ListSettled(); }));
    EXPECT_EQ(ListCaptions(), QStringList({"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(DetailsColumn("Folder"), -1);
}

// Holds the search's worker after each batch of names until released. The
// worker keeps what it shares with the gate alive, so a cancelled search may
// end after the gate is gone.
class TBatchGate {
public:
    explicit TBatchGate(TWaveSearch* search)
    {
        search->NameBatchSize = 2;
        search->AfterNameBatch = [shared = Shared] { shared->Open.acquire(); };
    }
    ~TBatchGate() { Release(); }
    void Release(int batches = 1000) { Shared->Open.release(batches); }

private:
    struct TShared {
        QSemaphore Open;
    };
    std::shared_ptr<TShared> Shared = std::make_shared<TShared>();
};

TEST_F(FoldersAndRun, NewSelectionCancelsTheRunningSearch)
{
    for (int i = 0; i < 9; ++i)
        WriteBytes(Temp.File("empty/e" + std::to_string(i) + ".wav"), SmallWave(7));
    // The first folder's search stops after its first batch until let go.
    auto gate = std::make_unique<TBatchGate>(Form->Search());
    ASSERT_TRUE(Form->ShellTree1->SelectPath(Temp.File("empty")));
    ASSERT_TRUE(WaitUntil([&] { return Form->WaveFiles().size() == 2; }));
    EXPECT_EQ(Form->ListState(), TListState::Searching);
    EXPECT_FALSE(Form->btnGo->isEnabled());

    Form->Search()->AfterNameBatch = nullptr;
    Form->Search()->NameBatchSize = 256;
    Select(Temp.File("sub"));
    // Let the first search go on: nothing of it may reach the list.
    gate->Release();
    // Busy until the cancelled worker has ended and all it sent is handled.
    ASSERT_TRUE(WaitUntil([&] { return !Form->Search()->Busy(); }));
    EXPECT_EQ(Form->WaveFiles(), (std::vector<std::string>{Temp.File("sub/a.wav"), Temp.File("sub/d.wav")}));
    EXPECT_EQ(ListCaptions(), QStringList({"a.wav", "d.wav"}));
    EXPECT_TRUE(Form->btnGo->isEnabled());
}

TEST_F(FoldersAndRun, SearchSaysHowFarItIsAndStopsOnEscape)
{
    for (int i = 0; i < 9; ++i)
        WriteBytes(Temp.File("empty/e" + std::to_string(i) + ".wav"), SmallWave(7));
    TBatchGate gate(Form->Search());
    ASSERT_TRUE(Form->ShellTree1->SelectPath(Temp.File("empty")));
    ASSERT_TRUE(WaitUntil([&] { return Form->WaveFiles().size() == 2; }));
    EXPECT_EQ(Form->lblSearchState->text(), "Searching... 2 files");
    EXPECT_EQ(SearchLineName(), "Searching... 2 files");
    EXPECT_TRUE(Form->btnCancelSearch->isVisible());
    gate.Release(1);
    ASSERT_TRUE(WaitUntil([&] { return Form->WaveFiles().size() == 4; }));
    EXPECT_EQ(Form->lblSearchState->text(), "Searching... 4 files");

    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_EQ(Form->ListState(), TListState::Stopped);
    gate.Release();
    // Busy until the cancelled worker has ended and all it sent is handled.
    ASSERT_TRUE(WaitUntil([&] { return !Form->Search()->Busy(); }));
    // What was found stays in view; no run over a partial list.
    EXPECT_EQ(Form->WaveFiles().size(), 4u);
    EXPECT_EQ(Form->lblSearchState->text(), "Search stopped: 4 files");
    EXPECT_EQ(SearchLineName(), "Search stopped: 4 files");
    EXPECT_FALSE(Form->btnCancelSearch->isVisible());
    EXPECT_FALSE(Form->btnGo->isEnabled());

    // F5 searches again, to the end this time.
    Form->Search()->AfterNameBatch = nullptr;
    QTest::keyClick(Form.get(), Qt::Key_F5);
    ASSERT_TRUE(WaitUntil([&] { return ListSettled(); }));
    EXPECT_EQ(Form->WaveFiles().size(), 9u);
    EXPECT_TRUE(Form->btnGo->isEnabled());
    EXPECT_FALSE(Form->lblSearchState->isVisible());
    // Once the search is over, the line under the list counts what it holds,
    // and once the details are in, how many carry ACID properties.
    EXPECT_TRUE(Form->FileView->lblFileCount->isVisible());
    EXPECT_TRUE(Form->FileView->lblFileCount->text().startsWith("9 files"));
    WaitForDetails();
    EXPECT_EQ(Form->FileView->lblFileCount->text(), "9 files, 0 with ACID properties");
    QAccessibleInterface* count = QAccessible::queryAccessibleInterface(Form->FileView->lblFileCount);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(QAccessible::Name), "9 files, 0 with ACID properties");
}

TEST_F(FoldersAndRun, VisibleCancelStopsTheSearch)
{
    for (int i = 0; i < 9; ++i)
        WriteBytes(Temp.File("empty/e" + std::to_string(i) + ".wav"), SmallWave(7));
    TBatchGate gate(Form->Search());
    ASSERT_TRUE(Form->ShellTree1->SelectPath(Temp.File("empty")));
    ASSERT_TRUE(WaitUntil([&] { return Form->WaveFiles().size() == 2; }));
    ASSERT_TRUE(Form->btnCancelSearch->isVisible());
    QTest::mouseClick(Form->btnCancelSearch, Qt::LeftButton);
    gate.Release();
    // Busy until the cancelled worker has ended and all it sent is handled.
    ASSERT_TRUE(WaitUntil([&] { return !Form->Search()->Busy(); }));
    EXPECT_EQ(Form->ListState(), TListState::Stopped);
    EXPECT_EQ(Form->WaveFiles().size(), 2u);
    EXPECT_FALSE(Form->btnGo->isEnabled());
}

TEST_F(FoldersAndRun, ResultsComeInBatchesNotOneChangePerFile)
{
    const std::string many = Temp.File("many");
    ::mkdir(many.c_str(), 0755);
    constexpr int Count = 1000;
    for (int i = 0; i < Count; ++i)
        WriteBytes(many + "/w" + std::to_string(i) + ".wav", SmallWave(1));
    QAbstractItemModel* model = Form->lvWaves->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(Form->lvWavesDetails->model(), &QAbstractItemModel::dataChanged);
    Select(many);
    WaitForDetails();
    EXPECT_EQ(model->rowCount(), Count);
    EXPECT_EQ(resets.count(), 0);
    // 256 names to a batch, 128 files' details to a change.
    EXPECT_GE(inserts.count(), 1);
    EXPECT_LE(inserts.count(), 4);
    EXPECT_LE(changes.count(), 8);
}

TEST_F(FoldersAndRun, ArrowingThroughTheTreeSearchesOnlyWhereItSettles)
{
    Select(Temp.Path());
    const QModelIndex folder = Form->ShellTree1->currentIndex();
    Form->ShellTree1->expand(folder);
    ASSERT_TRUE(WaitUntil([&] { return Form->ShellTree1->model()->rowCount(folder) == 2; }));
    const int before = Form->Search()->Started;
    Form->ShellTree1->setFocus();
    // Down to "empty", down to "sub", up to "empty", down to "sub": faster than the delay.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(Form->ShellTree1, key);
    EXPECT_EQ(Form->ShellTree1->Path(), Temp.File("sub"));
    ASSERT_TRUE(WaitUntil([&] { return ListSettled(); }));
    EXPECT_EQ(Form->Search()->Started - before, 1);
    EXPECT_EQ(ListCaptions(), QStringList({"a.wav", "d.wav"}));

    // Enter goes on to the files.
    QTest::keyClick(Form->ShellTree1, Qt::Key_Return);
    EXPECT_TRUE(Form->lvWaves->hasFocus());
}

TEST_F(FoldersAndRun, RunStampsEveryFileAndReportsEach)
{
    const TBytes a = ReadBytes(Temp.File("a.wav"));
    const TBytes b = ReadBytes(Temp.File("b.wav"));
    const TBytes c = ReadBytes(Temp.File("c.wav"));
    Select(Temp.Path());
    ChooseLoopEightA();
    ::chmod(Temp.File("b.wav").c_str(), 0444);

    EXPECT_EQ(PressGo(), "");
    EXPECT_EQ(Form->OutputLines(),
              ReportFor({"1: \t" + Temp.File("a.wav"), "2: \t" + Temp.File("b.wav") + " (not changed: read-only)",
                         "3: \t" + Temp.File("c.wav")}));
    EXPECT_EQ(Hex(ReadBytes(Temp.File("a.wav"))), Hex(Stamped(a, LoopEightA)));
    EXPECT_EQ(Hex(ReadBytes(Temp.File("b.wav"))), Hex(b));
    EXPECT_EQ(Hex(ReadBytes(Temp.File("c.wav"))), Hex(Stamped(c, LoopEightA)));

    // The list and the settings stay; a new mode rewrites the same files in place.
    EXPECT_EQ(Form->WaveFiles().size(), 3u);
    EXPECT_EQ(Form->spinBeats->Value(), 8);
    ::chmod(Temp.File("b.wav").c_str(), 0644);
    QTest::mouseClick(Form->rb1, Qt::LeftButton);
    // Two of the files carry the first run's properties now.
    EXPECT_EQ(PressGo("btnStamp"), "Stamp 3 files? 2 of them already carry ACID properties, which will be replaced.");
    EXPECT_EQ(Form->OutputLines(),
              ReportFor({"1: \t" + Temp.File("a.wav"), "2: \t" + Temp.File("b.wav"), "3: \t" + Temp.File("c.wav")}));
    EXPECT_EQ(Hex(ReadBytes(Temp.File("a.wav"))), Hex(Stamped(a, OneShot)));
    EXPECT_EQ(Hex(ReadBytes(Temp.File("b.wav"))), Hex(Stamped(b, OneShot)));
    EXPECT_EQ(Hex(ReadBytes(Temp.File("c.wav"))), Hex(Stamped(c, OneShot)));
}

TEST_F(FoldersAndRun, CancelStopsAfterTheCurrentFile)
{
    const TBytes c = ReadBytes(Temp.File("c.wav"));
    Select(Temp.Path());
    std::vector<std::size_t> seen;
    Form->Runner()->FileHook = [&](std::size_t visited) {
        seen.push_back(visited);
        if (visited == 2)
            Form->CancelRun();
    };
    PressGo();
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2}));
    QStringList expected = ReportFor({"1: \t" + Temp.File("a.wav"), "2: \t" + Temp.File("b.wav")});
    expected.insert(4, "Cancelled: 2 of 3 files visited.");
    EXPECT_EQ(Form->OutputLines(), expected);
    EXPECT_EQ(Hex(ReadBytes(Temp.File("c.wav"))), Hex(c));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(FoldersAndRun, TreeFollowsFoldersMadeAndRemovedWhileShown)
{
    Select(Temp.File("sub"));
    TShellTree* tree = Form->ShellTree1;
    QAbstractItemModel* model = tree->model();
    // Rows of the folder itself move as its neighbours are read.
    const QPersistentModelIndex folder = tree->currentIndex().parent();
    tree->expand(folder);
    auto names = [&] {
        QStringList list;
        for (int row = 0; row < model->rowCount(folder); ++row)
            list << model->index(row, 0, folder).data().toString();
        return list;
    };
    ASSERT_TRUE(WaitUntil([&] { return names() == QStringList({"empty", "sub"}); })) << names().join(',').toStdString();

    // A new folder sorts in ahead of the selected one, which stays selected.
    ::mkdir(Temp.File("new").c_str(), 0755);
    ::mkdir(Temp.File(".hidden").c_str(), 0755);
    EXPECT_TRUE(WaitUntil([&] {
        return names() == QStringList({"empty", "new", "sub"});
    })) << names().join(',').toStdString();
    ::rmdir(Temp.File("empty").c_str());
    EXPECT_TRUE(WaitUntil([&] { return names() == QStringList({"new", "sub"}); })) << names().join(',').toStdString();
    EXPECT_EQ(tree->currentIndex().data().toString(), "sub");
    EXPECT_EQ(tree->Path(), Temp.File("sub"));
    EXPECT_EQ(QPersistentModelIndex(tree->currentIndex().parent()), folder);
}

TEST_F(FoldersAndRun, RightClickLeavesTheSelectionAndOffersItsMenu)
{
    TUrlCatcher urls;
    Select(Temp.Path());
    TShellTree* tree = Form->ShellTree1;
    const QModelIndex selected = tree->currentIndex();
    const QModelIndex computer = tree->model()->index(0, 0);
    tree->scrollTo(computer);
    const QPoint at = tree->visualRect(computer).center();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(tree->currentIndex(), selected);

    // The menu acts on the folder under the mouse, not the selected one.
    tree->scrollTo(selected);
    const QModelIndex drive = tree->model()->index(0, 0, computer);
    const QPoint onDrive = tree->visualRect(drive).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onDrive, tree->viewport()->mapToGlobal(onDrive));
    QCoreApplication::sendEvent(tree->viewport(), &menuEvent);
    QMenu* menu = tree->PopupMenu();
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Open in File Manager");
    EXPECT_EQ(menu->actions()[1]->text(), "Copy Path");
    menu->actions()[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/");
    menu->actions()[0]->trigger();
    ASSERT_EQ(urls.Opened.size(), 1u);
    EXPECT_EQ(urls.Opened[0], QUrl::fromLocalFile("/"));
    menu->hide();
    EXPECT_EQ(tree->currentIndex(), selected);

    // "Computer" has no path to open or copy.
    const QPoint onComputer = tree->visualRect(computer).center();
    QContextMenuEvent computerEvent(QContextMenuEvent::Mouse, onComputer, tree->viewport()->mapToGlobal(onComputer));
    QCoreApplication::sendEvent(tree->viewport(), &computerEvent);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    menu->hide();
}

TEST_F(FoldersAndRun, ListsMoreFilesThanTheViewLaysOutAtOnce)
{
    // The view lays its items out 500 at a time, and names come 256 to a
    // batch; many of each show that the last item is laid out and reached.
    // Large lists are timed in bench/bench_wave_list.cpp.
    const std::string big = Temp.File("big");
    ::mkdir(big.c_str(), 0755);
    constexpr int Count = 3001;
    for (int i = 0; i < Count; ++i) {
        const std::string name = big + "/loop" + std::to_string(i) + ".wav";
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    Select(big);
    ASSERT_EQ(Form->WaveFiles().size(), static_cast<std::size_t>(Count));
    ASSERT_EQ(Form->lvWaves->model()->rowCount(), Count);
    EXPECT_TRUE(Form->btnGo->isEnabled());
    Settle();
    const QModelIndex last = Form->lvWaves->model()->index(Count - 1, 0);
    // The view lays items out in batches; the last one is reached all the same.
    EXPECT_TRUE(WaitUntil([&] {
        Form->lvWaves->scrollTo(last);
        return Form->lvWaves->viewport()->rect().intersects(Form->lvWaves->visualRect(last));
    }));
    EXPECT_TRUE(last.data().toString().startsWith("loop"));
}

TEST_F(FoldersAndRun, ListViewShowsOneItemPerFileToAssistiveTools)
{
    WriteBytes(Temp.File("sub/a.wav"), SmallWave(3));
    Select(Temp.File("sub"));
    WaitForDetails();
    // The list view itself, not the details: one cell per file, the name.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Form->lvWaves);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    EXPECT_EQ(list->tableInterface()->rowCount(), 2);
    EXPECT_EQ(list->tableInterface()->columnCount(), 1);
    QStringList items;
    for (int child = 0; child < list->childCount(); ++child)
        items << list->child(child)->text(QAccessible::Name);
    EXPECT_EQ(items, QStringList({"a.wav", "d.wav"}));
}

TEST_F(FoldersAndRun, TreeScrollsSidewaysToDeepNames)
{
    std::string deep = Temp.Path();
    for (int level = 0; level < 8; ++level) {
        deep += "/a folder with a rather long name " + std::to_string(level);
        ::mkdir(deep.c_str(), 0755);
    }
    Select(deep);
    TShellTree* tree = Form->ShellTree1;
    Settle();
    const QModelIndex shown = tree->currentIndex();
    // The column is as wide as the deepest name needs; the pane scrolls to it.
    const QRect name = tree->visualRect(shown);
    EXPECT_GE(tree->columnWidth(0), name.left() + tree->horizontalScrollBar()->value() +
                                        tree->fontMetrics().horizontalAdvance(shown.data().toString()));
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
}

} // namespace
