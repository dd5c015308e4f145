// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/WaveRowStore.h"

#include <functional>
#include <utility>

void TWaveRowStore::clear()
{
    TWaveRowStore empty;
    swap(empty);
}

void TWaveRowStore::swap(TWaveRowStore& other) noexcept
{
    Rows.swap(other.Rows);
    Formats.swap(other.Formats);
    FormatIndexes.swap(other.FormatIndexes);
    StatusPairs.swap(other.StatusPairs);
    StatusIndexes.swap(other.StatusIndexes);
    AcidBodies.swap(other.AcidBodies);
}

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
    const auto [at, added] = FormatIndexes.emplace(kind, static_cast<std::uint32_t>(Formats.size()));
    if (added)
        Formats.push_back(kind);
    return at->second;
}

std::uint32_t TWaveRowStore::StatusIndex(const std::string& status, const std::string& ifKept)
{
    if (status.empty() && ifKept.empty())
        return 0;
    // The two texts as one key: a NUL between them, which no text holds.
    std::string key = status;
    key.push_back('\0');
    key += ifKept;
    const auto [at, added] = StatusIndexes.emplace(std::move(key), static_cast<std::uint32_t>(StatusPairs.size()));
    if (added)
        StatusPairs.emplace_back(status, ifKept);
    return at->second;
}

void TWaveRowStore::Set(std::size_t row, const TWaveRow& details)
{
    TPacked& packed = Rows[row];
    const std::uint32_t acid = packed.Acid;
    packed = TPacked{};
    packed.Acid = acid;
    if (details.Format) {
        packed.Frames = details.Format->Frames;
        packed.Format = FormatIndex(*details.Format);
        packed.Flags |= FlagFormat;
    }
    if (details.Read)
        packed.Flags |= FlagRead;
    if (details.HasAcid) {
        if (acid == 0) {
            AcidBodies.push_back(details.Acid);
            packed.Acid = static_cast<std::uint32_t>(AcidBodies.size());
        } else {
            AcidBodies[acid - 1] = details.Acid;
        }
        packed.Flags |= FlagAcid;
    }
    packed.Statuses = StatusIndex(details.Status, details.StatusIfKept);
}

TWaveRow TWaveRowStore::operator[](std::size_t row) const
{
    const TPacked& packed = Rows[row];
    TWaveRow details;
    details.Read = packed.Flags & FlagRead;
    if (packed.Flags & FlagFormat) {
        const TFormatKind& kind = Formats[packed.Format];
        TWaveFormat format;
        format.Frames = packed.Frames;
        format.SampleRate = kind.SampleRate;
        format.FormatTag = kind.FormatTag;
        format.Channels = kind.Channels;
        format.BlockAlign = kind.BlockAlign;
        format.BitsPerSample = kind.BitsPerSample;
        details.Format = format;
    }
    details.HasAcid = packed.Flags & FlagAcid;
    if (details.HasAcid)
        details.Acid = AcidBodies[packed.Acid - 1];
    details.Status = StatusPairs[packed.Statuses].first;
    details.StatusIfKept = StatusPairs[packed.Statuses].second;
    return details;
}

const std::string& TWaveRowStore::Status(std::size_t row, bool keepExisting) const
{
    const auto& pair = StatusPairs[Rows[row].Statuses];
    return keepExisting ? pair.second : pair.first;
}
