// SPDX-License-Identifier: GPL-3.0-or-later
// Go! on its worker: the question before a run, keeping what files carry,
// Undo Last Run, and a window that stays live while files are written.

#include "FolderFixture.h"

#include "ui/Controls.h"
#include "windowlogic/ProductInfo.h"
#include "ui/StampRun.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

const std::string LoopEightA = "16 00 00 00 45 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00";

TBytes FromHex(const std::string& hex)
{
    TBytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A file without an "acid" chunk after a stamp appends one.
TBytes Appended(const TBytes& original, const std::string& bodyHex)
{
    TBytes bytes = Concat({original, Chunk("acid", FromHex(bodyHex))});
    SetLe32(bytes, 4, Le32At(original, 4) + 32);
    return bytes;
}

// A file that carries one gets its body overwritten where it stands.
TBytes Replaced(TBytes original, const std::string& bodyHex)
{
    const std::string id = "acid";
    const auto at = std::search(original.begin(), original.end(), id.begin(), id.end());
    const TBytes body = FromHex(bodyHex);
    std::copy(body.begin(), body.end(), at + 8);
    return original;
}

class RunAndUndo : public FolderFixture {
protected:
    void SetUp() override
    {
        FolderFixture::SetUp();
        // a.wav comes from a sample pack, with properties of its maker's.
        WriteBytes(Temp.File("a.wav"),
                   RiffWave({FmtChunk(), Chunk("data", Bytes(6, 'a')), Chunk("acid", AcidBody(0x01, 60, 0, 96.0f))}));
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            Before[name] = ReadBytes(Temp.File(name));
        Select(Temp.Path());
        ASSERT_TRUE(WaitUntil([&] { return Form->DetailsFilled(); }));
        Form->rb2->setChecked(true);
        Form->spinBeats->setValue(8);
        Form->cbRootNote->setCurrentIndex(10);
    }

    std::string Now(const char* name) const { return Hex(ReadBytes(Temp.File(name))); }
    std::string Line(int number, const char* name, const std::string& mark = "") const
    {
        return std::to_string(number) + ": \t" + Temp.File(name) + mark;
    }
    QStringList Report(const std::vector<std::string>& fileLines) const
    {
        QStringList lines{"Processing...", ""};
        for (const std::string& line : fileLines)
            lines << Q(line);
        lines << "" << Q(ProductInfo::CreditLine) << Q(ProductInfo::WebSiteLine);
        return lines;
    }
    // The question before an undo, while it is shown.
    QMessageBox* UndoQuestion() const
    {
        for (QMessageBox* box : Form->findChildren<QMessageBox*>(QStringLiteral("UndoQuestion")))
            if (box->isVisible())
                return box;
        return nullptr;
    }
    // Undo Last Run, answered with Undo; returns the question.
    QString AskUndo()
    {
        EXPECT_TRUE(WaitUntil([&] { return Form->UndoLastRun1->isEnabled(); }));
        Form->UndoLastRun1->trigger();
        EXPECT_TRUE(WaitUntil([&] { return UndoQuestion() != nullptr; }));
        QMessageBox* box = UndoQuestion();
        if (!box)
            return {};
        const QString asked = box->text();
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("btnUndo")), Qt::LeftButton);
        return asked;
    }
    void Undo()
    {
        QSignalSpy finished(Form.get(), &TMainForm::RunFinished);
        AskUndo();
        ASSERT_TRUE(WaitUntil([&] { return finished.count() > 0; }));
    }
    // The progress box, once it shows.
    QProgressDialog* ProgressBox() const
    {
        auto* box = Form->findChild<QProgressDialog*>(QStringLiteral("RunProgress"));
        return box && box->isVisible() ? box : nullptr;
    }

    std::map<std::string, TBytes> Before;
};

struct TAnswerCase {
    const char* Label;
    bool KeepBox;           // "Keep existing ACID properties" ticked before Go!
    const char* Answer;     // the question's button, when it is asked
    bool Asked;             // whether the question comes
    bool StampsA, StampsBC; // what the run writes
};

