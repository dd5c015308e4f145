// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaveDetails.h"

namespace {

// The six text functions below differ only in the column they pass, so wording is changed in
// WaveCellText, not here.
QString Cell(const TWaveDetails& details, TWaveColumn column)
{
    return QString::fromStdString(WaveCellText(details, column, false));
}

} // namespace

QString LengthText(const TWaveDetails& details)
{
    return Cell(details, TWaveColumn::Length);
}

QString FormatText(const TWaveDetails& details)
{
    return Cell(details, TWaveColumn::Format);
}

QString ModeText(const TWaveDetails& details)
{
    return Cell(details, TWaveColumn::Mode);
}

QString BeatsText(const TWaveDetails& details)
{
    return Cell(details, TWaveColumn::Beats);
}

QString RootNoteText(const TWaveDetails& details)
{
    return Cell(details, TWaveColumn::RootNote);
}

QString TempoText(const TWaveDetails& details)
{
    return Cell(details, TWaveColumn::Tempo);
}

std::uint64_t LengthMs(const TWaveDetails& details)
{
    // Uses the same column as LengthText, so sorting follows the length shown. The cast cuts off a
    // fraction instead of rounding, so lengths less than a millisecond apart can compare equal.
    return static_cast<std::uint64_t>(WaveSortNumber(details, TWaveColumn::Length));
}
