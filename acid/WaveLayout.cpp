// SPDX-License-Identifier: GPL-3.0-or-later
#include "acid/WaveLayout.h"

#include <cctype>
#include <cstring>
#include <span>

const char* SkipReasonText(TSkipReason reason)
{
    switch (reason) {
    case TSkipReason::None: return "";
    case TSkipReason::Missing: return "missing";
    case TSkipReason::NoAccess: return "no access";
    case TSkipReason::ReadOnly: return "read-only";
    case TSkipReason::NotRegular: return "not a regular file";
    case TSkipReason::OpenFailed: return "cannot open";
    case TSkipReason::ReadFailed: return "read error";
    case TSkipReason::NotRiffWave: return "not a RIFF WAVE file";
    case TSkipReason::Truncated: return "truncated";
    case TSkipReason::ExtraData: return "extra data after the form";
    case TSkipReason::Damaged: return "damaged chunk";
    case TSkipReason::NoFmt: return "no fmt chunk";
    case TSkipReason::NoData: return "no data chunk";
    case TSkipReason::AcidTooSmall: return "acid chunk too small";
    case TSkipReason::StrayBytes: return "stray bytes at the end";
    case TSkipReason::TooLarge: return "too large";
    case TSkipReason::WriteFailed: return "write failed";
    case TSkipReason::DamagedFmt: return "damaged fmt chunk";
    case TSkipReason::ChangedMeanwhile: return "changed by another program while being stamped";
    case TSkipReason::InUse: return "in use by another program";
    case TSkipReason::CloseFailed: return "close failed";
    case TSkipReason::NoFileValue: return "no value from the file";
    case TSkipReason::HasAcid: return "already has ACID properties";
    case TSkipReason::NotRecorded: return "cannot record it for undo";
    }
    return "";
}

std::string OutcomeMark(const TWriteOutcome& outcome)
{
    if (outcome.Changed())
        return outcome.CompletedInterrupted ? " (completed an interrupted stamp)" : std::string();
    if (outcome.Status == TWriteStatus::Failed)
        return " (failed: " + outcome.Text + ")";
    return " (not changed: " + outcome.Text + ")";
}

namespace {

TWaveLayout Fail(TWaveLayout& layout, TSkipReason reason, const std::string& detail = {})
{
    layout.Problem = reason;
    layout.ProblemText = SkipReasonText(reason);
    if (!detail.empty())
        layout.ProblemText += ": " + detail;
    return layout;
}

TAcidChunkFound Found(const TChunkInfo& chunk, std::span<const std::uint8_t> peek)
{
    TAcidChunkFound found{chunk, std::nullopt};
    if (chunk.Size >= AcidBodySize && peek.size() >= AcidBodySize) {
        TAcidBodyBytes body;
        std::memcpy(body.data(), peek.data(), AcidBodySize);
        found.Body = body;
    }
    return found;
}

// The bytes after the walk must be exactly one "acid" chunk of 24 bytes.
// A failed read is passed on: the bytes may well be ours.
TRiffStatus ReadStranded(TRiffFile& file, TWaveLayout& layout)
{
    constexpr std::uint64_t chunkSize = RiffHeaderSize + AcidBodySize;
    if (layout.Length != layout.WalkEnd + chunkSize)
        return TRiffStatus::NotRiff;
    std::uint8_t bytes[chunkSize];
    file.Seek(layout.WalkEnd);
    if (const TRiffStatus st = file.Read(bytes, sizeof bytes); st != TRiffStatus::Ok)
        return st;
    if (ReadLe32(bytes) != IdAcid || ReadLe32(bytes + 4) != AcidBodySize)
        return TRiffStatus::NotRiff;
    TChunkInfo chunk;
    chunk.Id = IdAcid;
    chunk.Size = AcidBodySize;
    chunk.Offset = layout.WalkEnd;
    chunk.DataOffset = layout.WalkEnd + RiffHeaderSize;
    layout.Stranded = Found(chunk, std::span<const std::uint8_t>(bytes + RiffHeaderSize, AcidBodySize));
    return TRiffStatus::Ok;
}

// The first 16 bytes of a "fmt " chunk: tag, channels, rate, byte rate,
// block align, bits. A format without frames or without a rate has no audio
// any reader could play.
constexpr std::size_t FmtFieldsSize = 16;

std::optional<TWaveFormat> SoundFormat(const TChunkInfo& fmt, std::span<const std::uint8_t> peek)
{
    if (fmt.Size < FmtFieldsSize || peek.size() < FmtFieldsSize)
        return std::nullopt;
    const auto le16 = [&](std::size_t at) { return static_cast<std::uint16_t>(peek[at] | (peek[at + 1] << 8)); };
    TWaveFormat format;
    format.FormatTag = le16(0);
    format.Channels = le16(2);
    format.SampleRate = ReadLe32(peek.data() + 4);
    format.BlockAlign = le16(12);
    format.BitsPerSample = le16(14);
    if (format.SampleRate == 0 || format.BlockAlign == 0)
        return std::nullopt;
    return format;
}

// The new chunk of an append: its header and body.
constexpr std::uint64_t AppendedChunkSize = RiffHeaderSize + AcidBodySize;

} // namespace

