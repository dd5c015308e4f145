// SPDX-License-Identifier: GPL-3.0-or-later
// The audio module (beatstamp-audio.so): the system's sound output through
// Qt Multimedia, and the decoder, loaded by the window when it first plays.

#include "ui/AudioModule.h"
#include "ui/AuditionSink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <memory>

namespace {

class TSystemAudioSink : public TAudioSink {
public:
    QString Start(QIODevice& source, int rate, int channels) override
    {
        Stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return QStringLiteral("no sound output device");
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format))
            return QStringLiteral("the sound output does not take %1 Hz").arg(rate);
        Sink = std::make_unique<QAudioSink>(device, format);
        // A quarter of a second ahead: enough to ride out a busy moment of
        // the window's thread, short enough that a change of the click is
        // heard at once (Stop drops what is queued).
        Sink->setBufferSize(rate / 4 * channels * static_cast<int>(sizeof(float)));
        Sink->start(&source);
        if (Sink->error() != QAudio::NoError) {
            Sink.reset();
            return QStringLiteral("the sound output cannot be opened");
        }
        return {};
    }

    void Stop() override
    {
        if (Sink)
            Sink->stop();
        Sink.reset();
    }

    ~TSystemAudioSink() override { Stop(); }

private:
    std::unique_ptr<QAudioSink> Sink;
};

TAudioSink* NewSystemSink()
{
    return new TSystemAudioSink;
}

const TAudioModule Module{&DecodeForAudition, &NewSystemSink};

} // namespace

extern "C" Q_DECL_EXPORT const TAudioModule* BeatstampAudioModule()
{
    return &Module;
}
