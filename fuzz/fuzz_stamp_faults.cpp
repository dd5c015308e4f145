// The first three bytes of an input choose a failing system call, the rest is
// the file. The file is stamped cleanly once for comparison, then again with
// the failure; the outcome must say truthfully which of the two it became.

#include "acid/AcidChunkApi.h"
#include "fuzz/StampOracle.h"
#include "support/FaultIo.h"

#include <cerrno>
#include <cstdint>

namespace {

std::vector<TFault> FaultsFor(const std::uint8_t* pick)
{
    const auto call = static_cast<TIoCall>(pick[0] % 8);
    const int nth = 1 + pick[1] % 8;
    switch (pick[2] % 6) {
    case 0: return {{call, nth, ENOSPC}};
    case 1: return {{call, nth, EIO}};
    case 2: return {{call, nth, EINTR}};
    case 3: return {{call, nth, 0}};
    case 4: return {{call, nth, 0}, {call, nth + 1, EIO}};
    default: return {{call, nth, ENOSPC, false, true}};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return -1;
    static const std::string path = ScratchPath("faults");
    const TFuzzBytes before(data + 3, data + size);

    WriteWholeFile(path, before.data(), before.size());
    TAcidRiffChunk clean;
    clean.AcidData = FuzzBody();
    const TWriteOutcome cleanOut = clean.WriteToFile(path);
    const TFuzzBytes cleanAfter = ReadWholeFile(path);
    Require(CheckStamp(before, cleanAfter, cleanOut));

    WriteWholeFile(path, before.data(), before.size());
    TFaultIo io;
    for (const TFault& f : FaultsFor(data))
        io.Inject(f);
    TAcidRiffChunk chunk(io);
    chunk.AcidData = FuzzBody();
    const TWriteOutcome out = chunk.WriteToFile(path);
    Require(CheckFaultedStamp(before, cleanAfter, ReadWholeFile(path), out));
    if (out.Changed() && out.Status != cleanOut.Status)
        Require("a faulted stamp did something else than the clean one: " + out.Text + " / " + cleanOut.Text);
    return 0;
}
