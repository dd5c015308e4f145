// SPDX-License-Identifier: GPL-3.0-or-later
// Values taken from each file: tempo and root note from the name, beats from
// the length, and the body they make for one file.
// The names are UTF-8 byte strings, as a POSIX file system hands them over.

#include "acid/AcidSettings.h"
#include "acid/FileValues.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

// Pins how a file's name, its length and, where asked, its sound become the values written for it.
// The first tests take single steps: stripping the name, reading a tempo or a key from it,
// printing a tempo, counting beats. The resolving tests join them: settings and choices go into
// ResolveFileValues, and out comes either a body, compared byte for byte, or the reason the file
// is left. The tests after that cover the text for those values, when values differ per file, and
// a sound source that is called for what the name lacks.
constexpr std::optional<double> NoTempo = std::nullopt;
constexpr std::optional<std::uint16_t> NoNote = std::nullopt;

// A final ".wav" in upper, lower or mixed case goes, and so does the folder. A bare ".wav" leaves
// an empty name, while "wav" without its dot stays whole.
TEST(FileValues, BaseName)
{
    const struct {
        const char* Name;
        const char* Base;
    } cases[] = {
        {"Bass_124.wav", "Bass_124"},
        {"Bass_124.WAV", "Bass_124"},
        {"Bass_124.Wav", "Bass_124"},
        {"Bass.wav.wav", "Bass.wav"}, // only the final one
        {"Bass_124.wave", "Bass_124.wave"},
        {"Loops_128/Kick_01.wav", "Kick_01"}, // the folder is not part of the name
        {".wav", ""},
        {"wav", "wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BaseNameOf(c.Name), c.Base) << c.Name;
}

// Two rules show in the expected values: a number tagged with bpm counts from 40 to 300; failing
// that, a whole number standing alone counts from 60 to 240, if there is just one. So
// Loop_45__bpm.wav gives nothing, as the double underscore breaks the tag and 45 alone is too low,
// while Loop_30bpm_128.wav gives 128.
TEST(FileValues, TempoFromName)
{
    const struct {
        // A hex escape takes in every hex digit that follows it, so the row with \xFF closes its
        // literal before 128; joined, those digits would become part of the escape.
        const char* Name;
        // Empty rather than 0 where the name has no tempo. The decimals used, 92.5 and 127.75, are
        // exact in binary, so EXPECT_EQ can compare them without a tolerance.
        std::optional<double> Tempo;
    } cases[] = {
        // Tagged with "bpm", every joint and case.
        {"Bass_Loop_124bpm_F#m.wav", 124},
        {"Loop 124 BPM.wav", 124},
        {"Loop_124_bpm.wav", 124},
        {"Loop-124-Bpm.wav", 124},
        {"Loop_bpm124.wav", 124},
        {"Loop_BPM-124.wav", 124},
        {"Loop bpm 124.wav", 124},
        {"Loop_bpm_124_Am.wav", 124},
        // Glued into words.
        {"Bass124bpmAm.wav", 124},
        {"DrumsBPM90Loop.wav", 90},
        {"124bpm.wav", 124},
        // Decimals.
        {"Pad_92.5bpm.wav", 92.5},
        {"Pad_bpm_127.75.wav", 127.75},
        {"Pad 92.50 BPM.wav", 92.5},
        // Joined by more than one character: no tag, so two plain numbers.
        {"Loop_124__bpm_Take_90.wav", NoTempo},
        {"Loop_45__bpm.wav", NoTempo},
        {"Loop_124 - bpm_Take_90.wav", NoTempo},
        // Tagged range is 40 to 300; the first tagged tempo in it wins.
        {"Break_45bpm.wav", 45},
        {"Break_40bpm.wav", 40},
        {"Break_300bpm.wav", 300},
        {"Break_250bpm.wav", 250},
        {"Break_39bpm.wav", NoTempo},
        {"Break_301bpm.wav", NoTempo},
        {"Break_300.5bpm.wav", NoTempo},
        {"90bpm_120bpm.wav", 90},
        {"Loop_30bpm_100bpm.wav", 100},
        // Several numbers: a tag beats a number standing alone.
        {"Kit2_Loop_03_174bpm_take7.wav", 174},
        {"Loop_100_120bpm.wav", 120},
        {"Loop_30bpm_128.wav", 128}, // 30 is no tempo, 128 stands alone
        // Standing alone, the only one within 60 to 240.
        {"Loop_128_Am.wav", 128},
        {"808_Bass_140.wav", 140},
        {"128.wav", 128},
        {"Loop 60.wav", 60},
        {"Loop 240.wav", 240},
        {"Loop (100).wav", 100},
        {"Loop_120.WAV", 120},
        {"Take_90_100.wav", NoTempo},
        {"Kick_01.wav", NoTempo},
        {"Loop_59.wav", NoTempo},
        {"Loop_241.wav", NoTempo},
        {"Loop_45.wav", NoTempo},
        {"Loop_92.5_Am.wav", NoTempo}, // a decimal is not a whole number
        {"Loop_92.5_120.wav", 120},
        {"Loop_128bars.wav", NoTempo}, // glued to a letter
        {"Loop128.wav", NoTempo},
        {"Loop_99999999999999999999999_120.wav", 120},
        {"Loops_128/Kick_01.wav", NoTempo}, // a folder's number is not the file's
        // Characters beyond ASCII: a dash separates, a letter does not.
        {"Loop–128.wav", 128},
        {"Loop·128.wav", 128},
        {"Café128.wav", NoTempo},
        {"Loop_\xFF"
         "128.wav",
         NoTempo}, // not UTF-8: taken for a letter
        {"", NoTempo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TempoFromName(c.Name), c.Tempo) << c.Name;
}

// The expected notes lie in the octave from 60 (C) to 71 (B). An accidental that steps over its
// edge comes back in at the other end: Cb is 59 + 12 = 71 and B# is 72 - 12 = 60. Major and minor
// give the same number, since only the root is kept.
TEST(FileValues, RootNoteFromName)
{
    const struct {
        const char* Name;
        // Several keys are compared by root, not by spelling: C#_Db.wav holds one root, 61, and
        // keeps it, while Loop_F#_F.wav holds 66 and 65 and gives none.
        std::optional<std::uint16_t> Note;
    } cases[] = {
        {"Bass_Loop_124bpm_F#m.wav", 66},
        {"Loop_A.wav", 69},
        {"Loop_Am.wav", 69},
        {"Loop_F#min.wav", 66},
        {"Loop_Bbmaj.wav", 70},
        {"Loop_C#.wav", 61},
        {"C.wav", 60},
        {"Loop_Gminor.wav", 67},
        {"Loop_Dmajor.wav", 62},
        // Suffix in any case; the letter must be upper case.
        {"Loop_EMIN.wav", 64},
        {"Loop_GMinor.wav", 67},
        {"Loop_DMAJ.wav", 62},
        {"Loop_am.wav", NoNote},
        {"loop_c_120.wav", NoNote},
        {"Loop_aM.wav", NoNote},
        // Every root, sharps and flats, and the four folded into the octave.
        {"D.wav", 62},
        {"E.wav", 64},
        {"F.wav", 65},
        {"G.wav", 67},
        {"B.wav", 71},
        {"Db.wav", 61},
        {"D#.wav", 63},
        {"Eb.wav", 63},
        {"Gb.wav", 66},
        {"G#.wav", 68},
        {"Ab.wav", 68},
        {"A#.wav", 70},
        {"Cb.wav", 71},
        {"Cbm.wav", 71},
        {"B#.wav", 60},
        {"E#.wav", 65},
        {"Fb.wav", 64},
        // Unicode accidentals.
        {"Loop_F♯m.wav", 66},
        {"Loop_B♭.wav", 70},
        {"Loop_E♭minor.wav", 63},
        {"Loop_C♭.wav", 71},
        {"Loop_B♯maj.wav", 60},
        // Separators around the token.
        {"Loop-Em.wav", 64},
        {"Loop.Em.wav", 64},
        {"Loop (Em).wav", 64},
        {"Loop Em 120.wav", 64},
        {"Loop–A.wav", 69}, // en dash
        {"Em", 64},         // no extension
        // Not keys: more after the suffix, glued to a word, no note letter.
        {"Loop_Amaj7.wav", NoNote},
        {"Loop_Ab2.wav", NoNote},
        {"Loop_A#m7.wav", NoNote},
        {"LoopF#.wav", NoNote},
        {"Loop_#A.wav", NoNote},
        {"Loop_H.wav", NoNote},
        {"Loop_Abb.wav", NoNote},
        {"Loop_A##.wav", NoNote},
        {"Bass_Drum_Loop.wav", NoNote},
        {"Déjà_vu.wav", NoNote}, // "é" is a letter, so "D" is not a token
        {"Loop_A\xFF.wav", NoNote},
        // Several keys: one root is kept, two roots give none.
        {"A_Am_Amin.wav", 69},
        {"C#_Db.wav", 61},
        {"Loop_Am_to_C.wav", NoNote},
        {"Loop_A-B.wav", NoNote},
        {"Loop_F#_F.wav", NoNote},
        {"Am/Loop_C.wav", 60}, // the folder's key does not count
        {"", NoNote},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootNoteFromName(c.Name), c.Note) << c.Name;
}

// A whole tempo has no decimal point, and a decimal one has no padding zeros. The reasons and
// value texts below show tempos in the same form.
TEST(FileValues, TempoText)
{
    EXPECT_EQ(TempoText(124), "124");
    EXPECT_EQ(TempoText(92.5), "92.5");
    EXPECT_EQ(TempoText(127.75), "127.75");
    EXPECT_EQ(TempoText(60), "60");
}

// Frame counts are worked out by hand from the duration in the label.
struct TBeatsCase {
    const char* Label;
    // Beats are frames / rate * tempo / 60: 96000 / 48000 is 2 s, and 2 * 120 / 60 gives 4.
    std::uint64_t Frames;
    std::uint32_t Rate;
    double Tempo;
    std::optional<std::uint32_t> Beats;
    TValueProblem Problem;
    const char* Reason;
};

// Rows sit on both sides of the limits: 0.05 beat off passes and 0.06 does not, 10000 beats pass
// and 12000 do not. 8.05 has no exact double, and the nearest one less 8 comes out slightly above
// 0.05, so a bare comparison of that difference with 0.05 would turn the 193200-frame row away.
// 960 frames make 0.04 beats, near enough to 0, but a count of 0 is refused. Zero frames still
// count as a length, whereas a zero rate gives none.
const TBeatsCase BeatsCases[] = {
    {"2 s at 48 kHz, 120 bpm", 96000, 48000, 120, 4, TValueProblem::None, ""},
    {"8 beats at 124 bpm = 3.870968 s at 22.05 kHz", 85355, 22050, 124, 8, TValueProblem::None, ""},
    {"8 beats at 124 bpm = 3.870968 s at 44.1 kHz", 170710, 44100, 124, 8, TValueProblem::None, ""},
    {"24 s at 44.1 kHz, 92.5 bpm", 1058400, 44100, 92.5, 37, TValueProblem::None, ""},
    // Within 0.05 beat of a whole number, both sides, and exactly 0.05.
    {"4.02 s at 22.05 kHz, 120 bpm (8.04)", 88641, 22050, 120, 8, TValueProblem::None, ""},
    {"3.98 s at 22.05 kHz, 120 bpm (7.96)", 87759, 22050, 120, 8, TValueProblem::None, ""},
    {"4.025 s at 48 kHz, 120 bpm (8.05)", 193200, 48000, 120, 8, TValueProblem::None, ""},
    {"3.975 s at 48 kHz, 120 bpm (7.95)", 190800, 48000, 120, 8, TValueProblem::None, ""},
    {"0.485 s at 48 kHz, 120 bpm (0.97)", 23280, 48000, 120, 1, TValueProblem::None, ""},
    {"2500 s at 8 kHz, 240 bpm", 20000000, 8000, 240, 10000, TValueProblem::None, ""},
    // Outside.
    {"4.03 s at 48 kHz, 120 bpm", 193440, 48000, 120, std::nullopt, TValueProblem::NotWholeBeats,
     "8.06 beats at 120 bpm, not a whole number"},
    {"3.97 s at 48 kHz, 120 bpm", 190560, 48000, 120, std::nullopt, TValueProblem::NotWholeBeats,
     "7.94 beats at 120 bpm, not a whole number"},
    {"4.05 s at 22.05 kHz, 120 bpm", 89302, 22050, 120, std::nullopt, TValueProblem::NotWholeBeats,
     "8.10 beats at 120 bpm, not a whole number"},
    {"7.5 beats at 124 bpm = 3.629032 s at 44.1 kHz", 160040, 44100, 124, std::nullopt, TValueProblem::NotWholeBeats,
     "7.50 beats at 124 bpm, not a whole number"},
    {"2 s at 44.1 kHz, 92.5 bpm", 88200, 44100, 92.5, std::nullopt, TValueProblem::NotWholeBeats,
     "3.08 beats at 92.5 bpm, not a whole number"},
    {"0.02 s at 48 kHz, 120 bpm: rounds to 0", 960, 48000, 120, std::nullopt, TValueProblem::NotWholeBeats,
     "0.04 beats at 120 bpm, not a whole number"},
    {"no audio", 0, 48000, 120, std::nullopt, TValueProblem::NotWholeBeats,
     "0.00 beats at 120 bpm, not a whole number"},
    {"3600 s at 8 kHz, 200 bpm", 28800000, 8000, 200, std::nullopt, TValueProblem::TooManyBeats,
     "12000.00 beats at 200 bpm, more than 10000"},
    {"no sample rate", 96000, 0, 120, std::nullopt, TValueProblem::NoLength, "no usable length"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// TBeatsCase. Without it a failing row would be printed as raw bytes instead of its label.
void PrintTo(const TBeatsCase& c, std::ostream* os)
{
    *os << c.Label;
}

class BeatsFromLengthRule : public ::testing::TestWithParam<TBeatsCase> {};

TEST_P(BeatsFromLengthRule, CountsOrTellsWhyNot)
{
    const TBeatsCase& c = GetParam();
    const TBeatsResult r = BeatsFromLength(c.Frames, c.Rate, c.Tempo);
    // The three parts are checked together: a count comes with no problem and an empty reason, a
    // refusal with no count.
    EXPECT_EQ(r.Beats, c.Beats);
    EXPECT_EQ(r.Problem, c.Problem);
    EXPECT_EQ(r.Reason, c.Reason);
}

// Test names may hold only ASCII letters, digits and underscores, which the labels do not keep to,
// so the index names the case.
INSTANTIATE_TEST_SUITE_P(Cases, BeatsFromLengthRule, ::testing::ValuesIn(BeatsCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Settings for the body rule: mode, beats, root-note index, tempo.
TAcidSettings Loop(int beats, int noteIndex)
{
    TAcidSettings s;
    s.AcidMode = AcidModeLoop;
    s.Beats = beats;
    // A place in the root-note list, not a note number: 0 is Don't Transpose, 1 is C and 10 is A.
    // So 10 stands for note 59 + 10 = 69, the 45 in the bodies below.
    s.RootNoteIndex = noteIndex;
    return s;
}

// useTempo says whether the settings' own tempo is stored. A tempo taken from the name is stored
// even when it is false, as the 92.5 bpm row below shows.
TAcidSettings DiskBased(bool useTempo, int tempo)
{
    TAcidSettings s;
    s.AcidMode = AcidModeDiskBased;
    s.UseTempo = useTempo;
    s.Tempo = tempo;
    return s;
}

TAcidSettings OneShot()
{
    TAcidSettings s;
    s.AcidMode = AcidModeOneShot;
    return s;
}

// The bools stand in pairs, so swapping two still compiles; keep to the order of the parameters.
// countFromName picks between the name's tempo and countTempo for counting beats, and has no
// effect while beatsFromLength is false. The choices about the sound are not set here and stay at
// their defaults.
TValueChoices Choices(bool beatsFromLength, bool countFromName, double countTempo, bool noteFromName,
                      bool tempoFromName)
{
    TValueChoices c;
    c.BeatsFromLength = beatsFromLength;
    c.CountTempoFromName = countFromName;
    c.CountTempo = countTempo;
    c.RootNoteFromName = noteFromName;
    c.TempoFromName = tempoFromName;
    return c;
}

// Amounts to no choice at all although countFromName is true, since the beats are not taken from
// the length.
const TValueChoices None = Choices(false, true, 120, false, false);
const TValueChoices BeatsAtName = Choices(true, true, 120, false, false);
// Counts at 120 whatever tempo the name holds: Loop_124bpm.wav at 2 s gives 4 beats, where the
// name's tempo would give 4.13 and leave the file.
const TValueChoices BeatsAt120 = Choices(true, false, 120, false, false);
const TValueChoices NoteFromName = Choices(false, true, 120, true, false);
const TValueChoices BeatsAndNote = Choices(true, true, 120, true, false);
const TValueChoices TempoFromNameOnly = Choices(false, true, 120, false, true);
const TValueChoices All = Choices(true, true, 120, true, true);

constexpr TWaveLength EightAt124{170710, 44100}; // 3.870968 s: 8 beats at 124 bpm
constexpr TWaveLength TwoSeconds{96000, 48000};  // 4 beats at 120 bpm

struct TResolveCase {
    const char* Label;
    TAcidSettings Settings;
    TValueChoices Choices;
    const char* FileName;
    // Empty where no length is known: counting beats then fails with a reason, while rows that do
    // not need the length still give a body.
    std::optional<TWaveLength> Length;
    const char* Hex;    // the body, or empty when the file is left
    const char* Reason; // why it is left
    // Needed beside the body because Don't Transpose and C both store note 60 here, so the bytes
    // cannot tell that the name had no key.
    bool NoKeyInName;
};

// In a loop's body byte 4 holds the note and byte 12 the beats; a disk-based body ends in the
// tempo as a float. So F# is 66, written 42, and 124.0f is 0x42F80000, written 00 00 F8 42. A
// tagged tempo may serve for counting and still be refused for storing: Break_45bpm.wav counts 4 s
// * 45 / 60 = 3 beats, while a disk-based file named 45.5 or 250 bpm is left.
const TResolveCase ResolveCases[] = {
    {"choices off: the settings' body", Loop(8, 10), None, "Bass_Loop_124bpm_F#m.wav", EightAt124,
     "16 00 00 00 45 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00", "", false},
    {"beats from length at the name's tempo", Loop(4, 10), BeatsAtName, "Bass_Loop_124bpm_F#m.wav", EightAt124,
     "16 00 00 00 45 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00", "", false},
    {"beats and note from the file", Loop(4, 10), BeatsAndNote, "Bass_Loop_124bpm_F#m.wav", EightAt124,
     "16 00 00 00 42 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00", "", false},
    {"beats at the given tempo, not the name's", Loop(8, 1), BeatsAt120, "Loop_124bpm.wav", TwoSeconds,
     "16 00 00 00 3C 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00", "", false},
    {"beats at a tagged tempo below 60", Loop(8, 1), BeatsAtName, "Break_45bpm.wav", TWaveLength{176400, 44100}, // 4 s
     "16 00 00 00 3C 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00", "", false},
    {"beats: no tempo in the name", Loop(8, 1), BeatsAtName, "Kick_01.wav", TwoSeconds, "", "no tempo in the name",
     false},
    {"beats: not whole at the name's tempo", Loop(8, 1), BeatsAtName, "Loop_124bpm.wav", TwoSeconds, "",
     "4.13 beats at 124 bpm, not a whole number", false},
    {"beats: not whole at the given tempo", Loop(8, 1), BeatsAt120, "Loop.wav", TWaveLength{160040, 44100}, "",
     "7.26 beats at 120 bpm, not a whole number", false},
    {"beats: no length", Loop(8, 1), BeatsAt120, "Loop.wav", std::nullopt, "", "no usable length", false},
    {"note from the name alone", Loop(8, 1), NoteFromName, "Loop_Bbm.wav", std::nullopt,
     "16 00 00 00 46 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00", "", false},
    {"no key in the name: Don't Transpose", Loop(8, 10), NoteFromName, "Loop_am.wav", std::nullopt,
     "16 00 00 00 3C 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00", "", true},
    {"disk-based tempo from the name", DiskBased(true, 140), TempoFromNameOnly, "Pad_124bpm.wav", std::nullopt,
     "1E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F8 42", "", false},
    {"disk-based decimal tempo kept as a float", DiskBased(false, 140), TempoFromNameOnly, "Pad_92.5bpm.wav",
     std::nullopt, "1E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 B9 42", "", false},
    {"disk-based: no tempo in the name", DiskBased(true, 140), TempoFromNameOnly, "Pad_Am.wav", std::nullopt, "",
     "no tempo in the name", false},
    {"disk-based: tempo above 240", DiskBased(true, 140), TempoFromNameOnly, "Pad_250bpm.wav", std::nullopt, "",
     "tempo 250 out of range", false},
    {"disk-based: tempo below 60", DiskBased(true, 140), TempoFromNameOnly, "Pad_45.5bpm.wav", std::nullopt, "",
     "tempo 45.5 out of range", false},
    {"disk-based choices off", DiskBased(true, 140), None, "Pad_124bpm.wav", std::nullopt,
     "1E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0C 43", "", false},
    {"one-shot takes nothing from the file", OneShot(), All, "Kick_124bpm_A.wav", std::nullopt,
     "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "", false},
    {"a loop stores no tempo from the name", Loop(8, 1), TempoFromNameOnly, "Loop_124bpm.wav", std::nullopt,
     "16 00 00 00 3C 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00", "", false},
};

void PrintTo(const TResolveCase& c, std::ostream* os)
{
    *os << c.Label;
}

class ResolveFileValuesRule : public ::testing::TestWithParam<TResolveCase> {};

TEST_P(ResolveFileValuesRule, BodyOrReason)
{
    const TResolveCase& c = GetParam();
    const TFileValues v = ResolveFileValues(c.Settings, c.Choices, c.FileName, c.Length);
    EXPECT_EQ(v.Reason, c.Reason);
    // Ties the two answers together: the file may be written exactly when there is no reason to
    // leave it.
    EXPECT_EQ(v.Writable(), std::string(c.Reason).empty());
    // Rows for files that are left have no expected bytes, so their body is not compared.
    if (v.Writable()) {
        EXPECT_EQ(Hex(BodyBytes(v.Body)), c.Hex);
    }
    EXPECT_EQ(v.NoKeyInName, c.NoKeyInName);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveFileValuesRule, ::testing::ValuesIn(ResolveCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(FileValues, ValuesText)
{
    const auto text = [](const TAcidSettings& s, const TValueChoices& c, const char* name,
                         std::optional<TWaveLength> length) {
        return FileValuesText(s, c, ResolveFileValues(s, c, name, length));
    };
    EXPECT_EQ(text(Loop(8, 10), None, "x.wav", std::nullopt), "loop, 8 beats, A");
    EXPECT_EQ(text(Loop(1, 1), None, "x.wav", std::nullopt), "loop, 1 beat, C");
    EXPECT_EQ(text(Loop(8, 0), None, "x.wav", std::nullopt), "loop, 8 beats, Don't Transpose");
    EXPECT_EQ(text(Loop(8, 10), BeatsAndNote, "Bass_124bpm_F#m.wav", EightAt124), "loop, 8 beats, F#");
    // Notes are written with sharps however the name spells them: Bb is note 70, shown as A#.
    EXPECT_EQ(text(Loop(8, 10), NoteFromName, "Bass_Bb.wav", std::nullopt), "loop, 8 beats, A#");
    EXPECT_EQ(text(Loop(8, 10), NoteFromName, "Bass_C.wav", std::nullopt), "loop, 8 beats, C");
    // The settings hold A, yet a name without a key does not fall back to it; the result is Don't
    // Transpose.
    EXPECT_EQ(text(Loop(8, 10), NoteFromName, "Bass.wav", std::nullopt), "loop, 8 beats, Don't Transpose");
    EXPECT_EQ(text(DiskBased(true, 124), None, "x.wav", std::nullopt), "disk-based, 124 bpm");
    EXPECT_EQ(text(DiskBased(true, 124), TempoFromNameOnly, "Pad_92.5bpm.wav", std::nullopt), "disk-based, 92.5 bpm");
    // The name's tempo is shown although the settings have their own switched off. With the choice
    // off as well, as in the next check, the text has no tempo.
    EXPECT_EQ(text(DiskBased(false, 124), TempoFromNameOnly, "Pad_127.3bpm.wav", std::nullopt),
              "disk-based, 127.3 bpm");
    EXPECT_EQ(text(DiskBased(false, 124), None, "Pad_127.3bpm.wav", std::nullopt), "disk-based");
    EXPECT_EQ(text(OneShot(), All, "Pad_127.3bpm_A.wav", std::nullopt), "one-shot");
}

// A choice makes values differ per file only if the mode stores what it gives. Loops store beats
// and a note, disk-based files a tempo and one-shots none of these, so TempoFromNameOnly is false
// for a loop and true for a disk-based file.
TEST(FileValues, ValuesPerFileOnlyWhereTheModeUsesThem)
{
    EXPECT_FALSE(ValuesPerFile(Loop(8, 1), None));
    EXPECT_TRUE(ValuesPerFile(Loop(8, 1), BeatsAtName));
    EXPECT_TRUE(ValuesPerFile(Loop(8, 1), NoteFromName));
    EXPECT_FALSE(ValuesPerFile(Loop(8, 1), TempoFromNameOnly));
    EXPECT_TRUE(ValuesPerFile(DiskBased(true, 120), TempoFromNameOnly));
    EXPECT_FALSE(ValuesPerFile(DiskBased(true, 120), BeatsAndNote));
    EXPECT_FALSE(ValuesPerFile(OneShot(), All));
}

// The sound as a source, through a stand-in that records what it was asked.
TEST(FileValues, ValuesFromTheSound)
{
    // 8 beats over the length used below would be 124 bpm, not 97. The expected text repeats both
    // as given, which shows that the source's beats are taken as they are and not counted again
    // from the length.
    TSoundValues heard;
    heard.Beats = 8;
    heard.Tempo = 97.0;
    heard.TempoSureness = 0.9;
    heard.RootNote = 67;
    heard.NoteSureness = 0.754;
    // Beats and root note stay unset. The problem text becomes the reason only where the tempo is
    // needed from the sound; a missing note just gives Don't Transpose.
    TSoundValues unclear;
    unclear.TempoProblem = "no clear tempo in the sound";

    TValueChoices soundOnly;
    soundOnly.BeatsFromLength = true;
    soundOnly.CountTempoFromName = false;
    soundOnly.CountTempoFromSound = true;
    soundOnly.RootNoteFromSound = true;
    // Starts as a copy, so both sources are on: the name goes first, and the sound is asked just
    // for what the name lacks.
    TValueChoices nameThenSound = soundOnly;
    nameThenSound.CountTempoFromName = true;
    nameThenSound.RootNoteFromName = true;
    TValueChoices diskSound;
    diskSound.TempoFromSound = true;
    TValueChoices diskNameThenSound = diskSound;
    diskNameThenSound.TempoFromName = true;

    const struct {
        const char* Label;
        TAcidSettings Settings;
        TValueChoices Choices;
        const char* FileName;
        const TSoundValues* Sound; // null: the build has no source
        const char* Asked;         // "tempo", "note", "tempo+note" or "" (not called)
        const char* Text;          // FileValuesText, or the reason the file is left
        const char* FromSound;
        // A name without a key does not set NoKeyInName by itself: for Bass_124bpm.wav the sound's
        // G keeps it false, and with no clear pitch either, both are true.
        bool NoKeyInName, NoClearPitch;
    } cases[] = {
        {"both from the sound", Loop(4, 1), soundOnly, "Loop 3.wav", &heard, "tempo+note", "loop, 8 beats, G",
         "8 beats at 97.0 bpm from the sound, 90% sure; root note G from the sound, 75% sure", false, false},
        {"the name first: the sound not asked", Loop(4, 1), nameThenSound, "Bass_124bpm_F#m.wav", &heard, "",
         "loop, 8 beats, F#", "", false, false},
        {"the name's tempo, the sound's note", Loop(4, 1), nameThenSound, "Bass_124bpm.wav", &heard, "note",
         "loop, 8 beats, G", "root note G from the sound, 75% sure", false, false},
        {"the name's key, the sound's tempo", Loop(4, 1), nameThenSound, "Bass_Am.wav", &heard, "tempo",
         "loop, 8 beats, A", "8 beats at 97.0 bpm from the sound, 90% sure", false, false},
        {"no clear tempo: left", Loop(4, 1), soundOnly, "take07.wav", &unclear, "tempo+note",
         "no clear tempo in the sound", "", false, false},
        {"no clear pitch: Don't Transpose", Loop(4, 1), nameThenSound, "Bass_124bpm.wav", &unclear, "note",
         "loop, 8 beats, Don't Transpose", "", true, true},
        {"without a source: left with the reason", Loop(4, 1), soundOnly, "take07.wav", nullptr, "",
         "no sound analysis in this build", "", false, false},
        {"disk-based tempo from the sound", DiskBased(false, 120), diskSound, "take07.wav", &heard, "tempo",
         "disk-based, 97 bpm", "97.0 bpm from the sound, 90% sure", false, false},
        {"disk-based tempo from the name first", DiskBased(false, 120), diskNameThenSound, "Pad_92.5bpm.wav", &heard,
         "", "disk-based, 92.5 bpm", "", false, false},
        {"one-shot asks nothing", OneShot(), soundOnly, "take07.wav", &heard, "", "one-shot", "", false, false},
    };
    constexpr TWaveLength length{170710, 44100}; // 8 beats at 124 bpm
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        std::string asked;
        int calls = 0;
        // Stays empty for the row without a sound, which has to end in a reason and not in a call.
        TSoundSource source;
        if (c.Sound)
            source = [&](bool tempo, bool note) {
                // Each call overwrites asked, so only this count would show a second one.
                ++calls;
                asked = std::string(tempo ? "tempo" : "") + (tempo && note ? "+" : "") + (note ? "note" : "");
                // The row's whole answer goes back whatever was asked. So unclear brings its tempo
                // problem along even when only the note is wanted, and the file is still written
                // because its tempo came from the name.
                return *c.Sound;
            };
        const TFileValues v = ResolveFileValues(c.Settings, c.Choices, c.FileName, length, source);
        EXPECT_EQ(asked, c.Asked);
        // Tempo and note have to be asked for together; two calls would have the same sound
        // analysed twice.
        EXPECT_LE(calls, 1);
        // One column serves both outcomes: the text of a file that is written, or the reason for
        // one that is left.
        EXPECT_EQ(v.Writable() ? FileValuesText(c.Settings, c.Choices, v) : v.Reason, c.Text);
        EXPECT_EQ(v.FromSound, c.FromSound);
        EXPECT_EQ(v.NoKeyInName, c.NoKeyInName);
        EXPECT_EQ(v.NoClearPitch, c.NoClearPitch);
    }
    // The first argument speaks for the name, the second for the sound. The mark brings its own
    // leading space and brackets and is empty when there is nothing to tell, so it can be appended
    // as it is.
    EXPECT_EQ(NoKeyMark(true, true), " (no key in the name, no clear pitch in the sound)");
    EXPECT_EQ(NoKeyMark(false, true), " (no clear pitch in the sound)");
    EXPECT_EQ(NoKeyMark(false, false), "");
}

} // namespace
