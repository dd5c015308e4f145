// SPDX-License-Identifier: GPL-3.0-or-later
// Each input is the whole of a file. The reader looks at it, the writer
// stamps it, and the bytes afterwards must be exactly what the oracle works
// out from the rules; a second stamp of the result must be too.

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
    static const TAcidBodyBytes body = EncodeAcidChunkData(FuzzBody());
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
    Require(CheckStamp(before, after, out, body));
    if (!PlanMatches(reading.Plan, out))
        Require("the reader foresaw \"" + reading.Plan.Text + "\", the writer did \"" + out.Text + "\"");

    // Whatever the first stamp left, the next one meets the same rules: a
    // stamped file is updated in place with the same bytes.
    const TWriteOutcome again = chunk.WriteToFile(path);
    Require(CheckStamp(after, ReadWholeFile(path), again, body));
    if (out.Changed()) {
        const TAcidReading stamped = ReadAcidProperties(path);
        if (stamped.Status == TAcidReadStatus::Unusable)
            Require("the reader cannot use a file the writer stamped: " + stamped.ReasonText);
    }
    return 0;
}
