// SPDX-License-Identifier: GPL-3.0-or-later
// Audition in the window, against a sink that plays nowhere: Space and a
// double-click play the selected file over and over, Space and Esc stop it,
// the click follows the beats the run will write, and a file that cannot
// be played says why under the tree.

#include "FolderFixture.h"

#include "ui/AudioModule.h"
#include "ui/Audition.h"
#include "ui/AuditionSink.h"
#include "ui/Controls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTreeView>

#include <cmath>

namespace {

TBytes Le16(std::uint16_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

TBytes Le32(std::uint32_t v)
{
    return Concat({Le16(static_cast<std::uint16_t>(v)), Le16(static_cast<std::uint16_t>(v >> 16))});
}

constexpr std::uint32_t Rate = 8000;
constexpr std::uint32_t LoopFrames = 16000; // 2 s: 4 beats at 120 bpm

// The 16-bit sample of frame f: a slow ramp, never silent.
std::int16_t SampleAt(std::uint32_t f)
{
    return static_cast<std::int16_t>(1000 + (f % 500) * 8);
}

// 8 kHz 16-bit mono.
TBytes Loop()
{
    TBytes data;
    for (std::uint32_t f = 0; f < LoopFrames; ++f)
        data = Concat({data, Le16(static_cast<std::uint16_t>(SampleAt(f)))});
    const TBytes fmt = Chunk("fmt ", Concat({Le16(1), Le16(1), Le32(Rate), Le32(Rate * 2), Le16(2), Le16(16)}));
    return RiffWave({fmt, Chunk("data", data)});
}

class Audition : public FolderFixture {
protected:
    void SetUp() override
    {
        FolderFixture::SetUp();
        std::filesystem::create_directory(Temp.File("loops"));
        WriteBytes(Temp.File("loops/Beat_120bpm.wav"), Loop());
        // Listed, and refused by a stamp and by the player alike.
        WriteBytes(Temp.File("loops/Broken.wav"), RiffWave({FmtChunk()}));
        auto sink = std::make_unique<TNullAudioSink>();
        Sink = sink.get();
        Form->Player->UseSink(std::move(sink));
        Select(Temp.File("loops"));
        WaitForDetails();
    }

    QModelIndex RowIn(QAbstractItemView* view, const QString& name) const
    {
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name)
                return model->index(row, 0);
        return {};
    }

    void PickIn(QAbstractItemView* view, const QString& name)
    {
        const QModelIndex index = RowIn(view, name);
        ASSERT_TRUE(index.isValid()) << name.toStdString();
        view->setFocus();
        view->setCurrentIndex(index);
    }

    QString StatusLine() const { return Form->lblSearchState->isVisible() ? Form->lblSearchState->text() : QString(); }

    // Plays the loop from the list view with the current settings and waits
    // for its sound.
    void PlayLoop()
    {
        PickIn(Form->lvWaves, "Beat_120bpm.wav");
        QTest::keyClick(Form->lvWaves, Qt::Key_Space);
        ASSERT_TRUE(WaitUntil([&] { return Sink->Playing(); }));
    }

    TNullAudioSink* Sink = nullptr;
};

// Whether Esc on the view would stop the sound rather than reach the
// window's own Esc (Stop Search, Cancel Run).
bool EscTakenBy(QWidget* view)
{
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    override.ignore();
    QApplication::sendEvent(view, &override);
    return override.isAccepted();
}

TEST_F(Audition, SpaceAndDoubleClickPlayTheFileOverAndOverSpaceAndEscStopIt)
{
    EXPECT_FALSE(EscTakenBy(Form->lvWaves));
    PlayLoop();
    EXPECT_TRUE(EscTakenBy(Form->lvWaves));
    EXPECT_EQ(Sink->Rate, static_cast<int>(Rate));
    EXPECT_EQ(Sink->Channels, 1);
    EXPECT_EQ(StatusLine(), "Playing Beat_120bpm.wav (Space or Esc stops)");
    // One pass and a half: the sound starts again after its last frame.
    const std::vector<float> heard = Sink->Pull(LoopFrames * 3 / 2);
    ASSERT_EQ(heard.size(), LoopFrames * 3 / 2);
    for (std::uint32_t f = 0; f < heard.size(); ++f)
        ASSERT_EQ(heard[f], SampleAt(f % LoopFrames) / 32768.0f) << f;

    // The window's one enabling function follows the player.
    EXPECT_TRUE(Form->Player->PlayFile1->isEnabled());
    EXPECT_TRUE(Form->Player->StopPlaying1->isEnabled());

    QTest::keyClick(Form->lvWaves, Qt::Key_Space);
    EXPECT_FALSE(Sink->Playing());
    EXPECT_FALSE(Form->Player->Active());
    EXPECT_EQ(StatusLine(), "");
    EXPECT_FALSE(Form->Player->StopPlaying1->isEnabled());

    // In the details view, sorted through its own model, a double-click
    // plays the row clicked; Esc stops it before it reaches the window.
    Form->ViewDetails1->trigger();
    Form->lvWavesDetails->sortByColumn(0, Qt::DescendingOrder);
    Settle();
    const QModelIndex beat = RowIn(Form->lvWavesDetails, "Beat_120bpm.wav");
    ASSERT_TRUE(beat.isValid());
    const QPoint at = Form->lvWavesDetails->visualRect(beat).center();
    // As the system sends it: press, release, then a press that doubles.
    QWidget* viewport = Form->lvWavesDetails->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitUntil([&] { return Sink->Playing(); }));
    EXPECT_EQ(StatusLine(), "Playing Beat_120bpm.wav (Space or Esc stops)");
    EXPECT_EQ(Sink->Pull(3),
              (std::vector<float>{SampleAt(0) / 32768.0f, SampleAt(1) / 32768.0f, SampleAt(2) / 32768.0f}));
    Form->lvWavesDetails->setFocus();
    QTest::keyClick(Form->lvWavesDetails, Qt::Key_Escape);
    EXPECT_FALSE(Sink->Playing());
    EXPECT_EQ(StatusLine(), "");
    EXPECT_FALSE(EscTakenBy(Form->lvWavesDetails));

