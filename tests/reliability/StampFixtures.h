// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small WAV files in each state the writer treats differently, with the bytes
// a successful stamp must leave, worked out here without the writer.

#include "acid/AcidChunkData.h"
#include "support/WavBytes.h"

#include <ostream>
#include <string>
#include <vector>

struct TStampFixture {
    std::string Name;
    TBytes Before;
    TBytes Stamped; // after writing StampBody()
    bool Appends;   // the stamp adds a chunk (or adopts a stranded one) rather than updating one
    // Whatever happens, Before up to here stays as it was, bytes 4 to 7
    // (the RIFF size) aside: the audio lies in there.
    std::size_t KeptUpTo;
};

// A loop body with every field that a body can carry set, so a misplaced or
// partial write shows.
TAcidChunkData StampBody();
TBytes StampBodyBytes();

// Append, update, pad-missing, adoptable and their neighbours.
std::vector<TStampFixture> StampFixtures();

// Keeps test names readable instead of dumping the object's bytes.
void PrintTo(const TStampFixture& fixture, std::ostream* os);
