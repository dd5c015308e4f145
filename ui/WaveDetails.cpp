// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaveDetails.h"

#include "acid/AcidReader.h"
#include "engine/StampPreview.h"

#include <cmath>
#include <cstring>

TWaveDetails ReadWaveDetails(const std::string& path)
{
    const TAcidReading reading = ReadAcidProperties(path);
    TWaveDetails details;
    details.Read = true;
    details.Format = reading.Format;
    if (reading.Status == TAcidReadStatus::Found && reading.Data) {
        details.HasAcid = true;
        details.Acid = *reading.Data;
    }
    if (reading.Plan.Action == TPlannedAction::Leave)
        details.Status = reading.Plan.Text;
    const TWritePlan kept = PlanWithChoice(reading, true);
    if (kept.Action == TPlannedAction::Leave)
        details.StatusIfKept = kept.Text;
    return details;
}

std::uint64_t LengthMs(const TWaveDetails& details)
{
    if (!details.Format || details.Format->SampleRate == 0)
        return 0;
    const TWaveFormat& format = *details.Format;
    // Frames times 1000 fits 64 bits for any length a 32-bit data size allows.
    return (format.Frames * 1000 + format.SampleRate / 2) / format.SampleRate;
}

QString LengthText(const TWaveDetails& details)
{
    return details.Format ? QString::fromStdString(::LengthText(*details.Format)) : QString();
}

QString FormatText(const TWaveDetails& details)
{
    return details.Format ? QString::fromStdString(::FormatText(*details.Format)) : QString();
}

namespace {

// Up to three decimals, none that are trailing zeros: 120, 128.5, 99.125.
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
