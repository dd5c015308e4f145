// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Values that come from each file rather than from the settings: the tempo and
// root note written in a file's name, and the number of beats its length spans.
// A folder of loops rarely shares one length, and sample packs name their
// files like "Bass_Loop_124bpm_F#m.wav", so a stamp can take each value from
// the file itself. Pure functions: no file is opened here.

#include "acid/AcidChunkData.h"
#include "acid/AcidSettings.h"
#include "acid/WaveLayout.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The name without its folder (anything up to the last '/') and without a
// final ".wav" in any case: "Loops/Bass_124.WAV" gives "Bass_124".
std::string_view BaseNameOf(std::string_view fileName);

// The tempo written in the name, e.g. 124 for "Bass_Loop_124bpm_F#m.wav":
// - the first number with "bpm" (any case) right before or after it, joined
//   directly or by one ' ', '_' or '-', that lies within 40 to 300; it may
//   have a decimal point ("92.5bpm");
// - failing that, the one whole number standing alone (no letter or digit on
//   either side) that lies within 60 to 240, when there is exactly one.
std::optional<double> TempoFromName(std::string_view fileName);

// Bounds of a tagged tempo in a name.
inline constexpr double NameTempoMin = 40.0;
inline constexpr double NameTempoMax = 300.0;

// The root note written in the name as a MIDI note number 60 (C) to 71 (B).
// The base name is split at every character other than a letter, a digit, '#',
// U+266F (sharp sign) or U+266D (flat sign); a token is a key when it is an
// upper-case note letter, an optional accidental ('#', sharp sign, 'b', flat
// sign) and an optional "m", "min", "minor", "maj" or "major" in any case. Two
// keys with different roots give none.
std::optional<std::uint16_t> RootNoteFromName(std::string_view fileName);

// A tempo as people write it: "124", "92.5" (shortest form, no trailing zeros).
std::string TempoText(double tempo);

enum class TValueProblem {
    None,
    NoTempoInName,   // "no tempo in the name"
    TempoOutOfRange, // "tempo 250 out of range"
    NotWholeBeats,   // "7.50 beats at 124 bpm, not a whole number"
    TooManyBeats,    // "12000.00 beats at 200 bpm, more than 10000"
    NoLength,        // "no usable length"
    NoClearTempo,    // "no clear tempo in the sound", or why the sound could not be read
};

// Beats a file of `frames` frames at `sampleRate` spans at `tempo` bpm.
struct TBeatsResult {
    double Counted = 0.0;                        // seconds x tempo / 60, unrounded
    std::optional<std::uint32_t> Beats;          // the whole count, when it is taken
    TValueProblem Problem = TValueProblem::None; // NotWholeBeats, TooManyBeats or NoLength
    std::string Reason;                          // why not, e.g. "7.50 beats at 124 bpm, not a whole number"
};

// Beats within this distance of a whole number count as that number.
inline constexpr double BeatsTolerance = 0.05;

// The count is taken when it lies within 0.05 beat of a whole number from 1 to
// 10000 (the largest beat count a body holds).
TBeatsResult BeatsFromLength(std::uint64_t frames, std::uint32_t sampleRate, double tempo);

// Where each per-file value comes from. With every choice off, a stamp writes
// the same body into every file, as the settings alone make it.
struct TValueChoices {
    // Loop: count each file's beats from its length instead of the fixed count.
    bool BeatsFromLength = false;
    // The tempo the beats are counted at: the name's, or CountTempo. Nothing
    // else is stored from it: a Loop body carries tempo 0.
    bool CountTempoFromName = true;
    double CountTempo = 120.0;
    // Loop: the root note from the name; "Don't Transpose" when it has none.
    bool RootNoteFromName = false;
    // Disk-Based: the tempo from the name (60 to 240, decimals kept as a
    // float). It makes a body with tempo whatever the settings' UseTempo says.
    bool TempoFromName = false;
    // The sound as a source of the same values, tried after the name when
    // both are on: the tempo the beats are counted at (Loop), the root note
    // (Loop) and the tempo (Disk-Based). Working them out reads the whole
    // file, so the sound is asked only for what the name did not give.
    bool CountTempoFromSound = false;
    bool RootNoteFromSound = false;
    bool TempoFromSound = false;
};

