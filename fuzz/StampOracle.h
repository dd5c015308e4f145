// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a stamp must do to a file, worked out from the bytes alone with a walk
// of its own: the writer's walk and plan are never asked. Only the encoding of
// the 24-byte body is shared.

#include "acid/AcidChunkData.h"
#include "acid/WriteOutcome.h"
#include "support/FaultIo.h"

#include <cstdint>
#include <string>
#include <vector>

using TFuzzBytes = std::vector<std::uint8_t>;

// The body every fuzz stamp writes: no two of its bytes alike, so a shifted
// or partial write shows.
TAcidChunkData FuzzBody();

enum class TExpectedKind { Unchanged, Updated, Appended };

// The one result a stamp of Body into Before may have.
struct TExpectedStamp {
    TExpectedKind Kind = TExpectedKind::Unchanged;
    // The whole file afterwards; Before itself when unchanged.
    TFuzzBytes Bytes;
    // When unchanged: every reason that is true of the file ("truncated",
    // "no data chunk", ...). The writer may name any one of them, since the
    // order in which it looks is its own affair.
    std::vector<std::string> Reasons;
};

TExpectedStamp ExpectStamp(const TFuzzBytes& before, const TAcidBodyBytes& body);

// Empty when a stamp on a working disk did exactly what ExpectStamp says:
// the same status, these bytes and no others, and a reason that is true.
// Otherwise what is wrong.
std::string CheckStamp(const TFuzzBytes& before, const TFuzzBytes& after, const TWriteOutcome& outcome,
                       const TAcidBodyBytes& body);

// The same for a stamp that met the injected faults. A fault the writer is
// expected to ride out (an interrupted call, a short transfer) must leave the
// clean result. Otherwise a file reported unchanged holds its bytes exactly; a
// file reported stamped holds the exact stamp; a file reported failed holds
// one of the two. Only when the disk keeps refusing writes, so that nothing
// can be put back, may a failed file mix old and new bytes, each in its place,
// at the old or the new length.
std::string CheckFaultedStamp(const TFuzzBytes& before, const TFuzzBytes& after, const TWriteOutcome& outcome,
                              const TAcidBodyBytes& body, const std::vector<TFault>& faults);

// A failing system call chosen by three input bytes: which call, its count,
// and how it fails (an error, an interrupted call, a short transfer, a short
// transfer then an error, or a disk that fills up).
std::vector<TFault> FaultsFromBytes(const std::uint8_t* pick);

TFuzzBytes ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size);
// A file on /dev/shm (or TMPDIR when there is none) for this process.
std::string ScratchPath(const char* tag);
// Stops the fuzzer with the message when it is not empty.
void Require(const std::string& problem);