TWaveLayout WalkWave(TRiffFile& file, bool readLastAcidBody)
{
    TWaveLayout layout;
    layout.Length = file.Length();
    layout.Form.FormType = IdWave;

    // The size is written back at offset 4, so only a form at offset 0 counts.
    file.Seek(0);
    switch (file.DescendRiff(layout.Form)) {
    case TRiffStatus::Ok: break;
    case TRiffStatus::IoError: return Fail(layout, TSkipReason::ReadFailed, IoErrorText(file.LastError()));
    default: return Fail(layout, TSkipReason::NotRiffWave);
    }

    const std::uint64_t formEnd = layout.Form.DataEnd();
    // The part of the form the chunks are walked through: all of it, or, when
    // the form counts bytes past the file's end, what the file holds.
    TChunkInfo walked = layout.Form;
    std::uint64_t owed = 0;
    if (formEnd > layout.Length) {
        // Only our own append whose size reached the disk before its chunk
        // leaves a form that ends past the file, and by exactly one chunk.
        owed = formEnd - layout.Length;
        if (owed != AppendedChunkSize && owed != AppendedChunkSize + 1)
            return Fail(layout, TSkipReason::Truncated);
        walked.Size = static_cast<std::uint32_t>(layout.Length - walked.DataOffset);
    }
    // One byte past the form is allowed: the pad byte of an odd last chunk
    // that the form's size left out. More than that is looked at once the
    // chunks are walked: it may be a stranded chunk of ours.
    const bool extra = formEnd + 1 < layout.Length;

    std::optional<TWaveFormat> format;
    for (;;) {
        TChunkInfo chunk;
        // The format chunk's fields, and after the audio the first 24 data
        // bytes, come with the header, so they are known without another read.
        const std::size_t peek = layout.Data ? AcidBodySize : layout.Fmt ? 0 : FmtFieldsSize;
        const TRiffStatus st = file.NextChunk(chunk, walked, peek);
        if (st == TRiffStatus::EndOfForm)
            break;
        if (st == TRiffStatus::IoError)
            return Fail(layout, TSkipReason::ReadFailed, IoErrorText(file.LastError()));
        if (owed && st != TRiffStatus::Ok)
            return Fail(layout, TSkipReason::Truncated);
        if (st == TRiffStatus::OutOfForm)
            return Fail(layout, extra ? TSkipReason::ExtraData : TSkipReason::Damaged);
        if (st != TRiffStatus::Ok)
            return Fail(layout, TSkipReason::Truncated);

        if (chunk.Id == IdFmt && !layout.Fmt) {
            layout.Fmt = chunk;
            format = SoundFormat(chunk, file.Peek());
        } else if (chunk.Id == IdData && layout.Fmt && !layout.Data) {
            layout.Data = chunk;
        } else if (chunk.Id == IdAcid) {
            if (layout.Data) {
                TAcidChunkFound found = Found(chunk, file.Peek());
                layout.AcidAfterData = found;
                layout.LastAcid = found;
            } else {
                TAcidBodyBytes body;
                std::size_t bodySize = 0;
                if (readLastAcidBody && chunk.Size >= AcidBodySize &&
                    file.Read(body.data(), body.size()) == TRiffStatus::Ok)
                    bodySize = body.size();
                layout.LastAcid = Found(chunk, std::span<const std::uint8_t>(body.data(), bodySize));
            }
        }
        file.Seek(chunk.End());
    }
    layout.WalkEnd = file.Tell();

    if (owed) {
        // The walk must end where the chunk was to go, the owed pad byte
        // aside, in a file the writer would have appended to.
        if (layout.WalkEnd != layout.Length + (owed - AppendedChunkSize) || !format || !layout.Data ||
            layout.AcidAfterData)
            return Fail(layout, TSkipReason::Truncated);
        layout.SizeWithoutChunk = true;
    }

    if (extra) {
        if (!layout.Data || layout.AcidAfterData)
            return Fail(layout, TSkipReason::ExtraData);
        const TRiffStatus st = ReadStranded(file, layout);
        if (st == TRiffStatus::IoError)
            return Fail(layout, TSkipReason::ReadFailed, IoErrorText(file.LastError()));
        if (st != TRiffStatus::Ok)
            return Fail(layout, TSkipReason::ExtraData);
    }

    if (!layout.Fmt)
        return Fail(layout, TSkipReason::NoFmt);
    if (!format)
        return Fail(layout, TSkipReason::DamagedFmt);
    if (!layout.Data)
        return Fail(layout, TSkipReason::NoData);
    format->Frames = layout.Data->Size / format->BlockAlign;
    layout.Format = format;
    if (layout.AcidAfterData && layout.AcidAfterData->Chunk.Size < AcidBodySize)
        return Fail(layout, TSkipReason::AcidTooSmall);
    return layout;
}

