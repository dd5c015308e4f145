// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound of a file as a source of values: its tempo (as a whole beat
// count) and its root note, worked out on the thread that stamps or reads
// the file. Builds without the sound analysis have a source that says so.

#include "acid/FileIo.h"
#include "acid/FileValues.h"
#include "acid/RiffFile.h"

#include <string>

// False where the program was built without the sound analysis.
bool SoundAnalysisBuilt();

// Reads the sound through a file the caller holds open (the writer's, which
// holds a lease that another open of the path would wait on).
TSoundSource SoundSourceFor(TRiffFile& file);

// Opens the file at path for reading when the source is called.
TSoundSource SoundSourceAt(const std::string& path, TFileIo& io = TFileIo::System());

inline constexpr std::string_view NoClearTempoText = "no clear tempo in the sound";
