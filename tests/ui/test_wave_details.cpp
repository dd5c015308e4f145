// SPDX-License-Identifier: GPL-3.0-or-later
// What the list shows of each file: the details view's columns read from the
// files, before and after a run; sorting, widths, accessibility; the path
// label; the folder tree's icons.

#include "FolderFixture.h"

#include "ui/Controls.h"
#include "ui/WaveSearch.h"

#include <QAccessible>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QAccessibleTableInterface>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeView>

#include <cstring>
#include <optional>

namespace {

// Bytes go out lowest first, as RIFF stores its numbers, whatever the host's own byte order: 44100
// (0xAC44) becomes 44 AC. Each cast keeps just the low eight bits of the shifted value.
TBytes Le16(std::uint16_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

TBytes Le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// tag 1 is integer PCM, 3 floating point.
TBytes Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    // Bytes per frame, from which the byte rate below follows: 2 channels of 24 bits give 6, so
    // 44100 Hz means 264600 bytes per second. Cases that need an inconsistent or cut-off chunk
    // can't come from here and build theirs by hand.
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    return Chunk("fmt ", Concat({Le16(tag), Le16(channels), Le32(rate), Le32(rate * align), Le16(align), Le16(bits)}));
}

// Builds a whole file in memory: fmt, then dataBytes zero bytes of sound, then the acid chunk if
// one is given. As acid comes last, a reader has to get past the data to find it. With no acid
// argument the file carries no such chunk at all, which is not the same as one with empty values.
TBytes Wave(const TBytes& fmt, std::uint32_t dataBytes, std::optional<TBytes> acid = std::nullopt)
{
    std::vector<TBytes> chunks{fmt, Chunk("data", Bytes(dataBytes, 0))};
    if (acid)
        chunks.push_back(Chunk("acid", *acid));
    return RiffWave(chunks);
}

// One file and the row expected for it. Columns must hold seven texts in the order Row() gathers
// them, with Status last, since the keep-existing check replaces the last one.
struct TDetailsCase {
    const char* Name;
    TBytes Bytes;
    QStringList Columns; // Length, Format, Mode, Beats, Root note, Tempo, Status
};

// Shared helpers for tests that drive the real form. The usual path is to write files, set their
// permissions, select the folder and wait for the details before looking at any row; texts looked
// at earlier may not have been read yet. Columns are looked up by title, because their set and
// positions change with the form's options.
class WaveDetails : public FolderFixture {
protected:
    // The details view's texts of the row with this name, Length to Status.
    QStringList Row(const QString& name) const
    {
        const QAbstractItemModel* model = Form->lvWavesDetails->model();
        // Searching by name keeps callers independent of the current sort order. The first match
        // is taken, so a name should occur once in the view.
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, DetailsColumn("Name")).data().toString() != name)
                continue;
            QStringList texts;
            for (const char* title : {"Length", "Format", "Mode", "Beats", "Root note", "Tempo", "Status"})
                texts << model->index(row, DetailsColumn(title)).data().toString();
            return texts;
        }
        // A single text can't equal a list of seven, so a missing row fails the comparison and its
        // message names the row.
        return {"no row " + name};
    }

    // Sorts as a user would, with a mouse click on the header. The assertion leaves just this
    // helper, not the test that called it.
    void ClickHeader(const QString& title)
    {
        QHeaderView* header = Form->lvWavesDetails->header();
        const int column = DetailsColumn(title);
        ASSERT_GE(column, 0) << title.toStdString();
        // The section's position is relative to the viewport and so allows for scrolling; 5 pixels
        // further lands inside the section.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
};