    // A new search ends what played from the old list.
    PlayLoop();
    Form->Refresh1->trigger();
    EXPECT_TRUE(WaitUntil([&] { return !Sink->Playing(); }));
}

TEST_F(Audition, AFileThatCannotBePlayedSaysWhyUnderTheTree)
{
    PickIn(Form->lvWaves, "Broken.wav");
    QTest::keyClick(Form->lvWaves, Qt::Key_Space);
    ASSERT_TRUE(WaitUntil([&] { return !Form->Player->Active(); }));
    EXPECT_FALSE(Sink->Playing());
    EXPECT_EQ(Sink->Starts, 0);
    EXPECT_TRUE(StatusLine().startsWith("Cannot play Broken.wav: ")) << StatusLine().toStdString();
    EXPECT_GT(StatusLine().size(), QString("Cannot play Broken.wav: ").size());

    // With nothing selected, Play says what it wants.
    Form->lvWaves->clearSelection();
    Form->Player->PlayFile1->trigger();
    EXPECT_EQ(StatusLine(), "Select a file to play");
}

TEST_F(Audition, TheClickPlaysAtTheTempoTheFileWillGet)
{
    Form->Player->PlayClick1->setChecked(true);
    const struct {
        const char* What;
        std::function<void(TMainForm&)> Set;
        std::optional<double> Bpm;
        const char* Said;
    } cases[] = {
        {"4 beats in 2 s", [](TMainForm& f) { f.rb2->setChecked(true), f.spinBeats->setValue(4); }, 120.0,
         " with a click at 120 bpm"},
        {"a wrong count", [](TMainForm& f) { f.spinBeats->setValue(5); }, 150.0, " with a click at 150 bpm"},
        {"beats from the length at the name's tempo",
         [](TMainForm& f) { f.rbBeatsFromLength->setChecked(true), f.cbCountTempoFromName->setChecked(true); }, 120.0,
         " with a click at 120 bpm"},
        {"beats from the length at 90 bpm: 3 beats",
         [](TMainForm& f) { f.cbCountTempoFromName->setChecked(false), f.spinCountTempo->setValue(90); }, 90.0,
         " with a click at 90 bpm"},
        {"not a whole count: the file keeps none", [](TMainForm& f) { f.spinCountTempo->setValue(100); }, std::nullopt,
         ", no click: it gets no tempo"},
        {"disk-based at 97",
         [](TMainForm& f) { f.rb3->setChecked(true), f.cbTempo->setChecked(true), f.spinTempo->setValue(97); }, 97.0,
         " with a click at 97 bpm"},
        {"one-shot", [](TMainForm& f) { f.rb1->setChecked(true); }, std::nullopt, ", no click: it gets no tempo"},
    };
    PlayLoop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Set while it plays: the click follows at once.
        c.Set(*Form);
        EXPECT_EQ(Form->Player->ClickTempo(), c.Bpm);
        EXPECT_EQ(StatusLine(), "Playing Beat_120bpm.wav" + QString(c.Said) + " (Space or Esc stops)");
        // And from the start of the next play.
        QTest::keyClick(Form->lvWaves, Qt::Key_Space);
        PlayLoop();
        EXPECT_EQ(Form->Player->ClickTempo(), c.Bpm);
        // The first beat's click is in the sound.
        const std::vector<float> heard = Sink->Pull(100);
        bool clicked = false;
        for (std::uint32_t f = 0; f < heard.size(); ++f)
            clicked = clicked || heard[f] != SampleAt(f) / 32768.0f;
        EXPECT_EQ(clicked, c.Bpm.has_value());
    }
    // Off, the loop plays alone.
    Form->Player->PlayClick1->setChecked(false);
    EXPECT_EQ(Form->Player->ClickTempo(), std::nullopt);
    EXPECT_EQ(StatusLine(), "Playing Beat_120bpm.wav (Space or Esc stops)");
}