TEST_F(RunAndUndo, QuestionAndKeepExistingDecideWhatIsWritten)
{
    const TAnswerCase cases[] = {
        {"stamp everything", false, "btnStamp", true, true, true},
        {"only files without", false, "btnOnlyWithout", true, false, true},
        {"cancel", false, "btnCancelStamp", true, false, false},
        {"box ticked: nothing to replace, nothing asked", true, "btnStamp", false, false, true},
    };
    const QString question = "Stamp 3 files? 1 of them already carries ACID properties, which will be replaced.";
    const std::string kept = " (not changed: already has ACID properties)";
    for (const TAnswerCase& c : cases) {
        SCOPED_TRACE(c.Label);
        for (const auto& [name, bytes] : Before)
            WriteBytes(Temp.File(name), bytes);
        Form->cbKeepExisting->setChecked(c.KeepBox);
        const QStringList shownBefore = Form->OutputLines();

        EXPECT_EQ(PressGo(c.Answer), c.Asked ? question : QString());

        EXPECT_EQ(Now("a.wav"), Hex(c.StampsA ? Replaced(Before["a.wav"], LoopEightA) : Before["a.wav"]));
        for (const char* name : {"b.wav", "c.wav"})
            EXPECT_EQ(Now(name), Hex(c.StampsBC ? Appended(Before[name], LoopEightA) : Before[name])) << name;
        if (!c.StampsBC)
            EXPECT_EQ(Form->OutputLines(), shownBefore);
        else
            EXPECT_EQ(Form->OutputLines(),
                      Report({Line(1, "a.wav", c.StampsA ? "" : kept), Line(2, "b.wav"), Line(3, "c.wav")}));
        // The box is a setting; the answer holds for its one run.
        EXPECT_EQ(Form->cbKeepExisting->isChecked(), c.KeepBox);
        EXPECT_TRUE(Form->btnGo->isEnabled());
        EXPECT_TRUE(WaitUntil([&] { return Form->DetailsFilled(); }));
    }
    EXPECT_EQ(Form->cbKeepExisting->accessibleName(), "Keep existing ACID properties");
}

TEST_F(RunAndUndo, UndoLastRunRestoresEveryFileByteForByte)
{
    // Nothing has run in this state folder yet.
    Settle();
    EXPECT_FALSE(Form->UndoLastRun1->isEnabled());
    const QList<QAction*> menus = Form->MainMenu1->actions();
    ASSERT_GE(menus.size(), 3);
    EXPECT_EQ(menus[1]->menu(), Form->Edit1);
    EXPECT_EQ(menus[2]->menu(), Form->View1);

    PressGo("btnStamp");
    ASSERT_NE(Now("a.wav"), Hex(Before["a.wav"]));
    ASSERT_NE(Now("b.wav"), Hex(Before["b.wav"]));
    // c.wav is changed by someone else after the run: undo leaves it alone.
    TBytes changedC = ReadBytes(Temp.File("c.wav"));
    changedC.back() ^= 0xff;
    WriteBytes(Temp.File("c.wav"), changedC);

    Undo();
    EXPECT_EQ(Now("a.wav"), Hex(Before["a.wav"]));
    EXPECT_EQ(Now("b.wav"), Hex(Before["b.wav"]));
    EXPECT_EQ(Now("c.wav"), Hex(changedC));
    const QStringList lines = Form->OutputLines();
    ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Undoing the run of ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[2].startsWith(Q(Line(1, "c.wav", " (not changed: ")))) << lines[2].toStdString();
    EXPECT_EQ(lines[3], Q(Line(2, "b.wav")));
    EXPECT_EQ(lines[4], Q(Line(3, "a.wav")));
    EXPECT_EQ(lines[6], "2 restored, 1 changed since the run.");
    // The rows show the restored files again.
    EXPECT_TRUE(WaitUntil([&] { return Form->DetailsFilled(); }));
    // An undo that left a file out may be tried again once it is put right.
    EXPECT_TRUE(WaitUntil([&] { return Form->UndoLastRun1->isEnabled(); }));
    WriteBytes(Temp.File("c.wav"), Appended(Before["c.wav"], LoopEightA));
    Undo();
    EXPECT_EQ(Now("c.wav"), Hex(Before["c.wav"]));
    // Once everything is back, there is nothing left to undo.
    Settle();
    EXPECT_TRUE(WaitUntil([&] { return !Form->UndoLastRun1->isEnabled(); }));
    EXPECT_FALSE(Form->UndoLastRun1->isEnabled());
}

