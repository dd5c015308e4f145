// SPDX-License-Identifier: GPL-3.0-or-later
// Values from each file in the window: the choices beside the settings, the
// "Will write" preview in the details view, and a run that writes each file
// its own body with the reasons the command line gives.

#include "FolderFixture.h"

#include "engine/SoundSource.h"
#include "engine/StampEngine.h"
#include "ui/Controls.h"
#include "windowlogic/ProductInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace {

TBytes Le16(std::uint16_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

TBytes Le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// 22,050 Hz 8-bit mono: one byte a frame, so the data size is the length in frames.
TBytes Loop(std::uint32_t frames)
{
    const TBytes fmt = Chunk("fmt ", Concat({Le16(1), Le16(1), Le32(22050), Le32(22050), Le16(1), Le16(8)}));
    return RiffWave({fmt, Chunk("data", Bytes(frames, 0x80))});
}

TBytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

TBytes HexBytes(const std::string& hex)
{
    TBytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The file as a stamp with this body leaves a file that had no "acid" chunk.
TBytes Stamped(const TBytes& original, const std::string& bodyHex)
{
    TBytes bytes = Concat({original, Chunk("acid", HexBytes(bodyHex))});
    SetLe32(bytes, 4, Le32At(original, 4) + 32);
    return bytes;
}

struct TLoopFile {
    const char* Name;
    std::uint32_t Frames;
};

// Lengths at 22,050 Hz: 8.0001 beats at 124 bpm, 4 beats at 90, half a
// second, 2.5 beats at 120, two seconds; and a file without audio.
const TLoopFile LoopFiles[] = {
    {"Bass_124bpm_F#m.wav", 85355}, {"Pad_90_Am.wav", 58800}, {"Kick_01.wav", 11025},
    {"Hat_120bpm.wav", 27563},      {"Vox_Take.wav", 44100},
};

class FileValuesWindow : public FolderFixture {
protected:
    void SetUp() override
    {
        FolderFixture::SetUp();
        ::mkdir(Temp.File("loops").c_str(), 0755);
        for (const TLoopFile& file : LoopFiles)
            WriteBytes(Temp.File(std::string("loops/") + file.Name), Loop(file.Frames));
        WriteBytes(Temp.File("loops/Broken_100bpm.wav"), RiffWave({FmtChunk()}));
    }

    void OpenLoops()
    {
        Form->ViewDetails1->trigger();
        Select(Temp.File("loops"));
        WaitForDetails();
    }

    // "Will write" by file name, or "no column" while it is not shown.
    std::map<QString, QString> Preview() const
    {
        std::map<QString, QString> byName;
        const QStringList names = DetailsColumnTexts("Name");
        const QStringList texts = DetailsColumnTexts("Will write");
        for (qsizetype i = 0; i < names.size(); ++i)
            byName[names[i]] = texts[i];
        return byName;
    }

    QString StatusOf(const QString& name) const
    {
        const QStringList names = DetailsColumnTexts("Name");
        return DetailsColumnTexts("Status").value(names.indexOf(name));
    }

    QStringList RunLines(const std::map<std::string, std::string>& marks) const
    {
        QStringList lines{"Processing...", ""};
        const std::vector<std::string> files = Form->WaveFiles();
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string& path = files[i];
            const std::string name = path.substr(path.find_last_of('/') + 1);
            lines << Q(std::to_string(i + 1) + ": \t" + path + marks.at(name));
        }
        lines << "" << Q(ProductInfo::CreditLine) << Q(ProductInfo::WebSiteLine);
        return lines;
    }

    void Go()
    {
        ASSERT_TRUE(Form->btnGo->isEnabled());
        PressGo();
        WaitForDetails();
    }
};

TEST_F(FileValuesWindow, PreviewFollowsTheSettings)
{
    OpenLoops();
    // With one body for every file, nothing differs between rows to preview.
    EXPECT_EQ(DetailsColumn("Will write"), -1);
    Form->rb2->setChecked(true);
    EXPECT_EQ(DetailsColumn("Will write"), -1);

    const QString broken = "not changed: " + StatusOf("Broken_100bpm.wav");
    EXPECT_NE(broken, "not changed: ");

    Form->rbBeatsFromLength->setChecked(true);
    Form->cbNoteFromName->setChecked(true);
    EXPECT_EQ(Preview(), (std::map<QString, QString>{
                             {"Bass_124bpm_F#m.wav", "loop, 8 beats, F#"},
                             {"Pad_90_Am.wav", "loop, 4 beats, A"},
                             {"Kick_01.wav", "not changed: no tempo in the name"},
                             {"Hat_120bpm.wav", "not changed: 2.50 beats at 120 bpm, not a whole number"},
                             {"Vox_Take.wav", "not changed: no tempo in the name"},
                             {"Broken_100bpm.wav", broken},
                         }));

    // Counted at a tempo of the user's, with no key in some names.
    Form->cbCountTempoFromName->setChecked(false);
    Form->spinCountTempo->setValue(120);
    EXPECT_EQ(Preview(), (std::map<QString, QString>{
                             {"Bass_124bpm_F#m.wav", "not changed: 7.74 beats at 120 bpm, not a whole number"},
                             {"Pad_90_Am.wav", "not changed: 5.33 beats at 120 bpm, not a whole number"},
                             {"Kick_01.wav", "loop, 1 beat, Don't Transpose (no key in the name)"},
                             {"Hat_120bpm.wav", "not changed: 2.50 beats at 120 bpm, not a whole number"},
                             {"Vox_Take.wav", "loop, 4 beats, Don't Transpose (no key in the name)"},
                             {"Broken_100bpm.wav", broken},
                         }));
    // Typed into the field, the tempo takes effect before the focus leaves.
    Form->spinCountTempo->lineEdit()->setText("60");
    EXPECT_EQ(Preview()["Vox_Take.wav"], "loop, 2 beats, Don't Transpose (no key in the name)");

    // The fixed count with the root note from the name.
    Form->rbBeatsSame->setChecked(true);
    Form->spinBeats->setValue(16);
    EXPECT_EQ(Preview()["Pad_90_Am.wav"], "loop, 16 beats, A");
    EXPECT_EQ(Preview()["Kick_01.wav"], "loop, 16 beats, Don't Transpose (no key in the name)");

    Form->rb3->setChecked(true);
    EXPECT_EQ(DetailsColumn("Will write"), -1);
    Form->cbTempoFromName->setChecked(true);
    EXPECT_EQ(Preview(), (std::map<QString, QString>{
                             {"Bass_124bpm_F#m.wav", "disk-based, 124 bpm"},
                             {"Pad_90_Am.wav", "disk-based, 90 bpm"},
                             {"Kick_01.wav", "not changed: no tempo in the name"},
                             {"Hat_120bpm.wav", "disk-based, 120 bpm"},
                             {"Vox_Take.wav", "not changed: no tempo in the name"},
                             {"Broken_100bpm.wav", broken},
                         }));
    Form->rb1->setChecked(true);
    EXPECT_EQ(DetailsColumn("Will write"), -1);
}

// Sorted by "Will write", the rows follow a change of the settings: each
// row's text is worked out anew, not kept from the settings before.
TEST_F(FileValuesWindow, SortByWillWriteFollowsTheSettings)
{
    OpenLoops();
    Form->rb2->setChecked(true);
    Form->rbBeatsFromLength->setChecked(true);
    Form->cbCountTempoFromName->setChecked(false);
    Form->spinCountTempo->setValue(120);
    Form->lvWavesDetails->sortByColumn(DetailsColumn("Will write"), Qt::AscendingOrder);
    auto sortedNames = [this] {
        QStringList names = DetailsColumnTexts("Name");
        names.removeAll("Broken_100bpm.wav");
        return names;
    };
    // Whole counts first ("loop, ..."), then the rest by their counts.
    EXPECT_EQ(sortedNames(),
              (QStringList{"Kick_01.wav", "Vox_Take.wav", "Hat_120bpm.wav", "Pad_90_Am.wav", "Bass_124bpm_F#m.wav"}));

    // At 60 bpm the kick is half a beat and the vocal two.
    Form->spinCountTempo->setValue(60);
    EXPECT_EQ(sortedNames(),
              (QStringList{"Vox_Take.wav", "Kick_01.wav", "Hat_120bpm.wav", "Pad_90_Am.wav", "Bass_124bpm_F#m.wav"}));
    EXPECT_EQ(Preview()["Kick_01.wav"], "not changed: 0.50 beats at 60 bpm, not a whole number");
}

TEST_F(FileValuesWindow, ChoicesEnableWhatTheyUse)
{
    const std::vector<QWidget*> loopChoices{Form->rbBeatsSame, Form->rbBeatsFromLength, Form->cbNoteFromName};
    for (QWidget* control : loopChoices)
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(Form->cbTempoFromName->isEnabled());

    Form->rb2->setChecked(true);
    for (QWidget* control : loopChoices)
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(Form->spinBeats->isEnabled());
    EXPECT_FALSE(Form->spinCountTempo->isEnabled());
    EXPECT_FALSE(Form->cbCountTempoFromName->isEnabled());
    Form->rbBeatsFromLength->setChecked(true);
    EXPECT_FALSE(Form->spinBeats->isEnabled());
    EXPECT_TRUE(Form->cbCountTempoFromName->isEnabled());
    EXPECT_FALSE(Form->spinCountTempo->isEnabled()); // the name's tempo is the default
    Form->cbCountTempoFromName->setChecked(false);
    EXPECT_TRUE(Form->spinCountTempo->isEnabled());
    Form->cbNoteFromName->setChecked(true);
    EXPECT_FALSE(Form->cbRootNote->isEnabled());

    Form->rb3->setChecked(true);
    for (QWidget* control : loopChoices)
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(Form->spinCountTempo->isEnabled());
    EXPECT_TRUE(Form->cbTempo->isEnabled());
    Form->cbTempoFromName->setChecked(true);
    EXPECT_FALSE(Form->cbTempo->isEnabled());
    EXPECT_FALSE(Form->spinTempo->isEnabled());

    // Every choice is named, and reached with Tab.
    for (QWidget* control : std::initializer_list<QWidget*>{Form->GroupBox2, Form->rbBeatsSame, Form->rbBeatsFromLength,
                                                            Form->spinCountTempo, Form->cbCountTempoFromName,
                                                            Form->cbNoteFromName, Form->cbTempoFromName})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    Form->rb2->setChecked(true);
    Form->rbBeatsSame->setChecked(true);
    // Tab reaches the checked choice of a pair; the arrows move between them.
    ASSERT_TRUE(TabTo(Form.get(), Form->rbBeatsSame));
    QTest::keyClick(Form->rbBeatsSame, Qt::Key_Down);
    EXPECT_TRUE(Form->rbBeatsFromLength->isChecked());
    EXPECT_FALSE(Form->spinBeats->isEnabled());
    for (QWidget* control :
         std::initializer_list<QWidget*>{Form->spinCountTempo, Form->cbCountTempoFromName, Form->cbNoteFromName})
        EXPECT_TRUE(TabTo(Form.get(), control)) << control->objectName().toStdString();
    Form->rb3->setChecked(true);
    Form->cbTempoFromName->setChecked(false);
    EXPECT_TRUE(TabTo(Form.get(), Form->cbTempoFromName));
    QTest::keyClick(Form->cbTempoFromName, Qt::Key_Space);
    EXPECT_TRUE(Form->cbTempoFromName->isChecked());
}

// Loop bodies: flags 0x16, root note, beats; the rest zero.
const std::string Loop8FSharp = "16 00 00 00 42 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00";
const std::string Loop4A = "16 00 00 00 45 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00";
const std::string Loop1C = "16 00 00 00 3c 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00";
const std::string Loop4C = "16 00 00 00 3c 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00";

struct TRunCase {
    const char* Title;
    bool CountFromName;
    std::map<std::string, std::string> Bodies; // files not named are left as they were
    std::map<std::string, std::string> Marks;  // after the path on each run line
};

TEST_F(FileValuesWindow, RunWritesEachFileItsOwnBody)
{
    const TRunCase cases[] = {
        {"at the tempo in the name",
         true,
         {{"Bass_124bpm_F#m.wav", Loop8FSharp}, {"Pad_90_Am.wav", Loop4A}},
         {{"Bass_124bpm_F#m.wav", ""},
          {"Pad_90_Am.wav", ""},
          {"Kick_01.wav", " (not changed: no tempo in the name)"},
          {"Hat_120bpm.wav", " (not changed: 2.50 beats at 120 bpm, not a whole number)"},
          {"Vox_Take.wav", " (not changed: no tempo in the name)"}}},
        {"at 120 bpm",
         false,
         {{"Kick_01.wav", Loop1C}, {"Vox_Take.wav", Loop4C}},
         {{"Bass_124bpm_F#m.wav", " (not changed: 7.74 beats at 120 bpm, not a whole number)"},
          {"Pad_90_Am.wav", " (not changed: 5.33 beats at 120 bpm, not a whole number)"},
          {"Kick_01.wav", " (no key in the name)"},
          {"Hat_120bpm.wav", " (not changed: 2.50 beats at 120 bpm, not a whole number)"},
          {"Vox_Take.wav", " (no key in the name)"}}},
    };
    for (const TRunCase& c : cases) {
        SCOPED_TRACE(c.Title);
        for (const TLoopFile& file : LoopFiles)
            WriteBytes(Temp.File(std::string("loops/") + file.Name), Loop(file.Frames));
        OpenLoops();
        const std::string brokenPath = Temp.File("loops/Broken_100bpm.wav");
        const TBytes broken = ReadAll(brokenPath);
        const std::string brokenMark = " (not changed: " + StatusOf("Broken_100bpm.wav").toStdString() + ")";
        std::map<std::string, std::string> marks = c.Marks;
        marks["Broken_100bpm.wav"] = brokenMark;

        Form->rb2->setChecked(true);
        Form->rbBeatsFromLength->setChecked(true);
        Form->cbCountTempoFromName->setChecked(c.CountFromName);
        Form->spinCountTempo->setValue(120);
        Form->cbNoteFromName->setChecked(true);
        Go();

        EXPECT_EQ(Form->OutputLines(), RunLines(marks));
        for (const TLoopFile& file : LoopFiles) {
            const TBytes original = Loop(file.Frames);
            const auto body = c.Bodies.find(file.Name);
            EXPECT_EQ(ReadAll(Temp.File(std::string("loops/") + file.Name)),
                      body == c.Bodies.end() ? original : Stamped(original, body->second))
                << file.Name;
        }
        EXPECT_EQ(ReadAll(brokenPath), broken);
        Form->rb1->setChecked(true);
    }
}

// The question before a run counts what the run will do with each file's own
// values: a file the run leaves ("no tempo in the name") is neither changed
// nor replaced, whatever it carries.
TEST_F(FileValuesWindow, QuestionCountsOnlyTheFilesTheRunWillChange)
{
    struct TCase {
        const char* Title;
        bool Loop; // else disk-based with the tempo from the name
        bool KeepExisting;
        const char* Question;
    };
    const TCase cases[] = {
        {"disk-based, tempo from the name", false, false,
         "Stamp 3 files? 1 of them already carries ACID properties, which will be replaced."},
        {"loop, beats at the name's tempo", true, false,
         "Stamp 2 files? 1 of them already carries ACID properties, which will be replaced."},
        {"disk-based, keeping what files carry: nothing to ask", false, true, ""},
    };
    // Pad_90_Am has a tempo in its name; Kick_01 and Vox_Take have none.
    const char* const carrying[] = {"Pad_90_Am.wav", "Kick_01.wav", "Vox_Take.wav"};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        std::map<std::string, TBytes> before;
        for (const TLoopFile& file : LoopFiles) {
            TBytes bytes = Loop(file.Frames);
            if (std::find_if(std::begin(carrying), std::end(carrying),
                             [&](const char* name) { return std::string(name) == file.Name; }) != std::end(carrying)) {
                bytes = Concat({bytes, Chunk("acid", AcidBody(0x01, 60, 0, 96.0f))});
                SetLe32(bytes, 4, Le32At(bytes, 4) + 32);
            }
            WriteBytes(Temp.File(std::string("loops/") + file.Name), bytes);
            before[file.Name] = bytes;
        }
        OpenLoops();
        if (c.Loop) {
            Form->rb2->setChecked(true);
            Form->rbBeatsFromLength->setChecked(true);
            Form->cbCountTempoFromName->setChecked(true);
            Form->cbNoteFromName->setChecked(true);
        } else {
            Form->rb3->setChecked(true);
            Form->cbTempoFromName->setChecked(true);
        }
        Form->cbKeepExisting->setChecked(c.KeepExisting);
        // The command line's dry run counts through the same previewer.
        TStampJob job;
        job.Settings = Form->ReadSettings();
        job.Choices = Form->ReadChoices();
        job.KeepExisting = c.KeepExisting;
        TStampPreviewer dryRun(job, {});
        for (const std::string& path : Form->WaveFiles())
            dryRun.Add(path);
        dryRun.Finish();
        EXPECT_EQ(StampNeedsQuestion(dryRun.Counts()) ? StampQuestion(dryRun.Counts()) : "", c.Question);

        EXPECT_EQ(PressGo("btnStamp").toStdString(), c.Question);
        // The files the question left out are left by the run too.
        for (const char* name : {"Kick_01.wav", "Vox_Take.wav"})
            EXPECT_EQ(ReadAll(Temp.File(std::string("loops/") + name)), before[name]) << name;
        EXPECT_NE(ReadAll(Temp.File("loops/Bass_124bpm_F#m.wav")), before["Bass_124bpm_F#m.wav"]);
        WaitForDetails();
        Form->rb1->setChecked(true);
        Form->rbBeatsSame->setChecked(true);
        Form->cbNoteFromName->setChecked(false);
        Form->cbTempoFromName->setChecked(false);
        Form->cbKeepExisting->setChecked(false);
    }
}

