// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One walk over the chunks of a RIFF WAVE file, shared by the writer and the
// reader. It reads only the form header and chunk headers (plus the first 16
// bytes of the format chunk and the first 24 data bytes of chunks after the
// audio), and judges whether the file is one we may change.

#include "acid/AcidChunkData.h"
#include "acid/RiffFile.h"
#include "acid/WriteOutcome.h"

#include <cstdint>
#include <optional>

// The audio's format as the "fmt " chunk gives it, and its length from the
// "data" chunk. Only the fields every WAVE format carries in its first 16 bytes.
struct TWaveFormat {
    std::uint16_t FormatTag = 0; // 1 integer PCM, 3 IEEE float, 0xFFFE extensible...
    std::uint16_t Channels = 0;
    std::uint32_t SampleRate = 0; // frames per second, never 0
    std::uint16_t BlockAlign = 0; // bytes per frame, never 0
    std::uint16_t BitsPerSample = 0;
    std::uint64_t Frames = 0; // whole frames in the data chunk: its size / BlockAlign
    double Seconds() const { return static_cast<double>(Frames) / SampleRate; }
};

struct TAcidChunkFound {
    TChunkInfo Chunk;
    std::optional<TAcidBodyBytes> Body; // when the chunk holds at least 24 bytes and they were read
};

struct TWaveLayout {
    // Problem is None when the walk found a well-formed WAVE form.
    TSkipReason Problem = TSkipReason::None;
    std::string ProblemText;

    std::uint64_t Length = 0; // of the file
    TChunkInfo Form;          // FormType "WAVE"; Form.DataEnd() is where the form ends
    std::optional<TChunkInfo> Fmt;
    std::optional<TChunkInfo> Data;
    // With Fmt and Data found and the format chunk sound.
    std::optional<TWaveFormat> Format;
    // The last "acid" chunk after the data chunk: the one the writer updates.
    // Loop software reads the last one, so a body written anywhere else would
    // be reported as done and never seen.
    std::optional<TAcidChunkFound> AcidAfterData;
    // The last "acid" chunk anywhere in the form: the one loop software reads.
    std::optional<TAcidChunkFound> LastAcid;
    // Where the chunk walk ended: the form's end, or one past it when the last
    // chunk's pad byte lies outside the form.
    std::uint64_t WalkEnd = 0;
    // A complete 32-byte "acid" chunk right after the form that the form's
    // size does not count yet: what a stamp leaves when it is stopped between
    // appending the chunk and raising the size.
    std::optional<TAcidChunkFound> Stranded;
    // The form's size already counts a chunk the file does not hold: what a
    // stamp leaves when the size reached the disk and the chunk did not. The
    // form then ends exactly 32 bytes past the file's end (33 when the last
    // chunk's pad byte was owed), and the chunks walk cleanly to the file's end.
    bool SizeWithoutChunk = false;
};

// What the writer will do with a walked file.
enum class TPlannedAction { Append, Update, Adopt, Leave };

struct TWritePlan {
    TPlannedAction Action = TPlannedAction::Leave;
    TSkipReason Reason = TSkipReason::None; // for Leave
    std::string Text;                       // "appended", "updated in place" or the reason
    bool PadBefore = false;                 // append: the last chunk's pad byte is missing
    std::uint64_t NewLength = 0;            // append, adopt: the file's length afterwards
};

TWritePlan PlanWrite(const TWaveLayout& layout);
// The same into plan, whose text buffer is reused.
void PlanWrite(const TWaveLayout& layout, TWritePlan& plan);
// A plan to leave the file as it is; the text defaults to the reason's.
TWritePlan LeavePlan(TSkipReason reason, std::string text = {});

// The file must be open. With readLastAcidBody, the body of an "acid" chunk
// before the data chunk is read too (the reader wants it; the writer does not).
TWaveLayout WalkWave(TRiffFile& file, bool readLastAcidBody);
