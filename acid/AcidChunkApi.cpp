// SPDX-License-Identifier: GPL-3.0-or-later
#include "acid/AcidChunkApi.h"

#include <cstring>

namespace {

TWriteOutcome NotChanged(TSkipReason reason, std::string text = {})
{
    if (text.empty())
        text = SkipReasonText(reason);
    return {TWriteStatus::NotChanged, reason, std::move(text)};
}

TWriteOutcome OpenFailure(const TIoError& error, const std::string& path, TFileIo& io)
{
    switch (error.Code) {
    case TIoErrc::NotFound: return NotChanged(TSkipReason::Missing);
    case TIoErrc::IsFolder: return NotChanged(TSkipReason::NotRegular);
    case TIoErrc::ReadOnlyMedia: return NotChanged(TSkipReason::ReadOnly);
    case TIoErrc::InUse: return NotChanged(TSkipReason::InUse);
    case TIoErrc::AccessDenied: {
        // Tell a file marked read-only from one we may not open at all.
        TFileStat st;
        if (!io.Stat(path.c_str(), st) && st.ReadOnly)
            return NotChanged(TSkipReason::ReadOnly);
        return NotChanged(TSkipReason::NoAccess);
    }
    default:
        return NotChanged(TSkipReason::OpenFailed,
                          std::string(SkipReasonText(TSkipReason::OpenFailed)) + ": " + IoErrorText(error));
    }
}

// The outcome of an append that completed one of ours cut short.
TWriteOutcome CompletedAppend()
{
    TWriteOutcome outcome{TWriteStatus::Appended, TSkipReason::None, CompletedAppendText};
    outcome.CompletedInterrupted = true;
    return outcome;
}

} // namespace

TWriteOutcome OpenWaveFile(TRiffFile& file, const std::string& path, TFileIo& io, bool forWriting, TIoError* lease)
{
    if (const TIoError error = file.Open(path, forWriting, lease))
        return OpenFailure(error, path, io);
    // Nothing is read before we know this is a regular file: a FIFO or device
    // named like a WAV file is never touched.
    if (!file.Stat().IsRegular) {
        file.Close();
        return NotChanged(TSkipReason::NotRegular);
    }
    // The read-only mark is the user's word that the file stays as it is, so
    // it binds this program even where the system would let it write.
    if (forWriting && file.Stat().ReadOnly) {
        file.Close();
        return NotChanged(TSkipReason::ReadOnly);
    }
    return {TWriteStatus::NotChanged, TSkipReason::None, {}};
}

void TAcidRiffChunk::Clear()
{
    AcidData.FlagsLow = 0;
    AcidData.FlagsHigh = 0;
    AcidData.RootNote = 0;
    AcidData.Reserved6 = 0;
    AcidData.Reserved8 = 0;
    AcidData.Reserved10 = 0;
    AcidData.BeatsLow = 0;
    AcidData.BeatsHigh = 0;
    AcidData.MeterDenominator = 0;
    AcidData.MeterNumerator = 0;
    AcidData.Tempo = 0.0f;
}

TWriteOutcome TAcidRiffChunk::WriteToFile(const std::string& FileName)
{
    this->FileName = FileName;
    TRiffFile file(*Io);
    // Held from before the stat until the close: no other program opens the
    // file meanwhile without our knowing, and its writes wait for our close.
    // Where the file system cannot hold one, the checks below stand alone.
    TIoError lease;
    TWriteOutcome outcome = OpenWaveFile(file, FileName, *Io, true, &lease);
    if (outcome.Reason != TSkipReason::None)
        return outcome;
    if (lease.Code == TIoErrc::InUse) {
        file.Close();
        return NotChanged(TSkipReason::InUse);
    }
    Leased = !lease;

    Layout = WalkWave(file, false);
    FormInfo = Layout.Form;
    PlanWrite(Layout, Plan);
    bool wrote = false;
    if (KeepExisting && Plan.Action != TPlannedAction::Leave && Layout.LastAcid)
        Plan = LeavePlan(TSkipReason::HasAcid);
    if (file.EndSeen() == TRiffFile::TEndSeen::Elsewhere) {
        // The walk read a file of another length than the open found: what
        // it judged is gone.
        outcome = NotChanged(TSkipReason::ChangedMeanwhile);
    } else if (Plan.Action == TPlannedAction::Leave) {
        outcome = NotChanged(Plan.Reason, Plan.Text);
    } else if (outcome = ChooseBody(file); outcome.Reason != TSkipReason::None) {
        // No value for this file: left as it is.
    } else if (outcome = StillAsWalked(file);
               outcome.Reason == TSkipReason::None && (outcome = TellObserver(file)).Reason == TSkipReason::None) {
        wrote = true;
        outcome = Plan.Action == TPlannedAction::Update  ? UpdateInPlace(file)
                  : Plan.Action == TPlannedAction::Adopt ? AdoptStranded(file)
                                                         : AppendChunk(file);
        if (outcome.Changed())
            CheckAfterWrites(file, outcome);
        else if (outcome.Status != TWriteStatus::Failed)
            LengthAfterWrites(file, outcome);
    }
    // A write the system deferred can fail only now, on a network file system
    // above all; what was written then cannot be vouched for.
    if (const TIoError error = file.Close(); error && wrote && outcome.Status != TWriteStatus::Failed)
        return {TWriteStatus::Failed, TSkipReason::CloseFailed,
                std::string(SkipReasonText(TSkipReason::CloseFailed)) + ": " + IoErrorText(error)};
    outcome.NoKeyInName = outcome.Changed() && BodyHasNoKey;
    outcome.NoClearPitch = outcome.Changed() && BodyHasNoPitch;
    return outcome;
}