TEST_F(WaveDetails, ShowWhatEachFileCarries)
{
    const std::string folder = Temp.File("details");
    ::mkdir(folder.c_str(), 0755);
    // Lengths follow from data bytes / bytes per frame / rate. long.wav: 151000 / 1 / 2000 = 75.5
    // s, shown as 1:15.500. loop.wav: 2646 / 6 = 441 frames, at 44100 Hz 10 ms. locked.wav: 66150
    // / 2 / 11025 = 3 s. Between them the rows cover a length over a minute, rates with and
    // without decimals, floating point, more than two channels, and values of zero that show as
    // blank.
    const TDetailsCase cases[] = {
        {"long.wav", Wave(Fmt(1, 1, 2000, 8), 151000), {"1:15.500", "2 kHz 8-bit mono", "", "", "", "", ""}},
        {"loop.wav",
         Wave(Fmt(1, 2, 44100, 24), 441 * 6, AcidBody(0x16, 69, 8, 0.0f)),
         {"0:00.010", "44.1 kHz 24-bit stereo", "Loop", "8", "A", "", ""}},
        {"disk.wav",
         Wave(Fmt(3, 2, 48000, 32), 4800 * 8, AcidBody(0x1E, 0, 0, 128.5f)),
         {"0:00.100", "48 kHz 32-bit float stereo", "Disk-Based", "", "", "128.5", ""}},
        {"shot.wav",
         Wave(Fmt(1, 6, 22050, 16), 2205 * 12, AcidBody(0x01, 0, 0, 0.0f)),
         {"0:00.100", "22.05 kHz 16-bit 6 channels", "One Shot", "", "", "", ""}},
        {"locked.wav",
         Wave(Fmt(1, 1, 11025, 16), 11025 * 2 * 3, AcidBody(0x16, 57, 16, 0.0f)),
         {"0:03.000", "11.025 kHz 16-bit mono", "Loop", "16", "A3", "", "read-only"}},
        {"text.wav", TBytes{'h', 'e', 'l', 'l', 'o'}, {"", "", "", "", "", "", "not a RIFF WAVE file"}},
        // A format no player can use: no length or format is made up for it.
        {"noalign.wav",
         Wave(Chunk("fmt ", Concat({Le16(1), Le16(2), Le32(44100), Le32(0), Le16(0), Le16(16)})), 400),
         {"", "", "", "", "", "", "damaged fmt chunk"}},
        {"shortfmt.wav",
         Wave(Chunk("fmt ", Concat({Le16(1), Le16(2), Le32(44100)})), 400),
         {"", "", "", "", "", "", "damaged fmt chunk"}},
    };
    // Files are written before locked.wav loses its write permission, which would otherwise stop
    // the writing itself.
    for (const TDetailsCase& c : cases)
        WriteBytes(folder + "/" + c.Name, c.Bytes);
    ::chmod((folder + "/locked.wav").c_str(), 0444);

    // Read with files in flight, as on a network share: each row still gets
    // its own file's details.
    Form->Search()->JobsFor = [](const std::string&) { return 4u; };
    // The number of jobs is set before the folder is selected, so that this folder's reading
    // already runs with it.
    Form->ViewDetails1->trigger();
    Select(folder);
    WaitForDetails();
    for (const TDetailsCase& c : cases)
        EXPECT_EQ(Row(c.Name), c.Columns) << c.Name;

    // Keeping existing properties leaves the files that carry them too; a
    // file left for another reason keeps that reason.
    Form->cbKeepExisting->setChecked(true);
    // The status is checked right after the box is ticked, with no wait: it has to follow from
    // details already read. Three names are singled out because long.wav has no acid chunk, and
    // locked.wav, though it has one, stays "read-only".
    for (const TDetailsCase& c : cases) {
        // A copy, since the unchanged columns are compared again once the box is cleared.
        QStringList expected = c.Columns;
        if (QString(c.Name) == "loop.wav" || QString(c.Name) == "disk.wav" || QString(c.Name) == "shot.wav")
            expected.last() = "already has ACID properties";
        EXPECT_EQ(Row(c.Name), expected) << c.Name;
    }
    // Clearing the box must bring back the first statuses, so the reason for keeping a file can't
    // be stored over its own.
    Form->cbKeepExisting->setChecked(false);
    for (const TDetailsCase& c : cases)
        EXPECT_EQ(Row(c.Name), c.Columns) << c.Name;
}

