// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What happened to one file, as a value: a status, a reason code and a short
// text for people.

#include "acid/FileIo.h"

#include <string>

enum class TWriteStatus {
    Appended,   // a new "acid" chunk was added and the RIFF size raised
    Updated,    // the body of an existing "acid" chunk was overwritten in place
    NotChanged, // the file is byte for byte as it was; Reason says why
    Failed,     // a write failed and could not be undone, or what was written
                // cannot be vouched for; the file may be damaged
};

enum class TSkipReason {
    None,
    Missing,
    NoAccess,
    ReadOnly,
    NotRegular,
    OpenFailed,
    ReadFailed,
    NotRiffWave,
    Truncated,
    ExtraData,
    Damaged,
    NoFmt,
    NoData,
    AcidTooSmall,
    StrayBytes,
    TooLarge,
    WriteFailed,
    DamagedFmt,
    ChangedMeanwhile, // another program changed the file while we stamped it
    InUse,            // another program holds the file open and shuts us out
    CloseFailed,      // the system refused the close after our writes
    NoFileValue,      // a value to come from the file (its name, its length) is not there
    HasAcid,          // kept as it is: it already carries ACID properties
    NotRecorded,      // the change could not be recorded for undo
};

struct TWriteOutcome {
    TWriteStatus Status = TWriteStatus::NotChanged;
    TSkipReason Reason = TSkipReason::None;
    std::string Text;
    // Changed with "Don't Transpose": the root note was to come from the
    // file's name, which holds no key.
    bool NoKeyInName = false;
    // The same, the root note to come from the sound, which has no clear
    // pitch.
    bool NoClearPitch = false;
    // Appended by completing what looked like an append of ours cut short
    // (the chunk there but not counted, or counted but not there). A copy
    // cut off by exactly its last 32-byte chunk looks the same, so this is
    // said, never done in silence.
    bool CompletedInterrupted = false;

    bool Changed() const { return Status == TWriteStatus::Appended || Status == TWriteStatus::Updated; }
};

// The text of an outcome, and of the plan, that completes an interrupted
// append.
inline constexpr const char* CompletedAppendText = "appended (completed an interrupted stamp)";

// The short text of a reason, e.g. "read-only".
const char* SkipReasonText(TSkipReason reason);
// What a report line adds after the path: nothing for a changed file,
// " (completed an interrupted stamp)" for one whose interrupted append was
// completed, " (not changed: REASON)" for one left as it was, and
// " (failed: REASON)" when a failed write could not be undone and the file
// may be damaged.
std::string OutcomeMark(const TWriteOutcome& outcome);