TWriteOutcome TAcidRiffChunk::StillAsWalked(TRiffFile& File)
{
    // Under a lease taken before the stat, the file is still what the walk
    // read: no other program has had it open since. One that opens it now
    // waits for our close, and the look after the writes sees it.
    if (Leased)
        return {TWriteStatus::NotChanged, TSkipReason::None, {}};
    // Another program may have cut or extended the file while its headers
    // were read; writing on from the old length would then leave a hole in
    // the cut audio, or overwrite what the other program added. A look across
    // the last byte tells, as a read: the file must end right there. When
    // the walk's last block read already saw the end there, that read was
    // this look.
    if (File.EndSeen() == TRiffFile::TEndSeen::AsStat)
        return {TWriteStatus::NotChanged, TSkipReason::None, {}};
    std::uint8_t tail[2];
    std::size_t got = 0;
    if (File.ReadUpTo(tail, sizeof tail, Layout.Length - 1, got) != TRiffStatus::Ok)
        return NotChanged(TSkipReason::ReadFailed,
                          std::string(SkipReasonText(TSkipReason::ReadFailed)) + ": " + IoErrorText(File.LastError()));
    if (got != 1)
        return NotChanged(TSkipReason::ChangedMeanwhile);
    return {TWriteStatus::NotChanged, TSkipReason::None, {}};
}

TWriteOutcome TAcidRiffChunk::TellObserver(TRiffFile& File)
{
    if (!Observer)
        return {TWriteStatus::NotChanged, TSkipReason::None, {}};
    // Everything the change replaces is known from the walk: the old length,
    // the form's size and the body the header read brought along.
    TFileChange change;
    change.Path = FileName;
    change.Device = File.Stat().Device;
    change.FileId = File.Stat().FileId;
    change.OldLength = Layout.Length;
    change.OldRiffSize = FormInfo.Size;
    change.NewBody = EncodeAcidChunkData(FileBody);
    const TAcidChunkFound* replaced = nullptr;
    switch (Plan.Action) {
    case TPlannedAction::Update:
        change.Kind = TChangeKind::Update;
        replaced = &*Layout.AcidAfterData;
        break;
    case TPlannedAction::Adopt:
        change.Kind = TChangeKind::Adopt;
        replaced = &*Layout.Stranded;
        break;
    default: change.Kind = TChangeKind::Append; break;
    }
    if (replaced) {
        if (!replaced->Body)
            return NotChanged(TSkipReason::NotRecorded);
        change.NewLength = Layout.Length;
        change.BodyOffset = replaced->Chunk.DataOffset;
        change.OldBody = *replaced->Body;
    } else {
        change.NewLength = Plan.NewLength;
        change.BodyOffset = Plan.NewLength - AcidBodySize;
    }
    change.NewRiffSize = Plan.Action == TPlannedAction::Update
                             ? FormInfo.Size
                             : static_cast<std::uint32_t>(Plan.NewLength - RiffHeaderSize);
    if (!Observer->BeforeChange(change))
        return NotChanged(TSkipReason::NotRecorded);
    return {TWriteStatus::NotChanged, TSkipReason::None, {}};
}

