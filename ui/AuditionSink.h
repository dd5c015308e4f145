// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where an audition's sound goes: the system's sound output, or nowhere.
// The sink pulls 32-bit float frames from the source as it plays them; the
// one that plays nowhere pulls only when asked, so tests hear exactly what
// would have gone out, on a machine without a sound device.

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class QIODevice;

class TAudioSink {
public:
    virtual ~TAudioSink() = default;
    // Starts pulling from source: interleaved floats, channels to a frame.
    // Empty, or why nothing can be heard ("no sound output device").
    virtual QString Start(QIODevice& source, int rate, int channels) = 0;
    virtual void Stop() = 0;
};

// The default output of Qt Multimedia, opened at each start, from the audio
// module (AudioModule.h); where that cannot be loaded, a sink whose every
// start says why.
std::unique_ptr<TAudioSink> SystemAudioSink();

class TNullAudioSink : public TAudioSink {
public:
    QString Start(QIODevice& source, int rate, int channels) override;
    void Stop() override;

    // What the output would play next: frames pulled from the source, or
    // nothing while stopped.
    std::vector<float> Pull(std::size_t frames);

    bool Playing() const { return Source != nullptr; }
    int Rate = 0;
    int Channels = 0;
    int Starts = 0;

private:
    QIODevice* Source = nullptr;
};
