// SPDX-License-Identifier: GPL-3.0-or-later
// The first three bytes of an input choose a failing system call, which of
// two stamps meets it, and whether both flush between chunk and size; the
// rest is the file. Both stamps run one after the other on the same file, and
// each must leave exactly what the oracle allows for what it met.

#include "acid/AcidChunkApi.h"
#include "fuzz/StampOracle.h"
#include "support/FaultIo.h"

#include <cstdint>

namespace {

// One stamp of the file at path, with the faults (none for a clean stamp).
void StampAndCheck(const std::string& path, const std::vector<TFault>& faults, bool sync)
{
    static const TAcidBodyBytes body = EncodeAcidChunkData(FuzzBody());
    const TFuzzBytes before = ReadWholeFile(path);
    TFaultIo io;
    for (const TFault& f : faults)
        io.Inject(f);
    TAcidRiffChunk chunk(io);
    chunk.AcidData = FuzzBody();
    chunk.SyncBeforeSize = sync;
    const TWriteOutcome out = chunk.WriteToFile(path);
    const TFuzzBytes after = ReadWholeFile(path);
    Require(faults.empty() ? CheckStamp(before, after, out, body)
                           : CheckFaultedStamp(before, after, out, body, faults));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return -1;
    static const std::string path = ScratchPath("faults");
    WriteWholeFile(path, data + 3, size - 3);
    const std::vector<TFault> faults = FaultsFromBytes(data);
    // Either the first stamp meets the fault and the second must cope with
    // what it left, or the second meets it on a file the first has stamped.
    const bool faultFirst = (data[2] / 6) % 2 == 0;
    // With or without a flush between the chunk and the size.
    const bool sync = (data[2] / 12) % 2 == 1;
    StampAndCheck(path, faultFirst ? faults : std::vector<TFault>{}, sync);
    StampAndCheck(path, faultFirst ? std::vector<TFault>{} : faults, sync);
    return 0;
}
