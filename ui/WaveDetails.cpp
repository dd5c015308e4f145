#include "ui/WaveDetails.h"

#include "acid/AcidReader.h"

#include <cmath>
#include <cstring>

TWaveDetails ReadWaveDetails(const std::string& path)
{
    const TAcidReading reading = ReadAcidProperties(path);
    TWaveDetails details;
    details.Read = true;
    if (reading.Format) {
        details.HasFormat = true;
        details.FormatTag = reading.Format->FormatTag;
        details.Channels = reading.Format->Channels;
        details.BitsPerSample = reading.Format->BitsPerSample;
        details.SampleRate = reading.Format->SampleRate;
        details.Frames = reading.Format->Frames;
    }
    if (reading.Status == TAcidReadStatus::Found && reading.Data) {
        details.HasAcid = true;
        details.Acid = *reading.Data;
    }
    if (reading.Plan.Action == TPlannedAction::Leave)
        details.Status = reading.Plan.Text;
    return details;
}

std::uint64_t LengthMs(const TWaveDetails& details)
{
    if (!details.HasFormat || details.SampleRate == 0)
        return 0;
    // Frames times 1000 fits 64 bits for any length a 32-bit data size allows.
    return (details.Frames * 1000 + details.SampleRate / 2) / details.SampleRate;
}

QString LengthText(const TWaveDetails& details)
{
    if (!details.HasFormat)
        return {};
    const std::uint64_t ms = LengthMs(details);
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

namespace {

// Up to three decimals, none that are trailing zeros: 44.1, 48, 22.05, 11.025.
QString Trimmed(double value)
{
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

QString FormatText(const TWaveDetails& details)
{
    if (!details.HasFormat)
        return {};
    constexpr std::uint16_t FormatFloat = 3;
    QString channels;
    switch (details.Channels) {
    case 1: channels = QStringLiteral("mono"); break;
    case 2: channels = QStringLiteral("stereo"); break;
    default: channels = QStringLiteral("%1 channels").arg(details.Channels); break;
    }
    QString bits = QStringLiteral("%1-bit").arg(details.BitsPerSample);
    if (details.FormatTag == FormatFloat)
        bits += QStringLiteral(" float");
    return QStringLiteral("%1 kHz %2 %3").arg(Trimmed(details.SampleRate / 1000.0), bits, channels);
}

QString ModeText(const TWaveDetails& details)
{
    if (!details.HasAcid)
        return {};
    const char* mode = AcidModeName(details.Acid);
    if (std::strcmp(mode, "one-shot") == 0)
        return QStringLiteral("One Shot");
    if (std::strcmp(mode, "loop") == 0)
        return QStringLiteral("Loop");
    return QStringLiteral("Disk-Based");
}

QString BeatsText(const TWaveDetails& details)
{
    if (!details.HasAcid || AcidBeats32(details.Acid) == 0)
        return {};
    return QString::number(AcidBeats32(details.Acid));
}

QString RootNoteText(const TWaveDetails& details)
{
    if (!details.HasAcid)
        return {};
    return QString::fromStdString(RootNoteName(details.Acid.RootNote));
}

QString TempoText(const TWaveDetails& details)
{
    if (!details.HasAcid || !(details.Acid.Tempo > 0.0f) || !std::isfinite(details.Acid.Tempo))
        return {};
    return Trimmed(details.Acid.Tempo);
}
