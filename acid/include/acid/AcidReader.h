// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads the ACID properties a WAV file already carries, and tells what the
// writer would do with the file, without changing a byte. It walks the file
// with the writer's own walk (WalkWave), judges it with the writer's own plan
// (PlanWrite), and asks the system whether this process may write the file
// (the permission and the mount the writer's open meets), without opening it
// so. Only another program changing the file in between can make the two
// disagree.

#include "acid/AcidChunkData.h"
#include "acid/FileIo.h"
#include "acid/RiffFile.h"
#include "acid/WaveLayout.h"
#include "acid/WriteOutcome.h"

#include <cstdint>
#include <optional>
#include <string>

enum class TAcidReadStatus {
    Found,    // the last "acid" chunk of the form, with its 24-byte body
    None,     // a WAVE file without an "acid" chunk
    TooSmall, // the last "acid" chunk holds fewer than 24 bytes: no body to read
    Unusable, // no WAV file the writer would touch (or none at all); Reason says why
};

struct TAcidReading {
    TAcidReadStatus Status = TAcidReadStatus::Unusable;

    // Found: the body loop software reads. Chunk is that "acid" chunk (also
    // set for TooSmall); BeforeData is true when it precedes the audio, where
    // the writer does not look, so a stamp would add a second chunk after it.
    std::optional<TAcidChunkData> Data;
    TChunkInfo Chunk;
    bool BeforeData = false;

    // Unusable: why.
    TSkipReason Reason = TSkipReason::None;
    std::string ReasonText;

    // What WriteToFile would do now: Append, Update or Leave with the reason,
    // as the writer words it ("appended", "updated in place", "read-only"...).
    TWritePlan Plan;

    std::uint64_t Length = 0; // of the file, when it could be opened

    // The audio's format and length, when the chunks could be walked to the
    // form's end and hold a sound "fmt " chunk with a "data" chunk after it.
    std::optional<TWaveFormat> Format;
};

// Opens the file read-only; the file is never written.
TAcidReading ReadAcidProperties(const std::string& path, TFileIo& io = TFileIo::System());

// The readable mode of a body: "one-shot", "loop", "disk-based" or
// "disk-based with tempo". Flag words written by other software are named by
// their one-shot and disk-based bits.
const char* AcidModeName(const TAcidChunkData& data);

// "C" to "B" for a MIDI note number, with the octave added outside the
// root-note box's range 60 to 71 (e.g. "A3" for 57); empty for 0, which
// means no root note.
std::string RootNoteName(std::uint16_t noteNumber);

// The audio's length as "m:ss.mmm" (minutes grow past 59: "75:00.000"),
// rounded to the millisecond.
std::string LengthText(const TWaveFormat& format);

// The audio's format as people say it: "44.1 kHz 24-bit stereo",
// "22.05 kHz 8-bit mono", "48 kHz 32-bit float 6 channels".
std::string FormatText(const TWaveFormat& format);

inline std::uint32_t AcidFlags32(const TAcidChunkData& d)
{
    return static_cast<std::uint32_t>(d.FlagsLow) | (static_cast<std::uint32_t>(d.FlagsHigh) << 16);
}

inline std::uint32_t AcidBeats32(const TAcidChunkData& d)
{
    return static_cast<std::uint32_t>(d.BeatsLow) | (static_cast<std::uint32_t>(d.BeatsHigh) << 16);
}
