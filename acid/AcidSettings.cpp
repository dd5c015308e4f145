// SPDX-License-Identifier: GPL-3.0-or-later
#include "acid/AcidSettings.h"

#include <algorithm>

// Turns the user's settings into the fields of the chunk body, with numbers clamped into range
// before they are narrowed.
std::uint16_t RootNoteNumber(int rootNoteIndex)
{
    if (rootNoteIndex < 0 || rootNoteIndex >= static_cast<int>(RootNoteItems.size()))
        return 0;
    // "Don't Transpose" and "C" both mean middle C.
    return static_cast<std::uint16_t>(rootNoteIndex == 0 ? 60 : 59 + rootNoteIndex);
}

// Sets the chosen mode's fields and leaves the others as they came in, so stale values survive
// unless the caller passes a cleared struct.
void BuildAcidChunkData(const TAcidSettings& settings, TAcidChunkData& data)
{
    switch (settings.AcidMode) {
    case AcidModeOneShot: data.FlagsLow = AcidFlagsOneShot; break;
    case AcidModeLoop:
        data.FlagsLow = AcidFlagsLoop;
        data.BeatsLow = static_cast<std::uint16_t>(std::clamp(settings.Beats, BeatsMin, BeatsMax));
        data.RootNote = RootNoteNumber(settings.RootNoteIndex);
        break;
    case AcidModeDiskBased:
        data.FlagsLow = AcidFlagsDiskBased;
        if (settings.UseTempo) {
            data.FlagsLow = AcidFlagsDiskBasedTempo;
            data.Tempo = static_cast<float>(std::clamp(settings.Tempo, TempoMin, TempoMax));
        }
        break;
    default: break;
    }
}