// A file's own values, typed in for it alone: each one set replaces what the
// settings and the choices would give that file. Beats and the root note are
// a loop's; the tempo is a disk-based file's tempo, or, for a loop whose beats
// are counted from its length, the tempo they are counted at. A value that
// means nothing in the mode (beats for a one-shot) is kept but not used.
struct TOwnValues {
    std::optional<int> Beats;         // BeatsMin to BeatsMax
    std::optional<int> RootNoteIndex; // into RootNoteItems: 0 is "Don't Transpose"
    std::optional<int> Tempo;         // TempoMin to TempoMax
    bool Empty() const { return !Beats && !RootNoteIndex && !Tempo; }
    bool operator==(const TOwnValues&) const = default;
};

// Turns the settings and choices into those one file is stamped with when it
// has its own values, so that every reader of them (preview, run, the
// window's "Will write") resolves that file alike.
void ApplyOwnValues(TAcidSettings& base, TValueChoices& choices, const TOwnValues& own);

// True when a choice asks the sound for a value.
bool ValuesFromSound(const TAcidSettings& base, const TValueChoices& choices);

// What the sound of a file says, for the values that were asked of it.
struct TSoundValues {
    // The whole beat count the length spans and the tempo that makes it
    // exact; none with the reason in TempoProblem ("no clear tempo in the
    // sound", "cannot read the sound: ...").
    std::optional<std::uint32_t> Beats;
    double Tempo = 0.0;
    double TempoSureness = 0.0; // 0 to 1
    std::string TempoProblem;
    // 60 (C) to 71 (B); none when the sound has no clear pitch.
    std::optional<std::uint16_t> RootNote;
    double NoteSureness = 0.0; // 0 to 1
};

// Works the sound of one file out, for the tempo, the root note or both.
using TSoundSource = std::function<TSoundValues(bool tempo, bool note)>;

// Said when a choice asks the sound and the build has no sound source.
inline constexpr std::string_view NoSoundSourceText = "no sound analysis in this build";

// True when the choices make the body differ from file to file in this mode.
bool ValuesPerFile(const TAcidSettings& base, const TValueChoices& choices);

// The length of a file's audio as its fmt and data chunks give it.
struct TWaveLength {
    std::uint64_t Frames = 0;
    std::uint32_t SampleRate = 0;
};

// The length of a walked file; none without a sound format.
std::optional<TWaveLength> WaveLengthOf(const std::optional<TWaveFormat>& format);

// The body one file gets, or why it is left as it is.
struct TFileValues {
    TValueProblem Problem = TValueProblem::None;
    std::string Reason;    // empty when Problem is None
    TAcidChunkData Body{}; // meaningful when Problem is None
    // The root note was to come from the name, which has none: the body says
    // "Don't Transpose" and the report line says "(no key in the name)".
    bool NoKeyInName = false;
    // The root note was to come from the sound, which has no clear pitch:
    // "Don't Transpose" too.
    bool NoClearPitch = false;
    // What the sound gave and how sure it is: "8 beats at 97.0 bpm from the
    // sound, 90% sure; root note G from the sound, 75% sure". Empty when the
    // sound gave nothing.
    std::string FromSound;

    bool Writable() const { return Problem == TValueProblem::None; }
};

// The values a file gets, as a preview or a dry run tells them:
// "loop, 8 beats, A", "loop, 1 beat, Don't Transpose", "disk-based, 92.5 bpm",
// "disk-based", "one-shot". "Don't Transpose" is stored as C; the settings
// and choices tell the two apart.
std::string FileValuesText(const TAcidSettings& base, const TValueChoices& choices, const TFileValues& values);

// The text a report line adds after the path for NoKeyInName.
inline constexpr std::string_view NoKeyInNameText = "(no key in the name)";
inline constexpr std::string_view NoClearPitchText = "(no clear pitch in the sound)";
// " (no key in the name)", " (no clear pitch in the sound)", both, or empty.
std::string NoKeyMark(bool noKeyInName, bool noClearPitch);

// Builds the body for one file: the settings' body with the chosen values
// taken from the file's name, length and sound. `length` is needed only when
// beats are counted from a tempo given or named; without it the file is left
// ("no usable length"). `sound` is called at most once, and only for what
// the choices ask of it and the name did not give.
TFileValues ResolveFileValues(const TAcidSettings& base, const TValueChoices& choices, std::string_view fileName,
                              std::optional<TWaveLength> length, const TSoundSource& sound = {});
