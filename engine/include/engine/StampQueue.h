// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files stamped in flight, each outcome reported in the order the files
// were added (see InFlight.h).

#include "acid/AcidChunkApi.h"
#include "engine/InFlight.h"

#include <string>

// Stamps with its own copy of a writer (its body, hooks and file interface).
struct TStampWorker {
    using TResult = TWriteOutcome;
    TStampWorker(const TAcidRiffChunk& prototype) : Writer(prototype) {}
    TWriteOutcome operator()(const std::string& path, bool regular);
    TAcidRiffChunk Writer;
};

using TStampQueue = TInFlightQueue<TStampWorker>;
