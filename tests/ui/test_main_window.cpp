// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a frame: start-up state, the settings panel, the layout
// under resizing and scaling, the web link, the menu and the error handler.

#include "UiTestSupport.h"

#include "acid/AcidChunkApi.h"
#include "support/WavBytes.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/DesignScale.h"
#include "ui/main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>
#include <stdexcept>

namespace {

// Puts a real, shown TMainForm through clicks, key presses, direct property changes and resizes,
// then checks what its widgets show and what its settings become. The fixture builds a fresh form
// before each test, so no test inherits another's state. Body() links the controls to the file
// format: ReadSettings() feeds BuildAcidChunkData, and the encoded result is compared as hex text.
// The scaling tests build their own form instead, because the scale factor has to be forced before
// the form exists. The exception test at the end needs no window, only an object whose event
// handler throws.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = std::make_unique<TMainForm>();
        Form->show();
        Settle();
    }

    std::string Body() const
    {
        // The chunk is cleared before it is filled, so bytes that BuildAcidChunkData leaves alone
        // hold what Clear() put there. In the hex text each byte takes two digits and a space, so
        // byte n starts at character 3 * n.
        TAcidRiffChunk chunk;
        chunk.Clear();
        BuildAcidChunkData(Form->ReadSettings(), chunk.AcidData);
        const TAcidBodyBytes body = EncodeAcidChunkData(chunk.AcidData);
        return Hex(TBytes(body.begin(), body.end()));
    }

    std::unique_ptr<TMainForm> Form;
};

TEST_F(MainWindow, StartsWithDefaultsAndGoDisabled)
{
    EXPECT_EQ(Form->objectName(), "MainForm");
    EXPECT_EQ(Form->windowTitle(), "Beatstamp V1.0");
    EXPECT_EQ(Form->OutputLines(),
              QStringList({"Press the Go! Button to set all the files to the ", "current ", "acid settings...", ""}));
    EXPECT_FALSE(Form->btnGo->isEnabled());
    EXPECT_EQ(Form->btnGo->text(), "Go!");
    EXPECT_TRUE(Form->WaveFiles().empty());

    EXPECT_EQ(Form->ReadSettings().AcidMode, 1);
    EXPECT_TRUE(Form->rb1->isChecked());
    EXPECT_FALSE(Form->rb2->isChecked());
    EXPECT_FALSE(Form->rb3->isChecked());
    EXPECT_EQ(Form->spinBeats->Value(), 4);
    EXPECT_EQ(Form->spinBeats->minimum(), 1);
    EXPECT_EQ(Form->spinBeats->maximum(), 10000);
    EXPECT_EQ(Form->cbRootNote->currentIndex(), 0);
    EXPECT_EQ(Form->cbRootNote->currentText(), "Don't Transpose");
    // Index 0 means no transposing and the twelve notes from C to B follow, so the other tests
    // pick E as 5, G as 8 and A as 10.
    EXPECT_EQ(Form->cbRootNote->count(), 13);
    EXPECT_EQ(Form->spinTempo->Value(), 120);
    EXPECT_EQ(Form->spinTempo->minimum(), 60);
    EXPECT_EQ(Form->spinTempo->maximum(), 240);
    EXPECT_FALSE(Form->cbTempo->isChecked());
    EXPECT_FALSE(Form->cbxSubDirs->isChecked());

    for (QWidget* radio : {Form->rb1, Form->rb2, Form->rb3})
        EXPECT_TRUE(radio->isEnabled()) << radio->objectName().toStdString();
    // In the start-up mode the inputs of the other two modes are shown but disabled. The list type
    // is spelled out because the pointers differ in type and a plain braced list could not be
    // deduced.
    for (QWidget* input : std::initializer_list<QWidget*>{Form->lblNumBeats, Form->spinBeats, Form->lblNote,
                                                          Form->cbRootNote, Form->cbTempo, Form->spinTempo})
        EXPECT_FALSE(input->isEnabled()) << input->objectName().toStdString();
}

