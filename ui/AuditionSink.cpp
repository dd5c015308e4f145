// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AuditionSink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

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

} // namespace

std::unique_ptr<TAudioSink> SystemAudioSink()
{
    return std::make_unique<TSystemAudioSink>();
}

QString TNullAudioSink::Start(QIODevice& source, int rate, int channels)
{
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
    out.resize(got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0);
    return out;
}