TEST_F(FileValuesWindow, DiskBasedRunTakesTheTempoFromTheName)
{
    OpenLoops();
    Form->rb3->setChecked(true);
    Form->cbTempoFromName->setChecked(true);
    Go();
    // 124.0f and 90.0f as little-endian floats in the last four bytes.
    const std::string disk124 = "1e 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 f8 42";
    const std::string disk90 = "1e 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 b4 42";
    EXPECT_EQ(ReadAll(Temp.File("loops/Bass_124bpm_F#m.wav")), Stamped(Loop(85355), disk124));
    EXPECT_EQ(ReadAll(Temp.File("loops/Pad_90_Am.wav")), Stamped(Loop(58800), disk90));
    EXPECT_EQ(ReadAll(Temp.File("loops/Kick_01.wav")), Loop(11025));
    const QStringList lines = Form->OutputLines();
    const std::vector<std::string> files = Form->WaveFiles();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("%1: \t%2 (not changed: no tempo in the name)")
            .arg(std::find(files.begin(), files.end(), Temp.File("loops/Kick_01.wav")) - files.begin() + 1)
            .arg(Q(Temp.File("loops/Kick_01.wav")))))
        << lines.join('\n').toStdString();
}

// 22,050 Hz 16-bit mono: a plucked A3 (220 Hz, falling harmonics) for two
// seconds, 4 beats at 120 bpm, whose name says nothing.
TBytes PluckedA(std::uint32_t frames)
{
    TBytes data;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = i / 22050.0;
        double v = 0.0;
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2.0 * 3.141592653589793 * 220.0 * h * t) / h;
        const auto sample = static_cast<std::int16_t>(std::lround(8000.0 * std::exp(-t) * v));
        const TBytes le = Le16(static_cast<std::uint16_t>(sample));
        data.insert(data.end(), le.begin(), le.end());
    }
    const TBytes fmt = Chunk("fmt ", Concat({Le16(1), Le16(1), Le32(22050), Le32(44100), Le16(2), Le16(16)}));
    return RiffWave({fmt, Chunk("data", data)});
}