TEST_F(Audition, ThePlayMenuIsNamedForAssistiveTools)
{
    QMenu* menu = Form->Player->Play1;
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Form->menuBar()->actions().contains(menu->menuAction()));
    EXPECT_EQ(menu->accessibleName(), "Play");
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        EXPECT_FALSE(action->objectName().isEmpty()) << action->text().toStdString();
        EXPECT_FALSE(action->text().remove('&').isEmpty());
    }
    EXPECT_EQ(Form->Player->PlayFile1->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(Form->Player->StopPlaying1->shortcut(), QKeySequence(Qt::Key_Escape));
}

} // namespace

// The sound output and the decoder are loaded when a file is first played:
// a module that is missing, or a file that is no module, is said plainly,
// and the program's own module offers both.
TEST(AudioModule, LoadsTheProgramsModuleAndSaysWhyAnotherCannotBe)
{
    TTempDir dir;
    const std::string notModule = dir.File("beatstamp-audio.so");
    WriteBytes(notModule, TBytes(64, 'x'));
    const QString own = qEnvironmentVariable("BEATSTAMP_AUDIO_MODULE");
    ASSERT_FALSE(own.isEmpty()) << "the tests name the module they load";
    struct TCase {
        QString Path;
        bool Loads;
    } const cases[] = {
        {QString::fromStdString(dir.File("missing.so")), false},
        {QString::fromStdString(notModule), false},
        {own, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        const TAudioModuleLoad load = LoadAudioModuleFrom(c.Path);
        EXPECT_EQ(load.Module != nullptr, c.Loads);
        if (!c.Loads) {
            EXPECT_TRUE(load.Problem.startsWith("cannot load the sound output (")) << load.Problem.toStdString();
            continue;
        }
        ASSERT_TRUE(load.Module->Decode && load.Module->NewSystemSink);
        const TAuditionDecode decoded = load.Module->Decode(notModule, AuditionSecondsMax, nullptr);
        EXPECT_FALSE(decoded.Ok);
        EXPECT_FALSE(decoded.Problem.empty());
    }
}