void TAcidRiffChunk::CheckAfterWrites(TRiffFile& File, TWriteOutcome& outcome)
{
    // A program that opened the file during the writes waits for our close
    // and then saves whatever it meant to: our stamp may not outlive it. Its
    // open has not returned yet, so taking our writes back is still safe.
    // While the lease holds, nobody else has written, and the length needs
    // no look.
    bool changed = false;
    if (Leased) {
        changed = Io->LeaseBroken(File.Handle());
    } else {
        // Another length is another program's writes among ours: taking ours
        // back could cut into theirs, so the file is left and called failed.
        LengthAfterWrites(File, outcome);
        if (!outcome.Changed())
            return;
    }
    // A save that writes a new file and renames it over ours goes unseen by
    // the lease and the length: the path then names a file we never wrote,
    // or none.
    if (!changed) {
        TFileStat atPath;
        if (const TIoError error = Io->StatIdentity(FileName.c_str(), atPath); error.Code == TIoErrc::NotFound) {
            changed = true;
        } else if (error) {
            outcome = {TWriteStatus::Failed, TSkipReason::ReadFailed,
                       "cannot check the file after writing (" + IoErrorText(error) + ")"};
            return;
        } else {
            changed = atPath.Device != File.Stat().Device || atPath.FileId != File.Stat().FileId;
        }
    }
    if (!changed)
        return;
    outcome = Undo(File)
                  ? NotChanged(TSkipReason::ChangedMeanwhile)
                  : TWriteOutcome{TWriteStatus::Failed, TSkipReason::ChangedMeanwhile,
                                  std::string(SkipReasonText(TSkipReason::ChangedMeanwhile)) + ", could not be undone"};
}

bool TAcidRiffChunk::Undo(TRiffFile& File)
{
    // Everything goes back as the walk found it: the body that was there,
    // the form's size and the length.
    bool back = true;
    const TIoError error = File.LastError();
    if (Plan.Action == TPlannedAction::Update || Plan.Action == TPlannedAction::Adopt) {
        const std::optional<TAcidBodyBytes>& old =
            Plan.Action == TPlannedAction::Update ? Layout.AcidAfterData->Body : Layout.Stranded->Body;
        File.Seek(ChunkInfo.DataOffset);
        back = old && File.Write(old->data(), AcidBodySize) == TRiffStatus::Ok;
    }
    if (Plan.Action != TPlannedAction::Update && NewRiffSize != FormInfo.Size)
        back = WriteRiffSize(File, FormInfo.Size) && back;
    if (Plan.Action == TPlannedAction::Append)
        back = !File.Truncate(Layout.Length) && back;
    File.SetLastError(error);
    return back;
}

void TAcidRiffChunk::LengthAfterWrites(TRiffFile& File, TWriteOutcome& outcome)
{
    // Our writes leave the file at a length we know. Any other length means
    // another program wrote or cut it meanwhile, and what it holds now is
    // neither its work nor ours alone. (Only a lock that both sides honour
    // keeps such a program out; this makes sure we never call it a success.)
    const std::uint64_t expected = outcome.Status == TWriteStatus::Appended ? Plan.NewLength : Layout.Length;
    if (const TIoError error = File.Restat())
        outcome = {TWriteStatus::Failed, TSkipReason::ReadFailed,
                   "cannot check the file after writing (" + IoErrorText(error) + ")"};
    else if (File.Length() != expected)
        outcome = {TWriteStatus::Failed, TSkipReason::ChangedMeanwhile, SkipReasonText(TSkipReason::ChangedMeanwhile)};
}

TWriteOutcome TAcidRiffChunk::ChooseBody(TRiffFile& File)
{
    FileBody = AcidData;
    BodyHasNoKey = false;
    BodyHasNoPitch = false;
    if (BodyForFile) {
        TFileValues values = BodyForFile(FileName, Layout, File);
        if (!values.Writable())
            return NotChanged(TSkipReason::NoFileValue, std::move(values.Reason));
        FileBody = values.Body;
        BodyHasNoKey = values.NoKeyInName;
        BodyHasNoPitch = values.NoClearPitch;
    }
    return {TWriteStatus::NotChanged, TSkipReason::None, {}};
}

