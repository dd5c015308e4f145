// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Undo.h"

#include "acid/AcidChunkApi.h"
#include "acid/RiffFile.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

enum class TFileState {
    AsLeft,   // as the change left it
    Midway,   // between: a stamp or an undo of this change stopped after its first write
    AsBefore, // as before the change
    Other,
};

TRiffStatus ReadAt(TRiffFile& file, std::uint64_t offset, void* data, std::size_t count)
{
    file.Seek(offset);
    return file.Read(data, count);
}

bool WriteAt(TRiffFile& file, std::uint64_t offset, const void* data, std::size_t count)
{
    file.Seek(offset);
    return file.Write(data, count) == TRiffStatus::Ok;
}

bool WriteRiffSize(TRiffFile& file, std::uint32_t size)
{
    std::uint8_t bytes[4];
    WriteLe32(bytes, size);
    return WriteAt(file, 4, bytes, sizeof bytes);
}

// The bytes an append put after the old end: a pad byte when the last chunk
// lacked its own, the header and the body.
std::vector<std::uint8_t> AppendedBytes(const TFileChange& c)
{
    const std::size_t pad = static_cast<std::size_t>(c.BodyOffset - RiffHeaderSize - c.OldLength);
    std::vector<std::uint8_t> tail(pad + RiffHeaderSize + AcidBodySize, 0);
    WriteLe32(tail.data() + pad, IdAcid);
    WriteLe32(tail.data() + pad + 4, static_cast<std::uint32_t>(AcidBodySize));
    std::copy(c.NewBody.begin(), c.NewBody.end(), tail.begin() + static_cast<std::ptrdiff_t>(pad + RiffHeaderSize));
    return tail;
}

bool Plausible(const TFileChange& c)
{
    if (c.Kind == TChangeKind::Append)
        return c.BodyOffset >= c.OldLength + RiffHeaderSize && c.BodyOffset <= c.OldLength + RiffHeaderSize + 1 &&
               c.NewLength == c.BodyOffset + AcidBodySize;
    return c.OldLength == c.NewLength && c.BodyOffset >= RiffFormHeaderSize &&
           c.BodyOffset + AcidBodySize <= c.NewLength;
}

// Reads what is needed to tell the file as the run left it from the file as
// it was before; a read error comes back as a status.
TRiffStatus Inspect(TRiffFile& file, const TFileChange& c, TFileState& state)
{
    state = TFileState::Other;
    // A file saved anew by another program, even with the same bytes, is
    // not the one the run changed.
    if (file.Stat().Device != c.Device || file.Stat().FileId != c.FileId)
        return TRiffStatus::Ok;
    const std::uint64_t length = file.Length();
    if (length != c.NewLength && length != c.OldLength)
        return TRiffStatus::Ok;
    std::uint8_t head[RiffFormHeaderSize];
    if (length < sizeof head)
        return TRiffStatus::Ok;
    if (const TRiffStatus st = ReadAt(file, 0, head, sizeof head); st != TRiffStatus::Ok)
        return st;
    if (ReadLe32(head) != IdRiff || ReadLe32(head + 8) != IdWave)
        return TRiffStatus::Ok;
    const std::uint32_t riffSize = ReadLe32(head + 4);

    if (c.Kind == TChangeKind::Append) {
        // The stamp writes the chunk, then the size; the undo puts the size
        // back, then cuts the chunk. Stopped between, either leaves our
        // chunk in place behind the old size.
        if (length == c.NewLength && (riffSize == c.NewRiffSize || riffSize == c.OldRiffSize)) {
            const std::vector<std::uint8_t> ours = AppendedBytes(c);
            std::vector<std::uint8_t> tail(ours.size());
            if (const TRiffStatus st = ReadAt(file, c.OldLength, tail.data(), tail.size()); st != TRiffStatus::Ok)
                return st;
            if (tail == ours)
                state = riffSize == c.NewRiffSize ? TFileState::AsLeft : TFileState::Midway;
        } else if (length == c.OldLength && riffSize == c.OldRiffSize) {
            state = TFileState::AsBefore;
        }
        return TRiffStatus::Ok;
    }

    TAcidBodyBytes body;
    if (length != c.NewLength)
        return TRiffStatus::Ok;
    if (const TRiffStatus st = ReadAt(file, c.BodyOffset, body.data(), body.size()); st != TRiffStatus::Ok)
        return st;
    const bool newSize = riffSize == c.NewRiffSize, oldSize = riffSize == c.OldRiffSize;
    const bool newBody = body == c.NewBody, oldBody = body == c.OldBody;
    if (newSize && newBody)
        state = TFileState::AsLeft;
    else if (oldSize && oldBody)
        state = TFileState::AsBefore;
    // An adoption writes the body, then the size, both ways: stopped
    // between, one is ours and the other the old one.
    else if (c.Kind == TChangeKind::Adopt && ((oldBody && newSize) || (newBody && oldSize)))
        state = TFileState::Midway;
    return TRiffStatus::Ok;
}

TUndoOutcome UndoFailure(const TIoError& error, bool backAsLeft)
{
    std::string text = "cannot restore (" + IoErrorText(error) + ")";
    text += backAsLeft ? ", left as the run left it" : ", the file may be damaged";
    return {TUndoStatus::Failed, text};
}

