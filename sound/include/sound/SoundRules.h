// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The decisions that turn what the sound measures into values a loop can
// carry: a whole number of beats, a root note, or no clear answer. Plain
// functions over numbers, so that the rules can be pinned without the
// measurements that feed them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Tempos loop software works at; a reading outside is taken at a multiple.
inline constexpr double SoundTempoMin = 60.0;
inline constexpr double SoundTempoMax = 200.0;
// How far a whole count's tempo may lie from a reading, as a share of it.
inline constexpr double SoundTempoTolerance = 0.04;

// One estimate of the tempo and how much it is trusted (any scale; only the
// ratios between readings count).
struct TTempoReading {
    double Bpm = 0.0;
    double Weight = 0.0;
};

struct TBeatChoice {
    std::optional<std::uint32_t> Beats; // none: no clear tempo
    double Bpm = 0.0;                   // the tempo that makes the length exactly Beats
    double Sureness = 0.0;              // 0 to 1: the chosen count's share of all the evidence
};

// How strongly the onsets repeat at the beat period of a whole count (the
// length over the count): the mean likeness of the onsets a beat apart and a
// bar (PulseBeats) apart, -1 to 1, leaving out a span of the whole loop. A
// tempo reading looks for the strongest repetition anywhere; this asks each
// count in turn, at its exact period.
//
// The bands settle which of two octaves is the beat, where the whole sound
// repeats alike at both: kick and bass mark the beat and seldom play every
// half beat, hats keep time in half beats and less often in quarters. So
// LowBeat is the low band's likeness a beat apart less that half a beat
// apart, and HatHalfBeat the high band's half a beat apart less that a
// quarter apart (each likeness taken from 0), -1 to 1: at the slower of two
// octaves the second term takes back what the first gives.
struct TPulseStrength {
    std::uint32_t Beats = 0;
    double Strength = 0.0;
    double LowBeat = 0.0;
    double HatHalfBeat = 0.0;
};
inline constexpr int PulseBeats = 4; // a bar of 4/4

// A loop is a whole number of beats long. Each reading, and its double, half
// and other small ratios, is taken at every whole count whose tempo lies
// within the tolerance of it and within 60 to 200 bpm; each count's pulse
// strength adds PulseWeight times itself (a reading's weight is at most 1),
// its bands LowBandWeight and HatBandWeight times theirs where above 0.
// Counts that are multiples of 4 (bars of 4/4), and of those 1, 2, 4, 8 or
// 16 bars, tempos near the middle of the range and the reading itself before
// its ratios weigh more. Readings
// that agree add up. No count fits any reading, or the readings' best count
// fits only through weak ratios (its score from the readings alone under
// BeatEvidenceMin of their weight): no clear tempo, whatever the pulses.
inline constexpr double BeatEvidenceMin = 0.15;
inline constexpr double PulseWeight = 1.0;
inline constexpr double LowBandWeight = 1.0;
inline constexpr double HatBandWeight = 0.5;
TBeatChoice ChooseBeatCount(double seconds, std::span<const TTempoReading> readings,
                            std::span<const TPulseStrength> pulses = {});

// The MIDI note of a frequency, unrounded (440 Hz is 69).
double MidiOfFrequency(double hz);
// 0 (C) to 11 (B) of a MIDI note, rounded to the nearest.
int PitchClassOfMidi(double midi);

// One frame of a pitch track.
struct TPitchFrame {
    bool Sounding = false;   // above the silence threshold
    double Midi = 0.0;       // 0 when no pitch was found
    double Confidence = 0.0; // 0 to 1, as the detector reports it
};

// What a pitch track says: the share of sounding frames with a confident
// pitch, and the pitch class most of those frames hold.
struct TPitchSummary {
    double VoicedShare = 0.0;
    std::optional<int> Class;
    double ClassShare = 0.0; // of the voiced frames
};
inline constexpr double PitchConfidenceMin = 0.8;
TPitchSummary SummarizePitch(std::span<const TPitchFrame> frames);

// The key whose major or minor profile the chroma (energy per pitch class,
// C first) matches best.
struct TKeyChoice {
    int Tonic = 0;
    bool Minor = false;
    double Match = 0.0;  // correlation with that key's profile, -1 to 1
    double Margin = 0.0; // over the best key with another tonic
};
// The opening's bass (energy per pitch class of the lowest note over the
// first part of the sound) tips the choice between keys the chroma fits
// alike, as a loop of I and V fits the keys of both: each key the chroma
// fits (KeyMatchMin) gains OpeningBassWeight times its tonic's share of that
// bass.
inline constexpr double OpeningBassWeight = 0.4;
TKeyChoice KeyFromChroma(const std::array<double, 12>& chroma, const std::array<double, 12>& openingBass = {});

struct TNoteChoice {
    std::optional<int> Class; // 0 (C) to 11 (B); none: no clear pitch
    double Sureness = 0.0;
    bool FromKey = false; // the tonic of a key rather than a single pitch
};

// A sample that holds one pitch most of the time (a bass hit, a one-note
// stab) gets that pitch's class, when the chroma holds it too: the period a
// chord repeats at is a pitch no instrument plays. Otherwise a tonal sound (chords, a melody)
// gets the tonic of its key. Sound that is mostly unvoiced and whose chroma
// fits no key (drums, noise) has no clear pitch. Tonalness is the share of
// the spectrum's energy in tonal peaks, 0 to 1.
TNoteChoice ChooseRootNote(const TPitchSummary& pitch, const std::array<double, 12>& chroma, const TKeyChoice& key,
                           double tonalness);

// Thresholds of the rule above.
inline constexpr double VoicedShareMin = 0.4;
inline constexpr double ClassShareMin = 0.55;
inline constexpr double ChromaPresenceMin = 0.5; // of the strongest class
inline constexpr double KeyMatchMin = 0.5;
inline constexpr double TonalnessMin = 0.25;
