// SPDX-License-Identifier: GPL-3.0-or-later
// Working on part of the list: Go! with rows selected, a row's own values
// typed into the details view, and the filter box with its show-only
// choice; what each shows is what the run then does.

#include "FolderFixture.h"

#include "acid/AcidReader.h"
#include "ui/Controls.h"
#include "ui/ListController.h"
#include "ui/ListFilterBar.h"
#include "ui/Panels.h"
#include "ui/RowValues.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeView>

namespace {

class ListRows : public FolderFixture {
protected:
    void SetUp() override
    {
        FolderFixture::SetUp();
        Select(Temp.Path());
        WaitForDetails();
        Bar = Form->List->FilterBar();
    }

    // What the file carries now: "loop, 8 beats, note 69", or "none".
    std::string Carried(const char* name) const
    {
        const TAcidReading r = ReadAcidProperties(Temp.File(name));
        if (!r.Data)
            return "none";
        return std::string(AcidModeName(*r.Data)) + ", " + std::to_string(r.Data->BeatsLow) + " beats, note " +
               std::to_string(r.Data->RootNote);
    }

    // The row of a file in a view's model.
    static int RowOf(const QAbstractItemView* view, const QString& name)
    {
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name)
                return row;
        return -1;
    }

    // Clicks the rows of these names in the view, Ctrl held after the first.
    void ClickRows(QAbstractItemView* view, const QStringList& names)
    {
        bool first = true;
        for (const QString& name : names) {
            const int row = RowOf(view, name);
            ASSERT_GE(row, 0) << name.toStdString();
            const QRect cell = view->visualRect(view->model()->index(row, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              cell.center());
            first = false;
        }
    }

    QString FirstOutputLine() const { return Form->OutputLines().value(0); }

    // The details' cell of a file in a column.
    QModelIndex Cell(const QString& name, const QString& column) const
    {
        const QAbstractItemModel* model = Form->lvWavesDetails->model();
        return model->index(RowOf(Form->lvWavesDetails, name), DetailsColumn(column));
    }

    // Types into a row's cell from the keyboard: the cell made current by a
    // click, F2, the text, Enter.
    void TypeInto(const QString& name, const QString& column, const QString& text)
    {
        QTreeView* view = Form->lvWavesDetails;
        const QModelIndex cell = Cell(name, column);
        ASSERT_TRUE(cell.isValid()) << name.toStdString() << " " << column.toStdString();
        view->setFocus();
        view->scrollTo(cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        ASSERT_EQ(view->currentIndex(), cell);
        QTest::keyClick(view, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, view);
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        Settle();
    }

    TListFilterBar* Bar = nullptr;
};

TEST_F(ListRows, GoStampsTheSelectedRowsOnlyAndTheQuestionAndOutputSaySo)
{
    Form->rb2->setChecked(true);
    ClickRows(Form->lvWaves, {"a.wav", "c.wav"});
    EXPECT_EQ(Form->FileView->lblFileCount->text(), "3 files, 0 with ACID properties, 2 selected");
    // Part of the list is always asked about, however few the files.
    EXPECT_EQ(PressGo("btnStamp"), "Stamp the 2 selected files?");
    EXPECT_EQ(FirstOutputLine(), "Processing 2 selected files...");
    EXPECT_EQ(Carried("a.wav"), "loop, 4 beats, note 60");
    EXPECT_EQ(Carried("b.wav"), "none");
    EXPECT_EQ(Carried("c.wav"), "loop, 4 beats, note 60");
    WaitForDetails();

    // The question counts the selected files only, in the details view too.
    Form->ViewDetails1->trigger();
    Form->spinBeats->setValue(8);
    ClickRows(Form->lvWavesDetails, {"b.wav", "c.wav"});
    EXPECT_EQ(PressGo("btnStamp"),
              "Stamp the 2 selected files? 1 of them already carries ACID properties, which will be replaced.");
    EXPECT_EQ(FirstOutputLine(), "Processing 2 selected files...");
    EXPECT_EQ(Carried("a.wav"), "loop, 4 beats, note 60");
    EXPECT_EQ(Carried("b.wav"), "loop, 8 beats, note 60");
    EXPECT_EQ(Carried("c.wav"), "loop, 8 beats, note 60");
    WaitForDetails();

    // Every row selected is still a selection, and says so.
    QTest::keyClick(Form->lvWavesDetails, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Form->FileView->lblFileCount->text(), "3 files, 3 with ACID properties, 3 selected");
    PressGo("btnOnlyWithout");
    EXPECT_EQ(FirstOutputLine(), "Processing 3 selected files...");
    WaitForDetails();

    // No selection: every file, as before.
    Form->lvWavesDetails->clearSelection();
    Form->spinBeats->setValue(2);
    EXPECT_EQ(PressGo("btnStamp"), "Stamp 3 files? 3 of them already carry ACID properties, which will be replaced.");
    EXPECT_EQ(FirstOutputLine(), "Processing...");
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        EXPECT_EQ(Carried(name), "loop, 2 beats, note 60") << name;
}

TEST_F(ListRows, ARowsOwnValuesShowInWillWriteAndAreWhatTheRunWrites)
{
    Form->rb2->setChecked(true);
    Form->ViewDetails1->trigger();
    Settle();
    // One body for every file: no "Will write" column until a row has its own.
    EXPECT_EQ(DetailsColumn("Will write"), -1);
    TypeInto("b.wav", "Beats", "8");
    ASSERT_GE(DetailsColumn("Will write"), 0);
    EXPECT_EQ(DetailsColumnTexts("Will write"),
              (QStringList{"loop, 4 beats, Don't Transpose", "loop, 8 beats, Don't Transpose",
                           "loop, 4 beats, Don't Transpose"}));
    // The row says the value is its own, to the eye and to a screen reader.
    const QModelIndex beats = Cell("b.wav", "Beats");
    EXPECT_EQ(beats.data().toString(), "8");
    EXPECT_TRUE(beats.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(beats.data(Qt::AccessibleTextRole).toString(), "8 (this file's own value)");
    EXPECT_FALSE(Cell("a.wav", "Beats").data(Qt::FontRole).isValid());

    // Tab goes from the row's beats to its root note.
    QTreeView* view = Form->lvWavesDetails;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(Cell("c.wav", "Name")).center());
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "edtRowBeats");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget()->objectName() == "cbRowRootNote"; }));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "Root note of c.wav");
    QTest::keyClicks(QApplication::focusWidget(), "A");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(Cell("c.wav", "Root note").data().toString(), "A");
    EXPECT_EQ(DetailsColumnTexts("Will write").value(2), "loop, 4 beats, A");

    // The run writes what "Will write" shows. Rows clicked to be edited are
    // selected: with none selected, the run takes every file.
    view->clearSelection();
    PressGo();
    EXPECT_EQ(Carried("a.wav"), "loop, 4 beats, note 60");
    EXPECT_EQ(Carried("b.wav"), "loop, 8 beats, note 60");
    EXPECT_EQ(Carried("c.wav"), "loop, 4 beats, note 69");
    WaitForDetails();

    // Emptying the field, or Delete on the row, gives it back to the settings.
    TypeInto("b.wav", "Beats", "");
    EXPECT_FALSE(Cell("b.wav", "Beats").data(Qt::FontRole).isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(Cell("c.wav", "Name")).center());
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(DetailsColumn("Will write"), -1);

    // Own values are the folder's: another folder forgets them.
    TypeInto("a.wav", "Tempo", "100");
    Form->rb3->setChecked(true);
    ASSERT_GE(DetailsColumn("Will write"), 0);
    EXPECT_EQ(DetailsColumnTexts("Will write").value(0), "disk-based, 100 bpm");
    Select(Temp.File("sub"));
    Select(Temp.Path());
    EXPECT_EQ(DetailsColumn("Will write"), -1);
}