TEST_F(RunAndUndo, WindowStaysLiveAndEscCancelsAfterTheFileAtHand)
{
    Form->cbKeepExisting->setChecked(true);
    Form->Runner()->LinesPerBatch = 1;
    QSemaphore reached;
    QSemaphore proceed;
    Form->Runner()->FileHook = [&](std::size_t visited) {
        if (visited == 1) {
            reached.release();
            proceed.acquire();
        }
    };
    QSignalSpy finished(Form.get(), &TMainForm::RunFinished);
    QTest::mouseClick(Form->btnGo, Qt::LeftButton);
    // The worker holds in the middle of the run; the window's loop goes on.
    ASSERT_TRUE(WaitUntil([&] { return reached.available() > 0; }));
    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    EXPECT_TRUE(WaitUntil([&] { return timerFired; }));
    EXPECT_TRUE(WaitUntil([&] {
        return Form->OutputLines().contains(Q(Line(1, "a.wav", " (not changed: already has ACID properties)")));
    }));
    EXPECT_TRUE(Form->Busy());
    for (QWidget* control : std::initializer_list<QWidget*>{Form->btnGo, Form->GroupBox1, Form->GroupBox2})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(Form->UndoLastRun1->isEnabled());
    EXPECT_TRUE(Form->CancelRun1->isEnabled());

    QTest::keyClick(Form.get(), Qt::Key_Escape);
    proceed.release();
    ASSERT_TRUE(WaitUntil([&] { return finished.count() > 0; }));
    QStringList expected = Report({Line(1, "a.wav", " (not changed: already has ACID properties)")});
    expected.insert(3, "Cancelled: 1 of 3 files visited.");
    EXPECT_EQ(Form->OutputLines(), expected);
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        EXPECT_EQ(Now(name), Hex(Before[name])) << name;
    EXPECT_TRUE(Form->btnGo->isEnabled());
    EXPECT_TRUE(Form->GroupBox1->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The worker holds after the first file until the test lets it go.
class TFirstFileGate {
public:
    explicit TFirstFileGate(TStampRun* run)
    {
        run->LinesPerBatch = 1;
        run->FileHook = [shared = Shared](std::size_t visited) {
            if (visited == 1) {
                shared->Reached.release();
                shared->Proceed.acquire();
            }
        };
    }
    ~TFirstFileGate() { Release(); }
    bool Reached() { return Shared->Reached.available() > 0; }
    void Release() { Shared->Proceed.release(1000); }

private:
    struct TShared {
        QSemaphore Reached, Proceed;
    };
    std::shared_ptr<TShared> Shared = std::make_shared<TShared>();
};

TEST_F(RunAndUndo, AFolderChosenDuringARunIsListedAfterIt)
{
    Form->cbKeepExisting->setChecked(true);
    TFirstFileGate gate(Form->Runner());
    QSignalSpy finished(Form.get(), &TMainForm::RunFinished);
    QTest::mouseClick(Form->btnGo, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return gate.Reached(); }));

    ASSERT_TRUE(Form->ShellTree1->SelectPath(Temp.File("sub")));
    QTest::mouseClick(Form->cbxSubDirs, Qt::LeftButton);
    Settle();
    // The run works through the list as it was when Go! was pressed.
    EXPECT_EQ(Form->ListState(), TListState::Done);
    EXPECT_EQ(Form->Label1->text(), Q(Temp.Path()));
    EXPECT_EQ(Form->WaveFiles(),
              (std::vector<std::string>{Temp.File("a.wav"), Temp.File("b.wav"), Temp.File("c.wav")}));

    gate.Release();
    ASSERT_TRUE(WaitUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(Form->OutputLines(), Report({Line(1, "a.wav", " (not changed: already has ACID properties)"),
                                           Line(2, "b.wav"), Line(3, "c.wav")}));
    EXPECT_EQ(Now("c.wav"), Hex(Appended(Before["c.wav"], LoopEightA)));
    // Then the folder chosen meanwhile is listed, with its sub-folders as the
    // box now says.
    EXPECT_TRUE(WaitUntil([&] { return Form->DetailsFilled(); }));
    EXPECT_EQ(Form->Label1->text(), Q(Temp.File("sub")));
    EXPECT_EQ(Form->WaveFiles(), (std::vector<std::string>{Temp.File("sub/a.wav"), Temp.File("sub/d.wav")}));
}

TEST_F(RunAndUndo, ClosingTheWindowStopsTheRunAfterTheFileAtHand)
{
    // No file carries properties, so no question comes before the run.
    WriteBytes(Temp.File("a.wav"), Before["b.wav"]);
    const TBytes firstBefore = ReadBytes(Temp.File("a.wav"));
    Form->Runner()->LinesPerBatch = 1;
    QSemaphore reached;
    Form->Runner()->FileHook = [&](std::size_t visited) {
        if (visited != 1)
            return;
        reached.release();
        // Closing cancels the run, then waits for this file to end.
        while (!Form->Runner()->CancelRequested())
            QThread::msleep(1);
    };
    QSignalSpy finished(Form.get(), &TMainForm::RunFinished);
    QTest::mouseClick(Form->btnGo, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return reached.available() > 0; }));
    Form->close();
    EXPECT_FALSE(Form->isVisible());
    // The worker has stopped before the window went: only the first file
    // was written.
    EXPECT_EQ(Now("a.wav"), Hex(Appended(firstBefore, LoopEightA)));
    EXPECT_EQ(Now("b.wav"), Hex(Before["b.wav"]));
    EXPECT_EQ(Now("c.wav"), Hex(Before["c.wav"]));
    ASSERT_TRUE(WaitUntil([&] { return finished.count() > 0; }));

    // Its journal was finished: a new window takes the run back.
    Form.reset();
    Form = std::make_unique<TMainForm>();
    Form->show();
    Undo();
    EXPECT_EQ(Now("a.wav"), Hex(firstBefore));
    const QStringList lines = Form->OutputLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].contains("the run was cancelled")) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.back(), "1 restored.");
}

