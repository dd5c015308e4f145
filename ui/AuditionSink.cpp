// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AuditionSink.h"

#include <QIODevice>

QString TNullAudioSink::Start(QIODevice& source, int rate, int channels)
{
    // Only the pointer is kept, so the source must live until Stop clears it.
    Source = &source;
    Rate = rate;
    Channels = channels;
    ++Starts;
    return {};
}

void TNullAudioSink::Stop()
{
    Source = nullptr;
}

std::vector<float> TNullAudioSink::Pull(std::size_t frames)
{
    if (!Source)
        return {};
    std::vector<float> out(frames * static_cast<std::size_t>(Channels));
    const qint64 bytes = static_cast<qint64>(out.size() * sizeof(float));
    const qint64 got = Source->read(reinterpret_cast<char*>(out.data()), bytes);
    // A short read leaves just the floats that came: 800 bytes give 200. An error or an empty read
    // gives none.
    out.resize(got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0);
    return out;
}
