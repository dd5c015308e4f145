// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the writer is about to change in a file, told to whoever watches a
// run right before the first write, with the bytes the change replaces.

#include "acid/AcidChunkData.h"

#include <cstdint>
#include <string>

enum class TChangeKind : std::uint8_t {
    Update = 1, // the body of an "acid" chunk after the audio overwritten
    Append = 2, // a chunk added at the end, the RIFF size raised
    Adopt = 3,  // a chunk left past the form by a stopped stamp, overwritten and counted
};

// One change to one file, as the writer plans it right before its first write:
// enough to tell the file again and to put back every byte it replaces.
struct TFileChange {
    TChangeKind Kind = TChangeKind::Update;
    std::string Path; // exact bytes, as the search gave them
    std::uint64_t Device = 0;
    std::uint64_t FileId = 0;
    std::uint64_t OldLength = 0;
    std::uint64_t NewLength = 0;
    std::uint32_t OldRiffSize = 0;
    std::uint32_t NewRiffSize = 0;
    // Where the 24 body bytes go. For an append the chunk header lies just
    // before it, and a zero pad byte before that when BodyOffset - 8 is one
    // past OldLength.
    std::uint64_t BodyOffset = 0;
    TAcidBodyBytes OldBody{}; // update, adopt: the bytes the body replaces
    TAcidBodyBytes NewBody{};
};

class TChangeObserver {
public:
    virtual ~TChangeObserver() = default;
    // Called once per file, right before its first write. False leaves the
    // file as it is: the change could not be recorded.
    virtual bool BeforeChange(const TFileChange& change) = 0;
};