TWritePlan LeavePlan(TSkipReason reason, std::string text)
{
    TWritePlan plan;
    plan.Action = TPlannedAction::Leave;
    plan.Reason = reason;
    plan.Text = text.empty() ? SkipReasonText(reason) : std::move(text);
    return plan;
}

TWritePlan PlanWrite(const TWaveLayout& layout)
{
    TWritePlan plan;
    PlanWrite(layout, plan);
    return plan;
}

void PlanWrite(const TWaveLayout& layout, TWritePlan& plan)
{
    // Every field is set, and the text is assigned into the plan's own
    // buffer, so a plan reused from file to file costs no allocation.
    plan.Action = TPlannedAction::Leave;
    plan.Reason = TSkipReason::None;
    plan.PadBefore = false;
    plan.NewLength = 0;
    const auto leave = [&](TSkipReason reason, const std::string& text = {}) {
        plan.Action = TPlannedAction::Leave;
        plan.Reason = reason;
        if (text.empty())
            plan.Text.assign(SkipReasonText(reason));
        else
            plan.Text.assign(text);
    };
    if (layout.Problem != TSkipReason::None)
        return leave(layout.Problem, layout.ProblemText);
    if (layout.Stranded) {
        // Finish what an interrupted stamp began: the chunk is there, only
        // the form's size is missing it.
        plan.NewLength = layout.Length;
        if (plan.NewLength - RiffHeaderSize > 0xFFFFFFFFull)
            return leave(TSkipReason::TooLarge);
        plan.Action = TPlannedAction::Adopt;
        plan.Text.assign(CompletedAppendText);
        return;
    }
    if (layout.AcidAfterData) {
        plan.Action = TPlannedAction::Update;
        plan.Text.assign("updated in place");
        return;
    }
    // The new chunk goes where the walk ended, which must be the end of the
    // file, or one byte past it when the last chunk's pad byte is missing.
    if (layout.WalkEnd < layout.Length)
        return leave(TSkipReason::StrayBytes);
    plan.PadBefore = layout.WalkEnd == layout.Length + 1;
    plan.NewLength = layout.WalkEnd + RiffHeaderSize + AcidBodySize;
    if (plan.NewLength - RiffHeaderSize > 0xFFFFFFFFull)
        return leave(TSkipReason::TooLarge);
    plan.Action = TPlannedAction::Append;
    plan.Text.assign(layout.SizeWithoutChunk ? CompletedAppendText : "appended");
}
