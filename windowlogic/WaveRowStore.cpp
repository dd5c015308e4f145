// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/WaveRowStore.h"

#include <utility>

void TWaveRowStore::clear()
{
    TWaveRowStore empty;
    swap(empty);
}

void TWaveRowStore::swap(TWaveRowStore& other) noexcept
{
    Rows.swap(other.Rows);
    Texts.swap(other.Texts);
    TextIndexes.swap(other.TextIndexes);
}

std::uint32_t TWaveRowStore::TextIndex(const std::string& text)
{
    const auto [at, added] = TextIndexes.emplace(text, static_cast<std::uint32_t>(Texts.size()));
    if (added)
        Texts.push_back(text);
    return at->second;
}

void TWaveRowStore::Set(std::size_t row, const TWaveRow& details)
{
    TPacked packed;
    if (details.Format) {
        packed.Frames = details.Format->Frames;
        packed.SampleRate = details.Format->SampleRate;
        packed.FormatTag = details.Format->FormatTag;
        packed.Channels = details.Format->Channels;
        packed.BlockAlign = details.Format->BlockAlign;
        packed.BitsPerSample = details.Format->BitsPerSample;
        packed.Flags |= FlagFormat;
    }
    if (details.HasAcid)
        packed.Flags |= FlagAcid;
    if (details.Read)
        packed.Flags |= FlagRead;
    packed.Acid = details.Acid;
    packed.Status = TextIndex(details.Status);
    packed.StatusIfKept = TextIndex(details.StatusIfKept);
    Rows[row] = packed;
}

TWaveRow TWaveRowStore::operator[](std::size_t row) const
{
    const TPacked& packed = Rows[row];
    TWaveRow details;
    details.Read = packed.Flags & FlagRead;
    if (packed.Flags & FlagFormat) {
        TWaveFormat format;
        format.Frames = packed.Frames;
        format.SampleRate = packed.SampleRate;
        format.FormatTag = packed.FormatTag;
        format.Channels = packed.Channels;
        format.BlockAlign = packed.BlockAlign;
        format.BitsPerSample = packed.BitsPerSample;
        details.Format = format;
    }
    details.HasAcid = packed.Flags & FlagAcid;
    details.Acid = packed.Acid;
    details.Status = Texts[packed.Status];
    details.StatusIfKept = Texts[packed.StatusIfKept];
    return details;
}

const std::string& TWaveRowStore::Status(std::size_t row, bool keepExisting) const
{
    return Texts[keepExisting ? Rows[row].StatusIfKept : Rows[row].Status];
}
