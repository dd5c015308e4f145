// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window over a temporary folder of small WAV files:
//   a.wav b.wav c.wav notes.txt  empty/  sub/a.wav sub/d.wav

#include "UiTestSupport.h"

#include "support/TempDir.h"
#include "support/WavBytes.h"
#include "ui/ShellTree.h"
#include "ui/main.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

inline QString Q(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

inline QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline TBytes SmallWave(std::uint8_t fill)
{
    return RiffWave({FmtChunk(), Chunk("data", Bytes(6, fill))});
}

class FolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(Temp.File("sub"));
        std::filesystem::create_directory(Temp.File("empty"));
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            WriteBytes(Temp.File(name), SmallWave(static_cast<std::uint8_t>(name[0])));
        WriteBytes(Temp.File("notes.txt"), {'x'});
        WriteBytes(Temp.File("sub/a.wav"), SmallWave(1));
        WriteBytes(Temp.File("sub/d.wav"), SmallWave(2));
        // Journals of the runs go to this test's own state folder.
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(StateHome.Path()));
        qputenv("LOCALAPPDATA", QByteArray::fromStdString(StateHome.Path()));
        Form = std::make_unique<TMainForm>();
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Settle();
    }

    // The search has ended, one way or another.
    bool ListSettled() const
    {
        const TListState state = Form->ListState();
        return state != TListState::Waiting && state != TListState::Searching;
    }

    // Selects the folder in the tree and waits for its search to end.
    void Select(const std::string& path)
    {
        ASSERT_TRUE(Form->ShellTree1->SelectPath(path)) << path;
        ASSERT_EQ(Form->ShellTree1->Path(), path);
        ASSERT_TRUE(WaitUntil([&] { return ListSettled(); }));
    }

    void WaitForDetails()
    {
        ASSERT_TRUE(WaitUntil([&] { return Form->DetailsFilled(); }));
    }

    void SelectComputer() { Form->ShellTree1->setCurrentIndex(Form->ShellTree1->model()->index(0, 0)); }

    QStringList ListCaptions() const
    {
        QStringList captions;
        const QAbstractItemModel* model = Form->lvWaves->model();
        for (int row = 0; row < model->rowCount(); ++row)
            captions << model->index(row, 0).data().toString();
        return captions;
    }

    // The details view's column with this header, or -1.
    int DetailsColumn(const QString& title) const
    {
        const QAbstractItemModel* model = Form->lvWavesDetails->model();
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->headerData(column, Qt::Horizontal).toString() == title)
                return column;
        return -1;
    }

    QStringList DetailsColumnTexts(const QString& title) const
    {
        const QAbstractItemModel* model = Form->lvWavesDetails->model();
        const int column = DetailsColumn(title);
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << (column < 0 ? QStringLiteral("no column") : model->index(row, column).data().toString());
        return texts;
    }

    // The question before a run, while it is shown.
    QMessageBox* Question() const
    {
        // One that was answered may linger until its deletion comes round.
        for (QMessageBox* box : Form->findChildren<QMessageBox*>(QStringLiteral("StampQuestion")))
            if (box->isVisible())
                return box;
        return nullptr;
    }

    // Presses Go!, gives the answer (a button's object name) if the question
    // comes, and waits for the run's end. Returns the question, empty when
    // none was asked.
    QString PressGo(const char* answer = "btnStamp")
    {
        QSignalSpy finished(Form.get(), &TMainForm::RunFinished);
        QTest::mouseClick(Form->btnGo, Qt::LeftButton);
        QString asked;
        EXPECT_TRUE(WaitUntil([&] { return Question() || finished.count() > 0; }));
        if (QMessageBox* box = Question()) {
            asked = box->text();
            auto* button = box->findChild<QPushButton*>(QString::fromLatin1(answer));
            EXPECT_NE(button, nullptr) << answer;
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_TRUE(WaitUntil([&] { return finished.count() > 0; }));
        return asked;
    }

    TTempDir StateHome;
    TTempDir Temp;
    std::unique_ptr<TMainForm> Form;
};
