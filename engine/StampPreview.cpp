// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/StampPreview.h"

bool CarriesAcidProperties(const TAcidReading& reading)
{
    return reading.Chunk.Id == IdAcid;
}

TWritePlan PlanWithChoice(const TAcidReading& reading, bool keepExisting)
{
    if (keepExisting && reading.Plan.Action != TPlannedAction::Leave && CarriesAcidProperties(reading))
        return LeavePlan(TSkipReason::HasAcid);
    return reading.Plan;
}

void TStampPreview::Add(const TAcidReading& reading, bool keepExisting)
{
    ++Files;
    if (PlanWithChoice(reading, keepExisting).Action == TPlannedAction::Leave)
        return;
    ++WouldChange;
    if (CarriesAcidProperties(reading))
        ++WouldReplace;
}

bool StampNeedsQuestion(const TStampPreview& preview)
{
    return preview.WouldReplace > 0 || preview.WouldChange > AskAboveFiles;
}

// Both texts are built by appending only. A string grown by inserting in
// front of or inside what it holds is moved within its own buffer, and at -O3
// GCC 12 cannot bound that move and warns of an overlap (-Wrestrict).
std::string GroupedNumber(std::size_t n)
{
    const std::string digits = std::to_string(n);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string StampQuestion(const TStampPreview& preview)
{
    std::string text = "Stamp ";
    text += GroupedNumber(preview.WouldChange);
    text += preview.WouldChange == 1 ? " file?" : " files?";
    if (preview.WouldReplace == 1 && preview.WouldChange == 1) {
        text += " It already carries ACID properties, which will be replaced.";
    } else if (preview.WouldReplace == 1) {
        text += " 1 of them already carries ACID properties, which will be replaced.";
    } else if (preview.WouldReplace > 1) {
        text += ' ';
        text += GroupedNumber(preview.WouldReplace);
        text += " of them already carry ACID properties, which will be replaced.";
    }
    return text;
}
