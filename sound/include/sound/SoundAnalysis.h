// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Works out a loop's beat count and a sample's root note from its samples.
// aubio measures (onsets, tempo, pitch, spectra); the rules of SoundRules
// decide. Safe to call from several threads at once.

#include "sound/SoundFile.h"
#include "sound/SoundRules.h"

#include <array>
#include <vector>

struct TSoundFacts {
    // Asked for the tempo:
    TBeatChoice Beats;
    std::vector<TTempoReading> Readings; // what the choice was made from
    // Asked for the root note:
    TNoteChoice Note;
    TPitchSummary Pitch;
    TKeyChoice Key;
    double Tonalness = 0.0;
    std::array<double, 12> Chroma{};
    std::array<double, 12> OpeningBass{}; // the lowest note's class over the opening
};

TSoundFacts AnalyzeSound(const TSoundData& data, bool tempo, bool note);

// Names the pitch classes as the program writes them: "C", "C#" ... "B".
const char* PitchClassName(int pitchClass);