TEST_F(MainWindow, EveryControlIsNamedAndHasAnAccessibleName)
{
    const char* const names[] = {
        "DiskViewPanel", "PanelTree",      "ShellTree1", "Panel2",       "Label1",     "Splitter1", "Panel1",
        "lvWaves",       "PanelFilesCtrl", "cbxSubDirs", "ButtonsPanel", "Panel5",     "GroupBox1", "rb1",
        "rb2",           "lblNumBeats",    "spinBeats",  "lblNote",      "cbRootNote", "rb3",       "cbTempo",
        "spinTempo",     "LockGoPanel",    "Panel4",     "reOutputTxt",  "Panel3",     "URLlabel",  "btnGo",
        "MainMenu1",     "lblFileCount"};
    // These containers must exist like the rest but are exempt from the accessible-name check. An
    // entry counts only if it spells a name in the list above exactly, since the two are matched
    // by strcmp.
    const char* const panels[] = {"DiskViewPanel", "PanelTree", "Panel2",      "Splitter1", "Panel1", "PanelFilesCtrl",
                                  "ButtonsPanel",  "Panel5",    "LockGoPanel", "Panel4",    "Panel3", "MainMenu1"};
    for (const char* name : names) {
        auto* widget = Form->findChild<QWidget*>(QString::fromLatin1(name));
        // Stops the test at the first missing widget, because the pointer is used right after.
        ASSERT_NE(widget, nullptr) << name;
        if (std::find_if(std::begin(panels), std::end(panels), [&](const char* p) { return !strcmp(p, name); }) ==
            std::end(panels)) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << name;
        }
    }
    // Looked up as QObject, not QWidget, because a QAction is not a widget and a widget search
    // would not find it.
    for (const char* name : {"File1", "Exit1", "Help1", "About1"})
        EXPECT_NE(Form->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    // A field takes the caption of the label in front of it.
    EXPECT_EQ(Form->spinBeats->accessibleName(), "Number of beats (1 to 10,000)");
    EXPECT_EQ(Form->cbRootNote->accessibleName(), "Root Note for transposing");
    EXPECT_EQ(Form->lblNumBeats->buddy(), Form->spinBeats);
    EXPECT_EQ(Form->lblNote->buddy(), Form->cbRootNote);
}

// One click and the state it must leave. LoopInputs covers the beats and root note fields with
// their labels, DiskInputs the tempo check box and its field.
struct TModeStep {
    const char* Button;
    int Mode;
    bool LoopInputs;
    bool DiskInputs;
};

TEST_F(MainWindow, ModeButtonsEnableTheirInputsAndKeepValues)
{
    // Values set while their inputs are enabled survive every mode change.
    QTest::mouseClick(Form->rb2, Qt::LeftButton);
    Form->spinBeats->setValue(16);
    Form->cbRootNote->setCurrentIndex(8);
    QTest::mouseClick(Form->rb3, Qt::LeftButton);
    // A disabled check box ignores clicks, so this one has to follow the click on rb3. The
    // assertion below stops the test if the tick did not take, since each step expects to find it.
    QTest::mouseClick(Form->cbTempo, Qt::LeftButton);
    Form->spinTempo->setValue(140);
    ASSERT_TRUE(Form->cbTempo->isChecked());

    // The set-up above leaves rb3 chosen, so these six steps make each possible change between two
    // different modes once: 3 to 1, 1 to 2, 2 to 3, 3 to 2, 2 to 1 and 1 to 3.
    const TModeStep steps[] = {{"rb1", 1, false, false}, {"rb2", 2, true, false},  {"rb3", 3, false, true},
                               {"rb2", 2, true, false},  {"rb1", 1, false, false}, {"rb3", 3, false, true}};
    for (const TModeStep& step : steps) {
        SCOPED_TRACE(step.Button);
        QTest::mouseClick(Form->findChild<QRadioButton*>(step.Button), Qt::LeftButton);
        EXPECT_EQ(Form->ReadSettings().AcidMode, step.Mode);
        for (QWidget* input :
             std::initializer_list<QWidget*>{Form->lblNumBeats, Form->spinBeats, Form->lblNote, Form->cbRootNote})
            EXPECT_EQ(input->isEnabled(), step.LoopInputs) << input->objectName().toStdString();
        EXPECT_EQ(Form->cbTempo->isEnabled(), step.DiskInputs);
        EXPECT_EQ(Form->spinTempo->isEnabled(), step.DiskInputs);
        EXPECT_EQ(Form->spinBeats->Value(), 16);
        EXPECT_EQ(Form->cbRootNote->currentText(), "G");
        EXPECT_TRUE(Form->cbTempo->isChecked());
        EXPECT_EQ(Form->spinTempo->Value(), 140);
        // No folder has been chosen, so there are no files to stamp, and a change of mode alone
        // must not enable Go!.
        EXPECT_FALSE(Form->btnGo->isEnabled());
    }
}

