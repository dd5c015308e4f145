// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Audition's sound output and decoder live in a module of their own,
// beatstamp-audio.so: Qt Multimedia, the sound server's client and
// libsndfile bring some twenty libraries, which the window loads the first
// time a file is played rather than at every start.

#include "audition/AuditionSound.h"

#include <QString>

#include <atomic>
#include <string>

class TAudioSink;

// What the module offers; the module is built with the program, so C++
// types cross between the two.
struct TAudioModule {
    TAuditionDecode (*Decode)(const std::string& path, double secondsMax, const std::atomic<bool>* cancel);
    // The default sound output, opened at each start; the caller owns it.
    TAudioSink* (*NewSystemSink)();
};

// The module's one exported function.
inline constexpr const char* AudioModuleEntry = "BeatstampAudioModule";
using TAudioModuleEntry = const TAudioModule* (*)();

struct TAudioModuleLoad {
    const TAudioModule* Module = nullptr;
    QString Problem; // why there is none: "cannot load the sound output (...)"
};
// Loads the module at path, which stays loaded.
TAudioModuleLoad LoadAudioModuleFrom(const QString& path);

// The program's module ($BEATSTAMP_AUDIO_MODULE, or where it is installed
// beside the program), loaded on first use from any thread; null when it
// cannot be loaded, with why in problem.
const TAudioModule* LoadAudioModule(QString* problem = nullptr);

// DecodeForAudition through the module: not Ok, with the reason, when the
// module cannot be loaded.
TAuditionDecode DecodeThroughModule(const std::string& path, double secondsMax, const std::atomic<bool>* cancel);
