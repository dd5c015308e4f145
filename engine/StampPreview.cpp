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

std::string GroupedNumber(std::size_t n)
{
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string StampQuestion(const TStampPreview& preview)
{
    std::string text =
        "Stamp " + GroupedNumber(preview.WouldChange) + (preview.WouldChange == 1 ? " file?" : " files?");
    if (preview.WouldReplace == 1 && preview.WouldChange == 1)
        text += " It already carries ACID properties, which will be replaced.";
    else if (preview.WouldReplace == 1)
        text += " 1 of them already carries ACID properties, which will be replaced.";
    else if (preview.WouldReplace > 1)
        text += " " + GroupedNumber(preview.WouldReplace) +
                " of them already carry ACID properties, which will be replaced.";
    return text;
}