// Puts the old bytes back. Each way first writes what can be written back
// over, and cuts the file last, so that a failure can be undone in turn.
TUndoOutcome Restore(TRiffFile& file, const TFileChange& c)
{
    if (c.Kind == TChangeKind::Append) {
        if (!WriteRiffSize(file, c.OldRiffSize)) {
            const TIoError error = file.LastError();
            return UndoFailure(error, WriteRiffSize(file, c.NewRiffSize));
        }
        if (file.Truncate(c.OldLength)) {
            const TIoError error = file.LastError();
            return UndoFailure(error, WriteRiffSize(file, c.NewRiffSize));
        }
        return {TUndoStatus::Restored, "restored"};
    }

    if (!WriteAt(file, c.BodyOffset, c.OldBody.data(), AcidBodySize)) {
        const TIoError error = file.LastError();
        return UndoFailure(error, WriteAt(file, c.BodyOffset, c.NewBody.data(), AcidBodySize));
    }
    if (c.Kind == TChangeKind::Adopt && !WriteRiffSize(file, c.OldRiffSize)) {
        const TIoError error = file.LastError();
        const bool bodyBack = WriteAt(file, c.BodyOffset, c.NewBody.data(), AcidBodySize);
        const bool sizeBack = WriteRiffSize(file, c.NewRiffSize);
        return UndoFailure(error, bodyBack && sizeBack);
    }
    return {TUndoStatus::Restored, "restored"};
}

} // namespace

TUndoOutcome UndoChange(const TFileChange& change, TFileIo& io, bool dryRun)
{
    if (!Plausible(change))
        return {TUndoStatus::Failed, "the journal's record of it does not add up"};

    TRiffFile file(io);
    const TWriteOutcome open = OpenWaveFile(file, change.Path, io, !dryRun);
    switch (open.Reason) {
    case TSkipReason::None: break;
    case TSkipReason::Missing: return {TUndoStatus::Missing, "deleted since the run"};
    case TSkipReason::NotRegular: return {TUndoStatus::Changed, "changed since the run"};
    default: return {TUndoStatus::Failed, "cannot restore (" + open.Text + ")"};
    }

    TFileState state;
    if (Inspect(file, change, state) != TRiffStatus::Ok)
        return {TUndoStatus::Failed, "cannot restore (read error: " + IoErrorText(file.LastError()) + ")"};
    if (state == TFileState::Other)
        return {TUndoStatus::Changed, "changed since the run"};
    if (state == TFileState::AsBefore)
        return {TUndoStatus::AlreadyRestored, "already as before the run"};
    if (dryRun) {
        // The undo's own open would refuse it for this.
        if (file.Stat().ReadOnly)
            return {TUndoStatus::Failed, "cannot restore (read-only)"};
        return {TUndoStatus::WouldRestore, "would restore"};
    }

    // The same check as before a stamp: another program may have cut or
    // extended the file while it was read.
    if (const TIoError error = file.Restat())
        return {TUndoStatus::Failed, "cannot restore (read error: " + IoErrorText(error) + ")"};
    if (file.Length() != change.NewLength)
        return {TUndoStatus::Changed, "changed since the run"};
    TUndoOutcome outcome = Restore(file, change);
    if (const TIoError error = file.Close(); error && outcome.Status == TUndoStatus::Restored)
        outcome = {TUndoStatus::Failed, "restored, but closing it failed (" + IoErrorText(error) +
                                            "): the restore may not have reached the disk"};
    return outcome;
}

std::string UndoMark(const TUndoOutcome& outcome)
{
    switch (outcome.Status) {
    case TUndoStatus::Restored: return {};
    case TUndoStatus::WouldRestore: return " (would restore)";
    case TUndoStatus::AlreadyRestored:
    case TUndoStatus::Changed:
    case TUndoStatus::Missing: return " (not changed: " + outcome.Text + ")";
    case TUndoStatus::Failed: break;
    }
    return " (failed: " + outcome.Text + ")";
}

TUndoCounts UndoRun(const TJournalReading& run, TFileIo& io, bool dryRun,
                    const std::function<bool(const TFileChange&, const TUndoOutcome&)>& visit)
{
    TUndoCounts counts;
    for (auto it = run.Changes.rbegin(); it != run.Changes.rend(); ++it) {
        const TUndoOutcome outcome = UndoChange(*it, io, dryRun);
        switch (outcome.Status) {
        case TUndoStatus::Restored:
        case TUndoStatus::WouldRestore: ++counts.Restored; break;
        case TUndoStatus::AlreadyRestored: ++counts.AlreadyRestored; break;
        case TUndoStatus::Changed: ++counts.Changed; break;
        case TUndoStatus::Missing: ++counts.Missing; break;
        case TUndoStatus::Failed: ++counts.Failed; break;
        }
        if (!visit(*it, outcome)) {
            counts.Stopped = std::next(it) != run.Changes.rend();
            break;
        }
    }
    return counts;
}

namespace {

std::string Plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string UtcText(std::int64_t since1970)
{
    using namespace std::chrono;
    const sys_seconds tp{seconds(since1970)};
    const sys_days day = floor<days>(tp);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{tp - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld UTC", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()));
    return text;
}

} // namespace

std::string UndoHeading(const TJournalReading& run, bool dryRun)
{
    return std::string(dryRun ? "Would undo" : "Undoing") + " the run of " + UtcText(run.StartTime) + " (" +
           Plural(run.Changes.size(), "file", "files") + "; " + JournalStateText(run) + ").";
}

std::string UndoSummary(const TUndoCounts& counts, bool dryRun)
{
    std::string text = std::to_string(counts.Restored) + (dryRun ? " would be restored" : " restored");
    const std::pair<std::size_t, const char*> parts[] = {
        {counts.AlreadyRestored, " already as before the run"},
        {counts.Changed, " changed since the run"},
        {counts.Missing, " deleted since the run"},
        {counts.Failed, " failed"},
    };
    for (const auto& [n, what] : parts)
        if (n > 0)
            text += ", " + std::to_string(n) + what;
    if (counts.Stopped)
        text += "; stopped before the end";
    return text + ".";
}
