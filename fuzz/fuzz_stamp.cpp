// Each input is the whole of a file. The reader looks at it, the writer
// stamps it, and the bytes afterwards must be one of the few things a stamp
// may leave.

#include "acid/AcidChunkApi.h"
#include "acid/AcidReader.h"
#include "fuzz/StampOracle.h"

#include <cstdint>
#include <cstring>

namespace {

bool PlanMatches(const TWritePlan& plan, const TWriteOutcome& out)
{
    switch (plan.Action) {
    case TPlannedAction::Leave: return out.Status == TWriteStatus::NotChanged && out.Reason == plan.Reason;
    case TPlannedAction::Update: return out.Status == TWriteStatus::Updated;
    case TPlannedAction::Append:
    case TPlannedAction::Adopt: return out.Status == TWriteStatus::Appended;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = ScratchPath("stamp");
    const TFuzzBytes before(data, data + size);
    WriteWholeFile(path, data, size);

    // The reader sees the same bytes first and must foresee what the writer does.
    const TAcidReading reading = ReadAcidProperties(path);
    if (reading.Status == TAcidReadStatus::Found && !reading.Data)
        Require("the reader found a body it does not hold");

    TAcidRiffChunk chunk;
    chunk.AcidData = FuzzBody();
    const TWriteOutcome out = chunk.WriteToFile(path);
    const TFuzzBytes after = ReadWholeFile(path);
    Require(CheckStamp(before, after, out));
    if (!PlanMatches(reading.Plan, out))
        Require("the reader foresaw \"" + reading.Plan.Text + "\", the writer did \"" + out.Text + "\"");

    if (out.Changed()) {
        // The stamped file is one the writer updates in place from now on, and
        // the same body again changes nothing.
        const TWriteOutcome again = chunk.WriteToFile(path);
        if (again.Status != TWriteStatus::Updated)
            Require("a stamped file was not updated by the next stamp: " + again.Text);
        if (ReadWholeFile(path) != after)
            Require("stamping the same body twice changed the file");
        const TAcidReading stamped = ReadAcidProperties(path);
        if (stamped.Status == TAcidReadStatus::Unusable)
            Require("the reader cannot use a file the writer stamped: " + stamped.ReasonText);
    }
    return 0;
}