TEST_F(WaveDetails, AfterARunEachRowShowsWhatItsFileNowHolds)
{
    ::chmod(Temp.File("b.wav").c_str(), 0444);
    Select(Temp.Path());
    WaitForDetails();
    // The state before the run: a valid format but no ACID values, so what shows up later was
    // written by the run.
    EXPECT_EQ(Row("a.wav"), QStringList({"0:00.000", "8 kHz 16-bit mono", "", "", "", "", ""}));

    Form->rb2->setChecked(true);
    Form->spinBeats->setValue(8);
    Form->cbRootNote->setCurrentIndex(10);
    PressGo();
    // The run changes the files under the list, so the rows have to be read again before they are
    // compared.
    WaitForDetails();
    EXPECT_EQ(Row("a.wav"), QStringList({"0:00.000", "8 kHz 16-bit mono", "Loop", "8", "A", "", ""}));
    // The run meant Loop for it too, but the file could not take it.
    EXPECT_EQ(Row("b.wav"), QStringList({"0:00.000", "8 kHz 16-bit mono", "", "", "", "", "read-only"}));
    EXPECT_EQ(Row("c.wav"), QStringList({"0:00.000", "8 kHz 16-bit mono", "Loop", "8", "A", "", ""}));

    ::chmod(Temp.File("b.wav").c_str(), 0644);
    // The second run goes over files that already hold Loop values. Beats and Root note must turn
    // blank and Tempo appear, and b.wav, writable again, now takes the change with the others.
    Form->rb3->setChecked(true);
    Form->cbTempo->setChecked(true);
    Form->spinTempo->setValue(140);
    PressGo();
    WaitForDetails();
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        EXPECT_EQ(Row(name), QStringList({"0:00.000", "8 kHz 16-bit mono", "Disk-Based", "", "", "140", ""})) << name;
}

