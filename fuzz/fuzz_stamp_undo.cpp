// SPDX-License-Identifier: GPL-3.0-or-later
// The first three bytes of an input choose a failing system call and whether
// the stamp or the undo of its change meets it; the rest is the file. The
// file is stamped, the change the writer announced is undone, and undone
// again on a working disk. Whatever an undo says must be true of the file:
// "restored" only when it holds the input's bytes exactly, "changed" or
// "missing" only when it left the file as it found it.

#include "acid/AcidChunkApi.h"
#include "acid/ChangeObserver.h"
#include "engine/Undo.h"
#include "fuzz/StampOracle.h"
#include "support/FaultIo.h"

#include <cerrno>
#include <cstdint>
#include <optional>

namespace {

class TCapture final : public TChangeObserver {
public:
    std::optional<TFileChange> Change;
    bool BeforeChange(const TFileChange& change) override
    {
        Change = change;
        return true;
    }
};

std::string StatusName(TUndoStatus status)
{
    switch (status) {
    case TUndoStatus::Restored: return "restored";
    case TUndoStatus::WouldRestore: return "would restore";
    case TUndoStatus::AlreadyRestored: return "already restored";
    case TUndoStatus::Changed: return "changed";
    case TUndoStatus::Missing: return "missing";
    case TUndoStatus::Failed: return "failed";
    }
    return "?";
}

// What is wrong with an undo that found `found` and left `after`.
std::string CheckUndo(const char* which, const TUndoOutcome& outcome, const TFuzzBytes& input, const TFuzzBytes& found,
                      const TFuzzBytes& after)
{
    const std::string said = std::string(which) + " said " + StatusName(outcome.Status) + " (" + outcome.Text + ")";
    if (outcome.Ok() && after != input)
        return said + " but the file is not the input";
    if ((outcome.Status == TUndoStatus::Changed || outcome.Status == TUndoStatus::Missing) && after != found)
        return said + " but wrote to the file";
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return -1;
    static const std::string path = ScratchPath("undo");
    WriteWholeFile(path, data + 3, size - 3);
    const TFuzzBytes input(data + 3, data + size);
    const std::vector<TFault> faults = FaultsFromBytes(data);
    const bool faultInStamp = (data[2] / 6) % 2 == 0;

    TFaultIo stampIo;
    if (faultInStamp)
        for (const TFault& f : faults)
            stampIo.Inject(f);
    TCapture capture;
    TAcidRiffChunk chunk(stampIo);
    chunk.AcidData = FuzzBody();
    chunk.Observer = &capture;
    const TWriteOutcome stamp = chunk.WriteToFile(path);
    const TFuzzBytes stamped = ReadWholeFile(path);
    if (!capture.Change) {
        // Nothing announced, so nothing may have been written.
        Require(stamped == input ? "" : "the stamp wrote without announcing its change");
        return 0;
    }

    TFaultIo undoIo;
    if (!faultInStamp)
        for (const TFault& f : faults)
            undoIo.Inject(f);
    const TUndoOutcome first = UndoChange(*capture.Change, undoIo);
    const TFuzzBytes afterFirst = ReadWholeFile(path);
    Require(CheckUndo("the undo", first, input, stamped, afterFirst));
    // A stamp that reported what it left (stamped, or put back) leaves a file
    // an undo on a working disk knows.
    if (faultInStamp && stamp.Status != TWriteStatus::Failed && !first.Ok())
        Require("the stamp said \"" + stamp.Text + "\" and the undo then said " + StatusName(first.Status) + " (" +
                first.Text + ")");

    TFaultIo cleanIo;
    const TUndoOutcome second = UndoChange(*capture.Change, cleanIo);
    Require(CheckUndo("a second undo", second, input, afterFirst, ReadWholeFile(path)));
    // An undo stopped by an error before a write leaves the file in a state
    // the next one finishes. (One cut off inside a write may leave a body
    // that is part old, part new; the next undo then rightly leaves it, and
    // the first has said the file may be damaged.)
    const bool wholeWrites = faults.size() == 1 && faults[0].Errno != 0 && faults[0].Errno != EINTR && faults[0].Once;
    if (!faultInStamp && wholeWrites && first.Status == TUndoStatus::Failed && stamp.Status != TWriteStatus::Failed &&
        !second.Ok())
        Require("an undo stopped by an error (" + first.Text + ") left what the next undo calls " +
                StatusName(second.Status) + " (" + second.Text + ")");
    return 0;
}