TEST_F(MainWindow, ModeFollowsTheCheckedStateHoweverItChanges)
{
    // Keyboard and accessibility tools check a button without a mouse click.
    Form->rb3->setChecked(true);
    EXPECT_EQ(Form->ReadSettings().AcidMode, 3);
    EXPECT_TRUE(Form->spinTempo->isEnabled());
    Form->rb2->setFocus();
    QTest::keyClick(Form->rb2, Qt::Key_Space);
    EXPECT_EQ(Form->ReadSettings().AcidMode, 2);
    EXPECT_TRUE(Form->spinBeats->isEnabled());
    EXPECT_FALSE(Form->spinTempo->isEnabled());
}

TEST_F(MainWindow, BodyComesFromTheControls)
{
    // The beats field already shows 4 here, yet byte 12 stays 00: values of inputs that the mode
    // does not use must not reach the body.
    EXPECT_EQ(Body(), "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

    Form->rb2->setChecked(true);
    Form->spinBeats->setValue(8);
    Form->cbRootNote->setCurrentIndex(10);
    // Root note A is 45 hex, MIDI note 69, at byte 4, and the 8 beats are at byte 12.
    EXPECT_EQ(Body(), "16 00 00 00 45 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00");

    Form->rb3->setChecked(true);
    Form->spinTempo->setValue(140);
    // The note and beats set for rb2 are gone from the body although their fields still hold them.
    // The tempo of 140 stays out as well until its box is ticked.
    EXPECT_EQ(Body(), "1A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    Form->cbTempo->setChecked(true);
    // Ticking the box changes the first byte from 1A to 1E and fills the last four bytes: 00 00 0C
    // 43, read as a little-endian float, is 140.0.
    EXPECT_EQ(Body(), "1E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0C 43");
}

struct TTypedNote {
    const char* Keys;
    const char* Shown; // the item shown afterwards
    int Note;          // the MIDI note the body then carries
};

TEST_F(MainWindow, RootNoteBoxWritesTheNoteItShowsWhateverIsTyped)
{
    Form->rb2->setChecked(true);
    // The interval belongs to the whole application, so the old value is kept here and put back
    // after the loop. The checks inside the loop are EXPECTs, which do not return early and skip
    // that.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(150);
    // Each case starts from E; keys typed within the interval add up.
    const TTypedNote cases[] = {{"D", "D", 62},   {"D#", "D#", 63}, {"d", "D", 62},
                                {"g", "G", 67},   {"c#", "C#", 61}, {"Bb", "A#", 70},
                                {"db", "C#", 61}, {"Cb", "B", 71},  {"Do", "Don't Transpose", 60},
                                {"H", "E", 64},   {"A", "A", 69},   {"B", "B", 71},
                                {"x#", "E", 64},  {"G#x", "G#", 68}};
    for (const TTypedNote& c : cases) {
        SCOPED_TRACE(c.Keys);
        // Starting from E shows what happens to keys that match nothing: H and x# leave E in
        // place. G#x keeps G#, the last match before the stray key. Flats land on the sharp of the
        // same pitch, so Bb gives A#.
        Form->cbRootNote->setCurrentIndex(5);
        // Waits until the keys of the case before have expired. Without it, D followed by the case
        // D# would be searched as DD#.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        Form->cbRootNote->setFocus();
        QTest::keyClicks(Form->cbRootNote, QString::fromLatin1(c.Keys));
        EXPECT_EQ(Form->cbRootNote->currentText(), QString::fromLatin1(c.Shown));
        const std::string body = Body();
        // Character 12 is where byte 4, the note, starts. For A the two digits are 45, which read
        // as hex give 69.
        EXPECT_EQ(std::stoi(body.substr(12, 2), nullptr, 16), c.Note);
        // The first byte stays 16 even for Don't Transpose, which is written as note 60.
        EXPECT_EQ(body.substr(0, 2), "16");
    }
    QApplication::setKeyboardInputInterval(interval);
    // Only items can be chosen: no text field to type something else into.
    EXPECT_FALSE(Form->cbRootNote->isEditable());
    EXPECT_EQ(Form->cbRootNote->lineEdit(), nullptr);
}

// A text put into the field and the number it must read as. Numbers beyond an end are clamped, so
// -5 gives 1 and 10001 gives 10000. Text that is not a number gives 1, and so does 99999999999,
// which is too large for a 32-bit int.
struct TSpinCase {
    const char* Text;
    int Beats;
};

TEST_F(MainWindow, SpinFieldsReadAnyTextAsANumberInRange)
{
    Form->rb2->setChecked(true);
    // Text that gets in by pasting is not filtered; whatever it is, it reads
    // as a number within range.
    const TSpinCase cases[] = {{"", 1},   {"abc", 1},   {"12x", 1},       {"0", 1},         {"-5", 1},
                               {"+7", 7}, {"250", 250}, {"10000", 10000}, {"10001", 10000}, {"99999999999", 1}};
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(Form->spinBeats);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->valueInterface(), nullptr);
    for (const TSpinCase& c : cases) {
        // No case expects 4, so a value left over from before the text was set cannot pass for a
        // right answer.
        Form->spinBeats->setValue(4);
        Form->spinBeats->lineEdit()->setText(QString::fromLatin1(c.Text));
        EXPECT_EQ(Form->spinBeats->Value(), c.Beats) << '"' << c.Text << '"';
        EXPECT_EQ(Form->ReadSettings().Beats, c.Beats) << '"' << c.Text << '"';
        // Assistive tools hear the text and the value it stands for, never
        // the 4 the field held before.
        EXPECT_EQ(field->text(QAccessible::Value), QString::fromLatin1(c.Text)) << '"' << c.Text << '"';
        EXPECT_EQ(field->valueInterface()->currentValue().toInt(), c.Beats) << '"' << c.Text << '"';
    }

    // Typed letters are refused; losing the focus brings the field into range.
    Form->spinBeats->setFocus();
    Form->spinBeats->lineEdit()->clear();
    QTest::keyClicks(Form->spinBeats, "2a0b");
    EXPECT_EQ(Form->spinBeats->lineEdit()->text(), "20");
    Form->spinBeats->lineEdit()->setText("");
    // The root note box can take the focus only because rb2 was checked at the start. The move
    // makes the beats field finish its edit, which turns the empty text into 1.
    Form->cbRootNote->setFocus();
    Settle();
    EXPECT_EQ(Form->spinBeats->lineEdit()->text(), "1");
}

TEST_F(MainWindow, GoStaysInTheBottomRightCornerAtEverySize)
{
    QWidget* client = Form->centralWidget();
    // Go!'s distance from the client area's right and bottom edges, and its size.
    auto corner = [&] {
        // QRect::right() and bottom() give the last pixel inside the rectangle, hence the - 1: a
        // button that touches the edge has a distance of 0. Mapping to the client area is needed
        // because the button's own position is relative to its parent.
        const QRect go(Form->btnGo->mapTo(client, QPoint(0, 0)), Form->btnGo->size());
        return std::tuple(client->width() - 1 - go.right(), client->height() - 1 - go.bottom(), go.size());
    };
    // The list changes the width alone, the height alone and both together, so a corner that
    // follows only one direction is caught.
    const QSize sizes[] = {{777, 637}, {700, 640}, {1000, 640}, {1600, 640}, {1000, 900}, {1600, 1200}};
    std::optional<decltype(corner())> first;
    for (const QSize size : sizes) {
        Form->resize(size);
        Settle();
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const auto [right, bottom, goSize] = corner();
        // Close to the corner, fully inside the window, clear of the output box and the link.
        EXPECT_GE(right, 0);
        EXPECT_GE(bottom, 0);
        // "Close" means that the gap on either side is smaller than the button is high.
        EXPECT_LT(right, goSize.height());
        EXPECT_LT(bottom, goSize.height());
        const QRect go(Form->btnGo->mapTo(client, QPoint(0, 0)), goSize);
        const QRect output(Form->reOutputTxt->mapTo(client, QPoint(0, 0)), Form->reOutputTxt->size());
        const QRect link(Form->URLlabel->mapTo(client, QPoint(0, 0)), Form->URLlabel->size());
        EXPECT_FALSE(go.intersects(output));
        EXPECT_FALSE(go.intersects(link));
        EXPECT_TRUE(Form->btnGo->isVisible());
        // The same place and size at every size of the window.
        if (!first)
            first = corner();
        EXPECT_EQ(corner(), *first);
    }
}

TEST_F(MainWindow, LowerAreaKeepsItsHeightAndTreePaneItsMinimum)
{
    // Only the upper area takes a change of the window's height.
    std::optional<int> lower;
    for (int height : {500, 637, 900}) {
        Form->resize(900, height);
        Settle();
        SCOPED_TRACE(height);
        if (!lower)
            lower = Form->ButtonsPanel->height();
        // The first height only records the value and so compares it with itself; the two later
        // ones do the real check.
        EXPECT_EQ(Form->ButtonsPanel->height(), *lower);
        EXPECT_EQ(Form->DiskViewPanel->height() + Form->ButtonsPanel->height(), Form->centralWidget()->height());
    }
    // Asks for a tree pane of 50 pixels, far below its minimum. The splitter has to stop at that
    // minimum, while the list beside it keeps at least 370.
    Form->Splitter1->setSizes({50, 850});
    Settle();
    EXPECT_EQ(Form->PanelTree->width(), 321);
    EXPECT_GE(Form->lvWaves->width(), 370);
}

TEST_F(MainWindow, WebLinkOpensTheMakersSite)
{
    TUrlCatcher urls;
    EXPECT_EQ(Form->URLlabel->text(), "www.beatstamp.example.org");
    QTest::mouseClick(Form->URLlabel, Qt::LeftButton);
    // An assertion, because the next line reads the first entry and there would be none if the
    // click opened nothing.
    ASSERT_EQ(urls.Opened.size(), 1u);
    EXPECT_EQ(urls.Opened[0], QUrl("http://www.beatstamp.example.org"));
    EXPECT_TRUE(Form->URLlabel->toolTip().isEmpty());
}

TEST_F(MainWindow, WebLinkOpensFromTheKeyboard)
{
    TUrlCatcher urls;
    ASSERT_TRUE(TabTo(Form.get(), Form->URLlabel));
    EXPECT_TRUE(ShowsFocus(Form->URLlabel));
    QTest::keyClick(Form->URLlabel, Qt::Key_Return);
    QTest::keyClick(Form->URLlabel, Qt::Key_Space);
    // An ordinary key must not open the link, so three key presses give two addresses.
    QTest::keyClick(Form->URLlabel, Qt::Key_A);
    ASSERT_EQ(urls.Opened.size(), 2u);
    EXPECT_EQ(urls.Opened[0], QUrl("http://www.beatstamp.example.org"));
    EXPECT_EQ(urls.Opened[1], QUrl("http://www.beatstamp.example.org"));
}

// Finds an entry by the captions a user reads, with the & that marks the shortcut letter taken
// out. text() returns a copy, so the action keeps its caption. Entries of the bar without a menu
// are passed over, submenus are not searched, and nullptr comes back when nothing matches.
QAction* MenuItem(QMenuBar* bar, const QString& menu, const QString& item)
{
    for (QAction* top : bar->actions()) {
        if (top->text().remove(QLatin1Char('&')) != menu || !top->menu())
            continue;
        for (QAction* action : top->menu()->actions())
            if (action->text().remove(QLatin1Char('&')) == item)
                return action;
    }
    return nullptr;
}

TEST_F(MainWindow, FileExitClosesTheWindow)
{
    QAction* exit = MenuItem(Form->menuBar(), "File", "Exit");
    ASSERT_NE(exit, nullptr);
    EXPECT_NE(MenuItem(Form->menuBar(), "Help", "About"), nullptr);
    ASSERT_TRUE(Form->isVisible());
    // Closing hides the window but the fixture still owns the form, so its visibility can be read
    // afterwards.
    exit->trigger();
    Settle();
    EXPECT_FALSE(Form->isVisible());
}

// A scale that fits the captions at one factor can clip them at another.
class MainWindowScaled : public ::testing::TestWithParam<double> {
protected:
    // The forced factor outlives the form and the test, so it is set back to 1.0 for the tests
    // that run later. TearDown runs even when an assertion has ended the test early.
    void TearDown() override { DesignScale::ForceFactor(1.0); }
};

TEST_P(MainWindowScaled, LaysOutByOneFactorWithoutClippedCaptions)
{
    const double factor = GetParam();
    // Has to come before the form is built, so that the form is laid out by this factor. At 0.8
    // the window below is 800 by 560 instead of 1000 by 700.
    DesignScale::ForceFactor(factor);
    TMainForm form;
    form.resize(DesignScale::Scaled(1000), DesignScale::Scaled(700));
    form.show();
    Settle();
    // Expected rectangles are written in unscaled design units and pass through Scaled(), so one
    // set of numbers serves every factor.
    EXPECT_EQ(form.GroupBox1->geometry(), DesignScale::Scaled(9, 2, 386, 235));
    EXPECT_EQ(form.spinBeats->geometry(), DesignScale::Scaled(238, 81, 82, 26));
    EXPECT_EQ(form.ButtonsPanel->height(), DesignScale::Scaled(248));
    EXPECT_EQ(form.font().pixelSize(), DesignScale::Scaled(14));

    for (QLabel* label : form.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->objectName().toStdString();
        // A caption must not reach into the control beside it.
        if (QWidget* buddy = label->buddy()) {
            // right() is the label's last pixel column, so an equal value would already mean one
            // shared column. The comparison holds only while the label and its buddy have the same
            // parent.
            EXPECT_LT(label->geometry().right(), buddy->geometry().left()) << label->objectName().toStdString();
        }
    }
    for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(&form))
            continue;
        // A push button's hint has a style minimum; its caption is what must fit.
        const int needed = qobject_cast<QPushButton*>(button)
                               ? button->fontMetrics().horizontalAdvance(button->text()) + DesignScale::Scaled(8)
                               : button->sizeHint().width();
        EXPECT_LE(needed, button->width()) << button->objectName().toStdString();
    }
    // Inside each group: every control clear of the frame and the title, and
    // of every other control, its own contents (a check box's square, a
    // caption's height) inside its rectangle.
    for (QGroupBox* group : {form.GroupBox1, form.GroupBox2}) {
        // initFrom() copies only the general state of the widget. The title and the parts in use
        // are added by hand, or the style would work out the contents rectangle without leaving
        // room for the title. One more pixel is then taken off each side, so a control flush with
        // the frame fails.
        QStyleOptionGroupBox frame;
        frame.initFrom(group);
        frame.text = group->title();
        frame.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect inside = group->style()
                                 ->subControlRect(QStyle::CC_GroupBox, &frame, QStyle::SC_GroupBoxContents, group)
                                 .marginsRemoved(QMargins(1, 1, 1, 1));
        std::vector<QWidget*> controls;
        // Only direct children are taken, because geometry() is relative to the parent and deeper
        // widgets would be measured from another origin. Hidden ones are left out, as they may
        // share a place with others.
        for (QWidget* child : group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(&form))
                controls.push_back(child);
        for (QWidget* control : controls) {
            const std::string name = control->objectName().toStdString();
            EXPECT_TRUE(inside.contains(control->geometry()))
                << name << " at " << control->geometry().left() << ".." << control->geometry().right() << ", "
                << control->geometry().top() << ".." << control->geometry().bottom() << " in " << inside.left() << ".."
                << inside.right() << ", " << inside.top() << ".." << inside.bottom();
            // Widths of all labels were checked above; here the height is checked, so that no
            // caption is cut at the top or bottom.
            if (qobject_cast<QLabel*>(control)) {
                EXPECT_LE(control->sizeHint().height(), control->height()) << name;
            }
            for (QWidget* other : controls) {
                if (other != control) {
                    EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                        << name << " overlaps " << other->objectName().toStdString();
                }
            }
        }
    }
    // The longest note fits the box beside its drop-down arrow.
    QStyleOptionComboBox option;
    option.initFrom(form.cbRootNote);
    const QRect field = form.cbRootNote->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                 QStyle::SC_ComboBoxEditField, form.cbRootNote);
    EXPECT_LE(form.cbRootNote->fontMetrics().horizontalAdvance("Don't Transpose"), field.width());
}

