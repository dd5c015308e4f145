// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stamps an "acid" chunk body into WAV files, in place.

#include "acid/AcidChunkData.h"
#include "acid/ChangeObserver.h"
#include "acid/FileIo.h"
#include "acid/FileValues.h"
#include "acid/RiffFile.h"
#include "acid/WaveLayout.h"
#include "acid/WriteOutcome.h"

#include <functional>
#include <string>

// One object serves a whole batch: the body is built once in AcidData and
// written unchanged into every file, unless BodyForFile gives each file its
// own. Everything else is the working state of one WriteToFile call.
class TAcidRiffChunk {
public:
    TAcidRiffChunk() = default;
    explicit TAcidRiffChunk(TFileIo& io) : Io(&io) {}

    TAcidChunkData AcidData{};

    // An append puts its chunk on the medium (fdatasync) before it raises the
    // RIFF size. Then a power loss at any moment after the chunk was written
    // leaves a file the next stamp completes. Off by default: on a disk it
    // costs a flush per file, hundreds of times the stamp itself.
    bool SyncBeforeSize = false;

    // Gives each file a body of its own (values from its name and length)
    // instead of AcidData. Called once the walk has found a file we may
    // change, before anything is written; the walked layout carries the
    // format and length, so it costs no read of its own. A hook that reads
    // the sound reads it through `file`, the open file the writer holds:
    // opening the path again would wait on the writer's own lease. Returns
    // the body, or why the file is left as it is.
    std::function<TFileValues(const std::string& path, const TWaveLayout& layout, TRiffFile& file)> BodyForFile;

    // Leaves a file that already carries an "acid" chunk anywhere in its
    // form: a chunk appended after the audio would hide one before it from
    // loop software, which reads the last.
    bool KeepExisting = false;

    // Told of each change right before its first write, with what it
    // replaces; a refusal leaves the file as it is.
    TChangeObserver* Observer = nullptr;

    void Clear();

    // Overwrites the body of the last "acid" chunk after the data chunk, or
    // appends a new 32-byte chunk and raises the RIFF size. Any file we cannot
    // change safely is left byte for byte as it was, and the outcome says why.
    TWriteOutcome WriteToFile(const std::string& FileName);

    // Appends the chunk to the file opened by WriteToFile and corrects the
    // RIFF size. Undoes its own writes when one of them fails.
    TWriteOutcome AppendChunk(TRiffFile& File);

private:
    TWriteOutcome ChooseBody(TRiffFile& File);
    TWriteOutcome StillAsWalked(TRiffFile& File);
    TWriteOutcome TellObserver(TRiffFile& File);
    void LengthAfterWrites(TRiffFile& File, TWriteOutcome& outcome);
    void CheckAfterWrites(TRiffFile& File, TWriteOutcome& outcome);
    bool Undo(TRiffFile& File);
    TWriteOutcome UpdateInPlace(TRiffFile& File);
    TWriteOutcome AdoptStranded(TRiffFile& File);
    TWriteOutcome WriteBody(TRiffFile& File, const TAcidChunkFound& chunk);
    bool WriteRiffSize(TRiffFile& File, std::uint32_t size);
    TWriteOutcome WriteFailure(TRiffFile& File, bool restored);

    TFileIo* Io = &TFileIo::System();
    bool Leased = false; // the file is held against other programs' opens
    std::uint32_t NewRiffSize = 0;
    std::string FileName;
    TChunkInfo FormInfo;
    TChunkInfo ChunkInfo;
    TWaveLayout Layout;
    TWritePlan Plan;
    TAcidChunkData FileBody{};   // what this file gets: AcidData or its own
    bool BodyHasNoKey = false;   // its own body's root note was to come from its name, which has none
    bool BodyHasNoPitch = false; // or from its sound, which has no clear pitch
};

// Opens a file for the writer (forWriting) or the reader and tells why it
// cannot be used. Returns an outcome with Reason None when the file is open.
TWriteOutcome OpenWaveFile(TRiffFile& file, const std::string& path, TFileIo& io, bool forWriting,
                           TIoError* lease = nullptr);