TEST_F(RunAndUndo, ARunWithoutAJournalStillGoesAndSaysSo)
{
    // The state folder cannot be made: a file stands where it would go.
    WriteBytes(StateHome.File("beatstamp"), {'x'});
    EXPECT_EQ(PressGo("btnStamp"), "Stamp 3 files? 1 of them already carries ACID properties, which will be replaced.");
    const QStringList lines = Form->OutputLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("No journal for undo, this run cannot be undone: ")) << lines[1].toStdString();
    EXPECT_EQ(Now("b.wav"), Hex(Appended(Before["b.wav"], LoopEightA)));
    Settle();
    EXPECT_FALSE(Form->UndoLastRun1->isEnabled());
}

TEST_F(RunAndUndo, EnterNeitherReplacesPropertiesNorCancelsTheRun)
{
    // Enter on the question takes the button that replaces nothing.
    QSignalSpy finished(Form.get(), &TMainForm::RunFinished);
    TFirstFileGate gate(Form->Runner());
    QTest::mouseClick(Form->btnGo, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Question() != nullptr; }));
    QTest::keyClick(Question(), Qt::Key_Return);

    // Enter on the progress box leaves the run going; the bar says what it counts.
    ASSERT_TRUE(WaitUntil([&] { return gate.Reached(); }));
    ASSERT_TRUE(WaitUntil([&] { return ProgressBox() != nullptr; }));
    QProgressDialog* progress = ProgressBox();
    auto* bar = progress->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    QAccessibleInterface* barAccess = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(barAccess, nullptr);
    EXPECT_EQ(barAccess->text(QAccessible::Name), "Files done");
    progress->activateWindow();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : progress, Qt::Key_Return);
    QTest::keyClick(progress, Qt::Key_Enter);
    Settle();
    EXPECT_FALSE(Form->Runner()->CancelRequested());
    gate.Release();
    ASSERT_TRUE(WaitUntil([&] { return finished.count() > 0; }));

    const std::string kept = " (not changed: already has ACID properties)";
    EXPECT_EQ(Form->OutputLines(), Report({Line(1, "a.wav", kept), Line(2, "b.wav"), Line(3, "c.wav")}));
    EXPECT_EQ(Now("a.wav"), Hex(Before["a.wav"]));
    EXPECT_EQ(Now("c.wav"), Hex(Appended(Before["c.wav"], LoopEightA)));
}