// The sound as a source: worked out beside the window for "Will write",
// then by the run as it stamps.
TEST_F(FileValuesWindow, RootNoteFromTheSound)
{
    if (!SoundAnalysisBuilt())
        GTEST_SKIP() << "built without the sound analysis";
    ::mkdir(Temp.File("takes").c_str(), 0755);
    const TBytes take = PluckedA(44100);
    WriteBytes(Temp.File("takes/take07.wav"), take);
    Form->ViewDetails1->trigger();
    Select(Temp.File("takes"));
    WaitForDetails();
    Form->rb2->setChecked(true);
    ASSERT_TRUE(Form->cbNoteFromSound->isVisible());
    Form->cbNoteFromName->setChecked(true);
    Form->cbNoteFromSound->setChecked(true);
    EXPECT_FALSE(Form->cbRootNote->isEnabled());
    const QString found = "loop, 4 beats, A (root note A from the sound, ";
    EXPECT_TRUE(WaitUntil([&] { return Preview()["take07.wav"].startsWith(found); }))
        << Preview()["take07.wav"].toStdString();
    Go();
    // flags 0x16, root note 69 (A), 4 beats.
    EXPECT_EQ(ReadAll(Temp.File("takes/take07.wav")),
              Stamped(take, "16 00 00 00 45 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00"));
}

} // namespace