TEST_F(WaveDetails, ColumnsSortByValueAndKeepTheirWidths)
{
    const std::string folder = Temp.File("beats");
    ::mkdir(folder.c_str(), 0755);
    // Chosen so that sorting as text would show: that gives 100, 16, 2, 8, while by value it is 2,
    // 8, 16, 100.
    const int beats[] = {8, 100, 16, 2};
    // Each beat adds 100 one-byte frames at 8000 Hz, or 12.5 ms: b2.wav lasts 25 ms and b100.wav
    // 1.25 s. Length and Beats therefore give the same order.
    for (int count : beats)
        WriteBytes(folder + "/b" + std::to_string(count) + ".wav",
                   Wave(Fmt(1, 1, 8000, 8), static_cast<std::uint32_t>(count) * 100,
                        AcidBody(0x16, 60, static_cast<std::uint16_t>(count), 0.0f)));
    QTest::keyClick(Form.get(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(Form->WaveViews->currentWidget(), Form->lvWavesDetails);
    Select(folder);
    WaitForDetails();

    QHeaderView* header = Form->lvWavesDetails->header();
    ClickHeader("Beats");
    // Taken between the two clicks, because the second click on the same header turns the order
    // round.
    const QStringList ascending = DetailsColumnTexts("Beats");
    ClickHeader("Beats");
    const QStringList descending = DetailsColumnTexts("Beats");
    EXPECT_EQ(ascending, QStringList({"2", "8", "16", "100"}));
    EXPECT_EQ(descending, QStringList({"100", "16", "8", "2"}));
    // Length follows the same numbers: 0.2 s per beat here.
    ClickHeader("Length");
    // A newly clicked column starts ascending, even though Beats was left descending.
    EXPECT_EQ(DetailsColumnTexts("Name"), QStringList({"b2.wav", "b8.wav", "b16.wav", "b100.wav"}));
    // The list view keeps the search's order.
    EXPECT_EQ(ListCaptions(), QStringList({"b100.wav", "b16.wav", "b2.wav", "b8.wav"}));

    // Two odd widths, unlikely to match what the columns would get by themselves. They must
    // outlast a refresh, another folder and a switch of views.
    header->resizeSection(DetailsColumn("Format"), 211);
    header->resizeSection(DetailsColumn("Beats"), 77);
    QTest::keyClick(Form.get(), Qt::Key_F5);
    ASSERT_TRUE(WaitUntil([&] { return ListSettled(); }));
    Select(Temp.Path());
    QTest::keyClick(Form.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(Form->WaveViews->currentWidget(), Form->lvWaves);
    QTest::keyClick(Form.get(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(header->sectionSize(DetailsColumn("Format")), 211);
    EXPECT_EQ(header->sectionSize(DetailsColumn("Beats")), 77);
    // With sub-folders the Folder column comes in; the others keep their widths.
    QTest::mouseClick(Form->cbxSubDirs, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return ListSettled(); }));
    // Makes sure the column set really changed; otherwise the widths below would prove nothing.
    // Looking up each title again follows a column whose index has moved.
    ASSERT_GE(DetailsColumn("Folder"), 0);
    EXPECT_EQ(header->sectionSize(DetailsColumn("Format")), 211);
    EXPECT_EQ(header->sectionSize(DetailsColumn("Beats")), 77);
}

TEST_F(WaveDetails, StartsInTheListViewAndTheMenuSwitches)
{
    EXPECT_EQ(Form->WaveViews->currentWidget(), Form->lvWaves);
    EXPECT_TRUE(Form->ViewList1->isChecked());
    EXPECT_EQ(Form->ViewList1->shortcut(), QKeySequence("Ctrl+1"));
    EXPECT_EQ(Form->ViewDetails1->shortcut(), QKeySequence("Ctrl+2"));
    Form->ViewDetails1->trigger();
    EXPECT_EQ(Form->WaveViews->currentWidget(), Form->lvWavesDetails);
    EXPECT_TRUE(Form->ViewDetails1->isChecked());
    Form->ViewList1->trigger();
    EXPECT_EQ(Form->WaveViews->currentWidget(), Form->lvWaves);
    // Every menu and item has its accelerator.
    for (QAction* action : Form->MainMenu1->actions()) {
        EXPECT_TRUE(action->text().contains('&')) << action->text().toStdString();
        // Expects each entry of the menu bar to open a menu, as menu() gives null for a plain
        // action. Separators have no text and are let through.
        for (QAction* item : action->menu()->actions())
            EXPECT_TRUE(item->isSeparator() || item->text().contains('&')) << item->text().toStdString();
    }
}

TEST_F(WaveDetails, TableIsReadableThroughAccessibility)
{
    // The sub folder comes from the fixture and holds another file, hence the two rows expected
    // below; a.wav sorts first and is row 0.
    WriteBytes(Temp.File("sub/a.wav"), Wave(Fmt(1, 2, 44100, 24), 441 * 6, AcidBody(0x16, 69, 8, 0.0f)));
    Form->ViewDetails1->trigger();
    Select(Temp.File("sub"));
    WaitForDetails();
    // Qt owns the interfaces it hands out, so nothing here deletes them.
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(Form->lvWavesDetails);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->role(), QAccessible::Tree);
    QAccessibleTableInterface* table = view->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 2);
    QStringList headers;
    QStringList firstRow;
    // Headers and cells are gathered in one pass, so a column that is out of step shows up in one
    // of the two lists.
    for (int column = 0; column < table->columnCount(); ++column) {
        headers << table->columnDescription(column);
        QAccessibleInterface* cell = table->cellAt(0, column);
        ASSERT_NE(cell, nullptr) << column;
        firstRow << cell->text(QAccessible::Name);
    }
    EXPECT_EQ(headers, QStringList({"Name", "Length", "Format", "Mode", "Beats", "Root note", "Tempo", "Status"}));
    EXPECT_EQ(firstRow, QStringList({"a.wav", "0:00.010", "44.1 kHz 24-bit stereo", "Loop", "8", "A", "", ""}));
}

TEST_F(WaveDetails, NamesThatAreNotUtf8ShowTheirBytes)
{
    // Qt's text of the first two is the same, and the third spells the
    // first's escape: each is shown as its own.
    const std::string folder = Temp.File("caf\xe9");
    ::mkdir(folder.c_str(), 0755);
    // A lone byte E9, which is not valid UTF-8; the valid encoding of U+FFFD; and a plain
    // backslash followed by xE9. They are expected as \xE9, as U+FFFD itself and with the
    // backslash doubled, which keeps the three apart.
    for (const char* name : {"caf\xe9 loop.wav", "caf\xef\xbf\xbd loop.wav", "caf\\xE9 loop.wav"})
        WriteBytes(folder + "/" + name, Wave(Fmt(1, 1, 8000, 16), 16));

    Form->ViewDetails1->trigger();
    Select(folder);
    WaitForDetails();
    EXPECT_TRUE(Form->Label1->text().endsWith(QStringLiteral("/caf\\xE9"))) << Form->Label1->text().toStdString();
    const QAbstractItemModel* model = Form->lvWavesDetails->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, DetailsColumn("Name")).data().toString();
    // Sorted so that the order of the rows doesn't matter. After "caf\" a second backslash (5C)
    // comes before x (78), and U+FFFD comes after both.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("caf\\\\xE9 loop.wav"), QStringLiteral("caf\\xE9 loop.wav"),
                                  QStringLiteral("caf\ufffd loop.wav")}));
}