TWriteOutcome TAcidRiffChunk::WriteBody(TRiffFile& File, const TAcidChunkFound& chunk)
{
    ChunkInfo = chunk.Chunk;
    const TAcidBodyBytes body = EncodeAcidChunkData(FileBody);
    File.Seek(ChunkInfo.DataOffset);
    if (File.Write(body.data(), body.size()) != TRiffStatus::Ok) {
        // Put back what was there; the walk read it with the header.
        bool restored = false;
        if (chunk.Body) {
            File.Seek(ChunkInfo.DataOffset);
            restored = File.Write(chunk.Body->data(), AcidBodySize) == TRiffStatus::Ok;
        }
        return WriteFailure(File, restored);
    }
    return {TWriteStatus::Updated, TSkipReason::None, "updated in place"};
}

bool TAcidRiffChunk::WriteRiffSize(TRiffFile& File, std::uint32_t size)
{
    std::uint8_t bytes[4];
    WriteLe32(bytes, size);
    File.Seek(4);
    return File.Write(bytes, sizeof bytes) == TRiffStatus::Ok;
}

TWriteOutcome TAcidRiffChunk::UpdateInPlace(TRiffFile& File)
{
    return WriteBody(File, *Layout.AcidAfterData);
}

TWriteOutcome TAcidRiffChunk::AdoptStranded(TRiffFile& File)
{
    TWriteOutcome outcome = WriteBody(File, *Layout.Stranded);
    if (!outcome.Changed())
        return outcome;
    NewRiffSize = static_cast<std::uint32_t>(Plan.NewLength - RiffHeaderSize);
    const bool synced = !SyncBeforeSize || !File.SyncData();
    if (!synced || !WriteRiffSize(File, NewRiffSize)) {
        const TIoError error = File.LastError();
        File.Seek(ChunkInfo.DataOffset);
        const bool bodyBack = File.Write(Layout.Stranded->Body->data(), AcidBodySize) == TRiffStatus::Ok;
        const bool sizeBack = !synced || WriteRiffSize(File, FormInfo.Size);
        File.SetLastError(error);
        return WriteFailure(File, bodyBack && sizeBack);
    }
    return CompletedAppend();
}

TWriteOutcome TAcidRiffChunk::AppendChunk(TRiffFile& File)
{
    if (Plan.Action != TPlannedAction::Append)
        return NotChanged(Plan.Reason, Plan.Text);
    const std::uint64_t oldLength = Layout.Length;
    // The size counts everything after its own field, so it follows from the
    // new length rather than from the old size: that keeps it right when the
    // old size left out the last pad byte.
    NewRiffSize = static_cast<std::uint32_t>(Plan.NewLength - RiffHeaderSize);

    const TAcidBodyBytes body = EncodeAcidChunkData(FileBody);
    ChunkInfo = TChunkInfo{};
    ChunkInfo.Id = IdAcid;
    ChunkInfo.Size = AcidBodySize;
    File.Seek(oldLength);
    File.CreateChunk(ChunkInfo, Plan.PadBefore);
    File.Write(body.data(), body.size());
    if (File.Ascend(ChunkInfo) != TRiffStatus::Ok) {
        const TIoError error = File.LastError();
        const bool lengthBack = !File.Truncate(oldLength);
        File.SetLastError(error);
        return WriteFailure(File, lengthBack);
    }

    // The size of an append whose size reached the disk before its chunk is
    // already right.
    if (NewRiffSize == FormInfo.Size)
        return CompletedAppend();
    if (SyncBeforeSize && File.SyncData()) {
        const TIoError error = File.LastError();
        const bool lengthBack = !File.Truncate(oldLength);
        File.SetLastError(error);
        return WriteFailure(File, lengthBack);
    }
    if (!WriteRiffSize(File, NewRiffSize)) {
        const TIoError error = File.LastError();
        const bool sizeBack = WriteRiffSize(File, FormInfo.Size);
        const bool lengthBack = !File.Truncate(oldLength);
        File.SetLastError(error);
        return WriteFailure(File, sizeBack && lengthBack);
    }
    return {TWriteStatus::Appended, TSkipReason::None, "appended"};
}

TWriteOutcome TAcidRiffChunk::WriteFailure(TRiffFile& File, bool restored)
{
    const std::string cause = IoErrorText(File.LastError());
    if (restored)
        return NotChanged(TSkipReason::WriteFailed, "write failed (" + cause + "), undone");
    return {TWriteStatus::Failed, TSkipReason::WriteFailed, "write failed (" + cause + "), could not be undone"};
}