TEST_F(ListRows, TheFilterAndTheShowOnlyChoiceChooseWhatGoStamps)
{
    EXPECT_EQ(Bar->edtFilter->objectName(), "edtFilter");
    EXPECT_EQ(Bar->edtFilter->accessibleName(), "Filter the files by name");
    EXPECT_EQ(Bar->cbShowOnly->accessibleName(), "Show only");
    // Ctrl+F from anywhere in the window.
    Form->btnGo->setFocus();
    QTest::keyClick(Form.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Bar->edtFilter->hasFocus());
    QTest::keyClicks(Bar->edtFilter, "B.W");
    ASSERT_TRUE(WaitUntil([&] { return ListCaptions() == QStringList{"b.wav"}; }));
    EXPECT_EQ(Form->FileView->lblFileCount->text(), "1 of 3 files shown, 0 with ACID properties");

    // With no row selected, Go! stamps the shown files, and asks first.
    Form->rb2->setChecked(true);
    EXPECT_EQ(PressGo("btnStamp"), "Stamp the 1 shown file?");
    EXPECT_EQ(FirstOutputLine(), "Processing 1 shown file...");
    EXPECT_EQ(Carried("a.wav"), "none");
    EXPECT_EQ(Carried("b.wav"), "loop, 4 beats, note 60");
    WaitForDetails();

    Bar->edtFilter->clear();
    Bar->cbShowOnly->setCurrentIndex(static_cast<int>(TShowOnly::WithoutAcid));
    ASSERT_TRUE(WaitUntil([&] { return ListCaptions() == QStringList{"a.wav", "c.wav"}; }));
    EXPECT_EQ(Form->FileView->lblFileCount->text(), "2 of 3 files shown, 1 with ACID properties");
    // Sorting goes on over the shown rows.
    Form->ViewDetails1->trigger();
    Form->lvWavesDetails->sortByColumn(DetailsColumn("Name"), Qt::DescendingOrder);
    EXPECT_EQ(DetailsColumnTexts("Name"), (QStringList{"c.wav", "a.wav"}));

    // The files a run would leave: those that carry properties, once kept.
    Bar->cbShowOnly->setCurrentIndex(static_cast<int>(TShowOnly::LeftByRun));
    ASSERT_TRUE(WaitUntil([&] { return ListCaptions().isEmpty(); }));
    EXPECT_FALSE(Form->btnGo->isEnabled());
    Form->cbKeepExisting->setChecked(true);
    ASSERT_TRUE(WaitUntil([&] { return ListCaptions() == QStringList{"b.wav"}; }));
    EXPECT_TRUE(Form->btnGo->isEnabled());
}

} // namespace
