// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SoundSource.h"

// This build has no sound analysis: every question to the sound is answered
// with the reason.

namespace {

TSoundValues Unavailable(bool, bool)
{
    TSoundValues values;
    values.TempoProblem = NoSoundSourceText;
    return values;
}

} // namespace

bool SoundAnalysisBuilt()
{
    return false;
}

TSoundSource SoundSourceFor(TRiffFile&)
{
    return Unavailable;
}

TSoundSource SoundSourceAt(const std::string&, TFileIo&)
{
    return Unavailable;
}
