// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/WaveRow.h"

#include "acid/AcidReader.h"
#include "engine/StampPreview.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Reads the ACID properties of a wave file into a row, then turns rows into cell texts, sort
// numbers and a preview of what a run would write. Only ReadWaveRow is given file access; the
// others work from the row it filled. The row carries a status for each choice about keeping
// existing properties, so changing that choice needs no new reading.
TWaveRow ReadWaveRow(const std::string& path, TFileIo& io)
{
    const TAcidReading reading = ReadAcidProperties(path, io);
    TWaveRow row;
    // Set whatever the reading found, so it means that the file was tried, not that it has
    // properties.
    row.Read = true;
    row.Format = reading.Format;
    if (reading.Status == TAcidReadStatus::Found && reading.Data) {
        row.HasAcid = true;
        row.Acid = *reading.Data;
    }
    if (reading.Plan.Action == TPlannedAction::Leave)
        row.Status = reading.Plan.Text;
    // Plans the same reading again, this time as if existing properties were to be kept.
    const TWritePlan kept = PlanWithChoice(reading, true);
    if (kept.Action == TPlannedAction::Leave)
        row.StatusIfKept = kept.Text;
    return row;
}

std::string_view WaveColumnTitle(TWaveColumn column)
{
    // In the order of TWaveColumn, whose values serve as the index.
    static constexpr std::string_view Titles[] = {"Name",  "Folder",    "Length", "Format",     "Mode",
                                                  "Beats", "Root note", "Tempo",  "Will write", "Status"};
    const auto at = static_cast<std::size_t>(column);
    return at < std::size(Titles) ? Titles[at] : std::string_view();
}

// The same three columns have a case in WaveSortNumber; keep the two in step.
bool WaveColumnIsNumber(TWaveColumn column)
{
    return column == TWaveColumn::Length || column == TWaveColumn::Beats || column == TWaveColumn::Tempo;
}

// Reasons to leave the file come first, from the row and then from the values worked out for this
// path; only when there are none are the values themselves shown. A row not yet read gives an
// empty text.
std::string WillWriteText(const TWaveRow& row, const std::string& path, const TWavePlan& plan)
{
    if (!row.Read)
        return {};
    // Said as a run line says it after the path.
    const std::string& status = plan.KeepExisting ? row.StatusIfKept : row.Status;
    if (!status.empty())
        return "not changed: " + status;
    const TFileValues values = ResolveFileValues(plan.Settings, plan.Choices, path, WaveLengthOf(row.Format));
    if (!values.Writable())
        return "not changed: " + values.Reason;
    std::string text = FileValuesText(plan.Settings, plan.Choices, values);
    if (values.NoKeyInName)
        text += " " + std::string(NoKeyInNameText);
    return text;
}

namespace {

std::uint64_t LengthMs(const TWaveRow& row)
{
    if (!row.Format || row.Format->SampleRate == 0)
        return 0;
    // Adding half the rate rounds to the nearest millisecond: 70 frames at 44100 are 1.59 ms, and
    // (70000 + 22050) / 44100 gives 2.
    return (row.Format->Frames * 1000 + row.Format->SampleRate / 2) / row.Format->SampleRate;
}

bool HasTempo(const TWaveRow& row)
{
    // NaN fails the comparison with zero, and infinity fails isfinite.
    return row.HasAcid && row.Acid.Tempo > 0.0f && std::isfinite(row.Acid.Tempo);
}

// Up to three decimals, none that are trailing zeros: 120, 128.5, 99.125.
std::string Trimmed(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string out = text;
    // The format always prints a decimal point, so the trimming stops there at the latest:
    // "120.000" becomes "120." and then "120", never "12".
    while (!out.empty() && out.back() == '0')
        out.pop_back();
    if (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

} // namespace

std::string WaveCellText(const TWaveRow& row, TWaveColumn column, bool keepExisting)
{
    switch (column) {
    case TWaveColumn::Length: return row.Format ? LengthText(*row.Format) : std::string();
    case TWaveColumn::Format: return row.Format ? FormatText(*row.Format) : std::string();
    case TWaveColumn::Mode: {
        if (!row.HasAcid)
            return {};
        const char* mode = AcidModeName(row.Acid);
        if (std::strcmp(mode, "one-shot") == 0)
            return "One Shot";
        return std::strcmp(mode, "loop") == 0 ? "Loop" : "Disk-Based";
    }
    case TWaveColumn::Beats:
        // Zero beats are left blank like a missing value.
        return row.HasAcid && AcidBeats32(row.Acid) != 0 ? std::to_string(AcidBeats32(row.Acid)) : std::string();
    case TWaveColumn::RootNote: return row.HasAcid ? RootNoteName(row.Acid.RootNote) : std::string();
    case TWaveColumn::Tempo: return HasTempo(row) ? Trimmed(row.Acid.Tempo) : std::string();
    case TWaveColumn::Status: return keepExisting ? row.StatusIfKept : row.Status;
    // These are not answered here; the text for WillWrite needs the path and the plan as well, and
    // comes from WillWriteText.
    case TWaveColumn::Name:
    case TWaveColumn::Folder:
    case TWaveColumn::WillWrite:
    case TWaveColumn::Count: break;
    }
    return {};
}

// A missing value sorts as 0, and lengths that round to the same millisecond are equal.
double WaveSortNumber(const TWaveRow& row, TWaveColumn column)
{
    switch (column) {
    case TWaveColumn::Length: return static_cast<double>(LengthMs(row));
    case TWaveColumn::Beats: return row.HasAcid ? AcidBeats32(row.Acid) : 0.0;
    case TWaveColumn::Tempo: return HasTempo(row) ? row.Acid.Tempo : 0.0;
    default: return 0.0;
    }
}
