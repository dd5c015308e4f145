// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The details of a long list's rows, packed: the format and the ACID body as
// the file holds them, a few flags, and the status texts, of which a list has
// only a handful, held once each. 56 bytes a row where a TWaveRow takes 136.
// A deque underneath, which grows without moving the rows it has.

#include "windowlogic/WaveRow.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TWaveRowStore {
public:
    std::size_t size() const { return Rows.size(); }
    // New rows are not read.
    void resize(std::size_t rows) { Rows.resize(rows); }
    void clear();
    void swap(TWaveRowStore& other) noexcept;

    TWaveRow operator[](std::size_t row) const;
    void Set(std::size_t row, const TWaveRow& details);
    // What is asked of every row many times over, without unpacking it.
    bool Read(std::size_t row) const { return Rows[row].Flags & FlagRead; }
    bool HasAcid(std::size_t row) const { return Rows[row].Flags & FlagAcid; }
    // The status: empty, or why a stamp leaves the file ("read-only").
    const std::string& Status(std::size_t row, bool keepExisting) const;

private:
    enum : std::uint8_t { FlagRead = 1, FlagFormat = 2, FlagAcid = 4 };
    struct TPacked {
        std::uint64_t Frames = 0;
        std::uint32_t SampleRate = 0;
        std::uint16_t FormatTag = 0;
        std::uint16_t Channels = 0;
        std::uint16_t BlockAlign = 0;
        std::uint16_t BitsPerSample = 0;
        TAcidChunkData Acid{};
        std::uint32_t Status = 0; // into Texts; 0 is the empty text
        std::uint32_t StatusIfKept = 0;
        std::uint8_t Flags = 0;
    };
    std::uint32_t TextIndex(const std::string& text);

    std::deque<TPacked> Rows;
    std::vector<std::string> Texts{std::string()};
    std::unordered_map<std::string, std::uint32_t> TextIndexes{{std::string(), 0}};
};
