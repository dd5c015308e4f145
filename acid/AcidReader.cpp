// SPDX-License-Identifier: GPL-3.0-or-later
#include "acid/AcidReader.h"

#include "acid/AcidChunkApi.h"

#include <array>
#include <cstdio>

namespace {

TSkipReason WriteRefusal(const TRiffFile& file, const std::string& path, TFileIo& io)
{
    // The read-only mark first: the writer honours it even where its open
    // succeeds, and names it so where its open is refused.
    if (file.Stat().ReadOnly)
        return TSkipReason::ReadOnly;
    switch (io.CheckWritable(path.c_str(), file.Handle(), file.Stat()).Code) {
    case TIoErrc::AccessDenied: return TSkipReason::NoAccess;
    case TIoErrc::ReadOnlyMedia: return TSkipReason::ReadOnly;
    default: return TSkipReason::None;
    }
}

} // namespace

TAcidReading ReadAcidProperties(const std::string& path, TFileIo& io)
{
    TAcidReading reading;
    TRiffFile file(io);
    const TWriteOutcome opened = OpenWaveFile(file, path, io, false);
    if (opened.Reason != TSkipReason::None) {
        // The writer's read-write open is refused wherever our read-only one
        // is, and for the same reason.
        reading.Reason = opened.Reason;
        reading.ReasonText = opened.Text;
        reading.Plan = LeavePlan(opened.Reason, opened.Text);
        return reading;
    }
    reading.Length = file.Length();

    const TWaveLayout layout = WalkWave(file, true);
    reading.Plan = PlanWrite(layout);
    reading.Format = layout.Format;
    // The writer refuses a file it may not write before it reads a byte,
    // whatever the file holds; asked here as the writer's open would meet it.
    if (const TSkipReason refusal = WriteRefusal(file, path, io); refusal != TSkipReason::None)
        reading.Plan = LeavePlan(refusal);
    file.Close();

    // A small "acid" chunk after the audio stops the writer, but the walk went
    // through the whole form, so what loop software would read is known.
    if (layout.Problem != TSkipReason::None && layout.Problem != TSkipReason::AcidTooSmall) {
        reading.Reason = layout.Problem;
        reading.ReasonText = layout.ProblemText;
        return reading;
    }
    if (!layout.LastAcid) {
        reading.Status = TAcidReadStatus::None;
        return reading;
    }
    const TAcidChunkFound& acid = *layout.LastAcid;
    reading.Chunk = acid.Chunk;
    reading.BeforeData = !layout.Data || acid.Chunk.Offset < layout.Data->Offset;
    if (acid.Body) {
        reading.Status = TAcidReadStatus::Found;
        reading.Data = DecodeAcidChunkData(acid.Body->data());
    } else if (acid.Chunk.Size < AcidBodySize) {
        reading.Status = TAcidReadStatus::TooSmall;
    } else {
        // Large enough, yet its body could not be read.
        reading.Status = TAcidReadStatus::Unusable;
        reading.Reason = TSkipReason::ReadFailed;
        reading.ReasonText = SkipReasonText(TSkipReason::ReadFailed);
    }
    return reading;
}

const char* AcidModeName(const TAcidChunkData& data)
{
    if (data.FlagsHigh == 0) {
        switch (data.FlagsLow) {
        case AcidFlagsOneShot: return "one-shot";
        case AcidFlagsLoop: return "loop";
        case AcidFlagsDiskBased: return "disk-based";
        case AcidFlagsDiskBasedTempo: return "disk-based with tempo";
        default: break;
        }
    }
    // Other software combines other bits (root note set, stretch); its mode is
    // told by the one-shot bit first, then the disk-based bit.
    if (data.FlagsLow & 0x0001)
        return "one-shot";
    if (data.FlagsLow & 0x0008)
        return "disk-based";
    return "loop";
}

std::string RootNoteName(std::uint16_t noteNumber)
{
    static constexpr std::array<const char*, 12> Names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};
    if (noteNumber == 0)
        return {};
    std::string name = Names[noteNumber % 12];
    if (noteNumber < 60 || noteNumber > 71)
        // Octave numbers count from C-1 at note 0, so that C4 is note 60.
        name += std::to_string(static_cast<int>(noteNumber / 12) - 1);
    return name;
}

std::string LengthText(const TWaveFormat& format)
{
    // Whole milliseconds from frames, without going through a double, so a
    // loop of exactly 2 s never shows as 0:01.999.
    const std::uint64_t ms = (format.Frames * 1000 + format.SampleRate / 2) / format.SampleRate;
    const std::uint64_t minutes = ms / 60000;
    const unsigned seconds = static_cast<unsigned>(ms / 1000 % 60);
    const unsigned millis = static_cast<unsigned>(ms % 1000);
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02u.%03u", static_cast<unsigned long long>(minutes), seconds, millis);
    return text;
}

std::string FormatText(const TWaveFormat& format)
{
    // The rate in kHz with as many decimals as it needs: 44.1, 22.05, 48, 11.025.
    char rate[32];
    std::snprintf(rate, sizeof rate, "%u", format.SampleRate / 1000);
    std::string text = rate;
    if (unsigned rest = format.SampleRate % 1000; rest != 0) {
        std::snprintf(rate, sizeof rate, "%03u", rest);
        std::string decimals = rate;
        while (decimals.back() == '0')
            decimals.pop_back();
        text += "." + decimals;
    }
    text += " kHz " + std::to_string(format.BitsPerSample) + "-bit";
    // Tag 3 is IEEE float; an extensible format names its own sub-format,
    // which the walk does not read, so only the plain tag is told.
    if (format.FormatTag == 3)
        text += " float";
    if (format.Channels == 1)
        text += " mono";
    else if (format.Channels == 2)
        text += " stereo";
    else
        // Appended piece by piece: GCC 12 at -O3 takes " " + std::string
        // for an overlapping copy (-Werror=restrict).
        text.append(" ").append(std::to_string(format.Channels)).append(" channels");
    return text;
}
