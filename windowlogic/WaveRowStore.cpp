// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/WaveRowStore.h"

#include <functional>
#include <utility>

// Packs each row into a small fixed record and keeps what repeats or rarely fits elsewhere:
// distinct formats and status pairs are stored once and shared by index, ACID bodies sit in their
// own array, and values too large for a record go to side maps keyed by row. Set does the packing,
// and operator[] and Status follow the indexes back. The indexes mean something only beside their
// own tables, so swap must exchange every container together.
void TWaveRowStore::swap(TWaveRowStore& other) noexcept
{
    Rows.swap(other.Rows);
    Formats.swap(other.Formats);
    FormatIndexes.swap(other.FormatIndexes);
    StatusPairs.swap(other.StatusPairs);
    StatusIndexes.swap(other.StatusIndexes);
    AcidBodies.swap(other.AcidBodies);
    WideFrames.swap(other.WideFrames);
    FormatsAside.swap(other.FormatsAside);
    StatusesAside.swap(other.StatusesAside);
}

// Mixes the five fields into one number. 44100 Hz, tag 1, 2 channels, align 4, 16 bits gives 44100
// in the high half and 0x01020410 in the low. A tag above 255 spills into the rate's bits, which
// costs at most a collision, as the map still compares whole kinds.
std::size_t TWaveRowStore::TFormatHash::operator()(const TFormatKind& f) const noexcept
{
    return std::hash<std::uint64_t>()((std::uint64_t{f.SampleRate} << 32) ^ (std::uint64_t{f.FormatTag} << 24) ^
                                      (std::uint64_t{f.Channels} << 16) ^ (std::uint64_t{f.BlockAlign} << 8) ^
                                      f.BitsPerSample);
}

std::uint32_t TWaveRowStore::FormatIndex(const TWaveFormat& format)
{
    const TFormatKind kind{format.FormatTag, format.Channels, format.SampleRate, format.BlockAlign,
                           format.BitsPerSample};
    // The current size is the index a new kind will take; for a known kind emplace ignores it and
    // returns the old entry.
    const auto [at, added] = FormatIndexes.emplace(kind, static_cast<std::uint32_t>(Formats.size()));
    if (added)
        Formats.push_back(kind);
    return at->second;
}

std::uint32_t TWaveRowStore::StatusIndex(const std::string& status, const std::string& ifKept)
{
    // Reading a row looks its pair up without a check, so slot 0 must already hold two empty
    // texts.
    if (status.empty() && ifKept.empty())
        return 0;
    // The two texts as one key: a NUL between them, which no text holds.
    std::string key = status;
    // Without the separator "ab" with "c" and "a" with "bc" would share a key.
    key.push_back('\0');
    key += ifKept;
    const auto [at, added] = StatusIndexes.emplace(std::move(key), static_cast<std::uint32_t>(StatusPairs.size()));
    if (added)
        StatusPairs.emplace_back(status, ifKept);
    return at->second;
}

// Replaces all that the row held, so it can be called again after a file is reread.
void TWaveRowStore::Set(std::size_t row, const TWaveRow& details)
{
    TPacked& packed = Rows[row];
    const std::uint32_t acid = packed.Acid;
    // The old markers tell which side maps hold this row, so these erasures must come before the
    // record is reset.
    if (packed.Frames == Aside32)
        WideFrames.erase(row);
    if (packed.Format == Aside16)
        FormatsAside.erase(row);
    if (packed.Statuses == Aside16)
        StatusesAside.erase(row);
    packed = TPacked{};
    packed.Acid = acid;
    if (details.Format) {
        // A count equal to the marker goes aside too, or it would be read back as the marker.
        if (details.Format->Frames >= Aside32) {
            packed.Frames = Aside32;
            WideFrames[row] = details.Format->Frames;
        } else {
            packed.Frames = static_cast<std::uint32_t>(details.Format->Frames);
        }
        const std::uint32_t format = FormatIndex(*details.Format);
        if (format >= Aside16) {
            packed.Format = Aside16;
            FormatsAside[row] = format;
        } else {
            packed.Format = static_cast<std::uint16_t>(format);
        }
        packed.Flags |= FlagFormat;
    }
    if (details.Read)
        packed.Flags |= FlagRead;
    if (details.HasAcid) {
        // Acid is a position plus one, with 0 for no body yet: the first body stored gets 1 and is
        // read at 0. A row keeps its slot even while it has no ACID data, so rereading it
        // overwrites that slot and the array does not grow.
        if (acid == 0) {
            AcidBodies.push_back(details.Acid);
            packed.Acid = static_cast<std::uint32_t>(AcidBodies.size());
        } else {
            AcidBodies[acid - 1] = details.Acid;
        }
        packed.Flags |= FlagAcid;
    }
    const std::uint32_t statuses = StatusIndex(details.Status, details.StatusIfKept);
    if (statuses >= Aside16) {
        packed.Statuses = Aside16;
        StatusesAside[row] = statuses;
    } else {
        packed.Statuses = static_cast<std::uint16_t>(statuses);
    }
}

std::uint32_t TWaveRowStore::StatusesOf(std::size_t row) const
{
    const TPacked& packed = Rows[row];
    return packed.Statuses == Aside16 ? StatusesAside.at(row) : packed.Statuses;
}

TWaveRow TWaveRowStore::operator[](std::size_t row) const
{
    const TPacked& packed = Rows[row];
    TWaveRow details;
    details.Read = packed.Flags & FlagRead;
    if (packed.Flags & FlagFormat) {
        const TFormatKind& kind = Formats[packed.Format == Aside16 ? FormatsAside.at(row) : packed.Format];
        TWaveFormat format;
        format.Frames = packed.Frames == Aside32 ? WideFrames.at(row) : packed.Frames;
        format.SampleRate = kind.SampleRate;
        format.FormatTag = kind.FormatTag;
        format.Channels = kind.Channels;
        format.BlockAlign = kind.BlockAlign;
        format.BitsPerSample = kind.BitsPerSample;
        details.Format = format;
    }
    details.HasAcid = packed.Flags & FlagAcid;
    // The flag decides, not the slot, since a kept slot may hold an earlier reading's body.
    if (details.HasAcid)
        details.Acid = AcidBodies[packed.Acid - 1];
    const auto& statuses = StatusPairs[StatusesOf(row)];
    details.Status = statuses.first;
    details.StatusIfKept = statuses.second;
    return details;
}

const std::string& TWaveRowStore::Status(std::size_t row, bool keepExisting) const
{
    const auto& pair = StatusPairs[StatusesOf(row)];
    return keepExisting ? pair.second : pair.first;
}
