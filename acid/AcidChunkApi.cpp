#include "acid/AcidChunkApi.h"

#include <cerrno>
#include <cstring>

namespace {

TWriteOutcome NotChanged(TSkipReason reason, std::string text = {})
{
    if (text.empty())
        text = SkipReasonText(reason);
    return {TWriteStatus::NotChanged, reason, std::move(text)};
}

TWriteOutcome OpenFailure(int negErrno, const std::string& path, TFileIo& io)
{
    switch (negErrno) {
    case -ENOENT:
    case -ENOTDIR:
        return NotChanged(TSkipReason::Missing);
    case -EISDIR:
        return NotChanged(TSkipReason::NotRegular);
    case -EACCES:
    case -EPERM:
    case -EROFS: {
        // Tell a file marked read-only from one we may not open at all.
        TFileStat st;
        if (negErrno == -EROFS || (io.Stat(path.c_str(), st) == 0 && !st.OwnerWritable))
            return NotChanged(TSkipReason::ReadOnly);
        return NotChanged(TSkipReason::NoAccess);
    }
    default:
        return NotChanged(TSkipReason::OpenFailed,
                          std::string(SkipReasonText(TSkipReason::OpenFailed)) + ": " + ErrnoText(negErrno));
    }
}

} // namespace

TWriteOutcome OpenWaveFile(TRiffFile& file, const std::string& path, TFileIo& io, bool forWriting)
{
    if (const int rc = file.Open(path, forWriting); rc < 0)
        return OpenFailure(rc, path, io);
    // Nothing is read before we know this is a regular file: a FIFO or device
    // named like a WAV file is never touched.
    if (!file.Stat().IsRegular) {
        file.Close();
        return NotChanged(TSkipReason::NotRegular);
    }
    // The read-only mark binds root too, as the attribute does on Windows.
    if (forWriting && !file.Stat().OwnerWritable) {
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
    TWriteOutcome outcome = OpenWaveFile(file, FileName, *Io, true);
    if (outcome.Reason != TSkipReason::None)
        return outcome;

    Layout = WalkWave(file, false);
    FormInfo = Layout.Form;
    Plan = PlanWrite(Layout);
    if (Plan.Action == TPlannedAction::Leave)
        outcome = NotChanged(Plan.Reason, Plan.Text);
    else if (outcome = LengthAsWalked(file); outcome.Reason == TSkipReason::None)
        outcome = Plan.Action == TPlannedAction::Update  ? UpdateInPlace(file)
                  : Plan.Action == TPlannedAction::Adopt ? AdoptStranded(file)
                                                         : AppendChunk(file);
    file.Close();
    return outcome;
}

TWriteOutcome TAcidRiffChunk::LengthAsWalked(TRiffFile& File)
{
    // Another program may have cut or extended the file while its headers
    // were read. Writing on from the old length would then fill the cut
    // audio with a hole, or overwrite what the other program added. (Only a
    // lock that both sides honour closes the window entirely.)
    if (const int rc = File.Restat(); rc < 0)
        return NotChanged(TSkipReason::ReadFailed,
                          std::string(SkipReasonText(TSkipReason::ReadFailed)) + ": " + ErrnoText(rc));
    if (File.Length() < Layout.Length)
        return NotChanged(TSkipReason::Truncated, "truncated while being stamped");
    if (File.Length() > Layout.Length)
        return NotChanged(TSkipReason::ExtraData, "grew while being stamped");
    return {TWriteStatus::NotChanged, TSkipReason::None, {}};
}

TWriteOutcome TAcidRiffChunk::WriteBody(TRiffFile& File, const TAcidChunkFound& chunk)
{
    ChunkInfo = chunk.Chunk;
    const TAcidBodyBytes body = EncodeAcidChunkData(AcidData);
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
    if (!WriteRiffSize(File, NewRiffSize)) {
        const int error = File.LastError();
        File.Seek(ChunkInfo.DataOffset);
        const bool bodyBack = File.Write(Layout.Stranded->Body->data(), AcidBodySize) == TRiffStatus::Ok;
        const bool sizeBack = WriteRiffSize(File, FormInfo.Size);
        File.SetLastError(error);
        return WriteFailure(File, bodyBack && sizeBack);
    }
    return {TWriteStatus::Appended, TSkipReason::None, Plan.Text};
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

    const TAcidBodyBytes body = EncodeAcidChunkData(AcidData);
    ChunkInfo = TChunkInfo{};
    ChunkInfo.Id = IdAcid;
    ChunkInfo.Size = AcidBodySize;
    File.Seek(oldLength);
    File.CreateChunk(ChunkInfo, Plan.PadBefore);
    File.Write(body.data(), body.size());
    if (File.Ascend(ChunkInfo) != TRiffStatus::Ok) {
        const int error = File.LastError();
        const bool lengthBack = File.Truncate(oldLength) == 0;
        File.SetLastError(error);
        return WriteFailure(File, lengthBack);
    }

    if (!WriteRiffSize(File, NewRiffSize)) {
        const int error = File.LastError();
        const bool sizeBack = WriteRiffSize(File, FormInfo.Size);
        const bool lengthBack = File.Truncate(oldLength) == 0;
        File.SetLastError(error);
        return WriteFailure(File, sizeBack && lengthBack);
    }
    return {TWriteStatus::Appended, TSkipReason::None, "appended"};
}

TWriteOutcome TAcidRiffChunk::WriteFailure(TRiffFile& File, bool restored)
{
    const std::string cause = ErrnoText(File.LastError());
    if (restored)
        return NotChanged(TSkipReason::WriteFailed, "write failed (" + cause + "), undone");
    return {TWriteStatus::Failed, TSkipReason::WriteFailed,
            "write failed (" + cause + "), could not be undone"};
}