// One factor below the design size, the design size itself and one above it, each run as a test of
// its own.
INSTANTIATE_TEST_SUITE_P(Factors, MainWindowScaled, ::testing::Values(0.8, 1.0, 1.6));

// Stands in for any handler that fails: a User event throws out of event(), while other events
// take the normal QObject path.
class TThrowingObject : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("The file could not be opened.");
        return QObject::event(event);
    }
};

TEST(ExceptionHandler, ShowsTheMessageAndCarriesOn)
{
    TExceptionCatcher caught;
    TThrowingObject thrower;
    // sendEvent() does not take ownership, so this event may live on the stack. The posted one
    // below must come from the heap, because the event queue deletes it.
    QEvent userEvent(QEvent::User);
    // The exception must not come out of sendEvent(), which would end the test here. The event is
    // reported as not handled and the message goes to the catcher.
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &userEvent));
    EXPECT_EQ(caught.Messages, QStringList{"The file could not be opened."});

    // Through the event loop, which goes on to deliver the next event.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    int delivered = 0;
    QTimer::singleShot(0, [&] { ++delivered; });
    QCoreApplication::processEvents();
    // A second pass gives the zero timer the chance to fire if the first one dealt only with the
    // posted event.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1);
    // The text appears twice, once for the event sent directly and once for the one posted.
    EXPECT_EQ(caught.Messages, QStringList({"The file could not be opened.", "The file could not be opened."}));
}

} // namespace