TEST_F(RunAndUndo, ACancelledCheckSaysNothingWasWritten)
{
    QSignalSpy finished(Form.get(), &TMainForm::RunFinished);
    QSemaphore reached;
    QSemaphore proceed;
    Form->Runner()->CheckHook = [&](std::size_t checked) {
        if (checked == 1) {
            reached.release();
            proceed.acquire();
        }
    };
    QTest::mouseClick(Form->btnGo, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return reached.available() > 0; }));
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    proceed.release();
    ASSERT_TRUE(WaitUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(Question(), nullptr);
    ASSERT_FALSE(Form->OutputLines().isEmpty());
    EXPECT_EQ(Form->OutputLines().back(), "Cancelled while checking the files (1 of 3): nothing was written.");
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        EXPECT_EQ(Now(name), Hex(Before[name])) << name;
}

TEST_F(RunAndUndo, UndoAsksFirstThenShowsItsProgressAndStopsOnCancel)
{
    EXPECT_FALSE(PressGo("btnStamp").isEmpty());
    const std::map<std::string, TBytes> stamped = {{"a.wav", ReadBytes(Temp.File("a.wav"))},
                                                   {"b.wav", ReadBytes(Temp.File("b.wav"))},
                                                   {"c.wav", ReadBytes(Temp.File("c.wav"))}};

    // Asked, and Enter answers Cancel: nothing is restored.
    ASSERT_TRUE(WaitUntil([&] { return Form->UndoLastRun1->isEnabled(); }));
    Form->UndoLastRun1->trigger();
    ASSERT_TRUE(WaitUntil([&] { return UndoQuestion() != nullptr; }));
    EXPECT_EQ(UndoQuestion()->text(), "Undo the last run? 3 files get back what they held before it.");
    QTest::keyClick(UndoQuestion(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(UndoQuestion(), nullptr);
    EXPECT_FALSE(Form->Busy());
    for (const auto& [name, bytes] : stamped)
        EXPECT_EQ(Now(name.c_str()), Hex(bytes)) << name;

    // Answered Undo: the progress box counts the run's files, and its
    // Cancel stops after the file at hand.
    QSignalSpy finished(Form.get(), &TMainForm::RunFinished);
    TFirstFileGate gate(Form->Runner());
    AskUndo();
    ASSERT_TRUE(WaitUntil([&] { return gate.Reached(); }));
    ASSERT_TRUE(WaitUntil([&] { return ProgressBox() != nullptr; }));
    EXPECT_EQ(ProgressBox()->maximum(), 3);
    QTest::mouseClick(ProgressBox()->findChild<QPushButton*>(QStringLiteral("btnCancelRun")), Qt::LeftButton);
    gate.Release();
    ASSERT_TRUE(WaitUntil([&] { return finished.count() > 0; }));
    const QStringList lines = Form->OutputLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), "1 restored; stopped before the end.") << lines.join('\n').toStdString();
    // The last change of the run is taken back first.
    EXPECT_EQ(Now("c.wav"), Hex(Before["c.wav"]));
    EXPECT_EQ(Now("a.wav"), Hex(stamped.at("a.wav")));
}

} // namespace
