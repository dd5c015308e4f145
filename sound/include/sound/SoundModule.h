// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound analysis as a module the program loads when a value is first
// asked of the sound: aubio and libsndfile bring well over a hundred shared
// libraries with them, which a program that only stamps should not load at
// every start. The module's one entry takes plain C types.

#include <cstddef>
#include <cstdint>

extern "C" {

// The file's bytes, read where asked; ReadAt returns 0 on a read error.
struct BeatstampSoundRead {
    void* Context;
    std::uint64_t Size;
    int (*ReadAt)(void* context, std::uint64_t offset, void* data, std::size_t count, std::size_t* got);
};

struct BeatstampSoundAnswer {
    int Read;     // the sound could be decoded; else Problem says why
    int HasBeats; // a whole count was found
    std::uint32_t Beats;
    double Bpm; // the tempo that makes the length exactly Beats
    double TempoSureness;
    int HasNote;   // a root note was found
    int NoteClass; // 0 (C) to 11 (B)
    double NoteSureness;
    char Problem[240];
};

typedef void (*BeatstampSoundAnalyze)(const BeatstampSoundRead* read, int tempo, int note,
                                      BeatstampSoundAnswer* answer);
}

// The name the entry is exported under.
inline constexpr const char* SoundModuleEntry = "beatstamp_sound_analyze";