TEST_F(WaveDetails, PathLabelShowsAndTellsThePath)
{
    // Grows by one folder per turn, since mkdir makes a single level and needs the parent to be
    // there.
    std::string deep = Temp.Path();
    for (const char* part : {"/Sample Library Collection", "/Drum Loops and One Shots", "/Acoustic Kits", "/124"}) {
        deep += part;
        ::mkdir(deep.c_str(), 0755);
    }
    Select(Temp.Path());
    EXPECT_EQ(Form->Label1->text(), Q(Temp.Path()));
    // Fetched once and asked again after the selection changes, so the description must follow the
    // label's current path.
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(Form->Label1);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(QAccessible::Description), Q(Temp.Path()));

    // Leaves the label too narrow for the deep path, so that it has to be shortened.
    Form->Splitter1->setSizes({321, 900});
    ASSERT_TRUE(WaitUntil([&] { return Form->ShellTree1->SelectPath(deep); }));
    ASSERT_TRUE(WaitUntil([&] { return ListSettled(); }));
    // The label takes its width from the splitter's new sizes as their
    // events come; its text is worked out again at each.
    ASSERT_TRUE(WaitUntil([&] { return Form->Label1->text().endsWith("/124"); })) << Form->Label1->text().toStdString();
    const QString shown = Form->Label1->text();
    EXPECT_NE(shown, Q(deep));
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // The text before the first ellipsis must begin the real path and everything after it must end
    // it, so only the middle is left out. A second ellipsis would stay in the tail and fail the
    // next check.
    EXPECT_TRUE(Q(deep).startsWith(shown.section(QChar(0x2026), 0, 0)));
    EXPECT_TRUE(Q(deep).endsWith(shown.section(QChar(0x2026), 1)));
    EXPECT_LE(Form->Label1->fontMetrics().horizontalAdvance(shown), Form->Label1->width());
    // What the label cuts is still told in full by its tooltip and its description.
    EXPECT_EQ(Form->Label1->toolTip(), Q(deep));
    EXPECT_EQ(label->text(QAccessible::Description), Q(deep));
    EXPECT_EQ(label->text(QAccessible::Name), "Selected folder");
}

TEST_F(WaveDetails, ColumnsWidenToTheirTexts)
{
    const std::string folder = Temp.File("long");
    ::mkdir(folder.c_str(), 0755);
    const std::string name = "Deep House Chord Stab Loop With A Rather Long Name 124bpm.wav";
    // At 4 bytes per frame this file lasts 2 s and the short one 1 s, which gives them different
    // beats.
    WriteBytes(folder + "/" + name, Wave(Fmt(1, 2, 44100, 16), 44100 * 4 * 2));
    WriteBytes(folder + "/short.wav", Wave(Fmt(1, 2, 44100, 16), 44100 * 4));
    Form->ViewDetails1->trigger();
    Form->resize(1400, 700);
    // Beats from each file's length: "Will write" differs from file to file.
    Form->rb2->setChecked(true);
    Form->rbBeatsFromLength->setChecked(true);
    Select(folder);
    WaitForDetails();
    Settle();

    QTreeView* view = Form->lvWavesDetails;
    const QAbstractItemModel* model = view->model();
    for (const QString title : {"Name", "Will write"}) {
        const int column = DetailsColumn(title);
        ASSERT_GE(column, 0) << title.toStdString();
        // A stretched column takes whatever room is left, so its width would say nothing about its
        // texts.
        ASSERT_LT(column, model->columnCount() - 1) << "the last column stretches";
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->index(row, column).data().toString();
            // The name shares its cell with an icon, which takes width from the text; the other
            // column is expected to hold text alone.
            const int icon = title == "Name" ? view->iconSize().width() : 0;
            // A lower bound: margins are not counted, and a wider column passes too.
            EXPECT_GE(view->columnWidth(column), view->fontMetrics().horizontalAdvance(text) + icon)
                << title.toStdString() << ": " << text.toStdString();
        }
    }
}

} // namespace
