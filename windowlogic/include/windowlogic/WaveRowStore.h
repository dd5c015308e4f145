// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The details of a long list's rows, packed into 16 bytes a row where a
// TWaveRow takes 136: the length in frames; the format and the pair of
// status texts as small numbers into tables of the distinct ones, of which a
// list has a handful; the ACID body, which only some files carry, in a table
// of its own. What does not fit (a length past 32 bits, a list of more than
// 65,534 formats or status pairs) is held for its row on the side. A deque
// underneath, which grows without moving rows.

#include "windowlogic/WaveRow.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class TWaveRowStore {
public:
    std::size_t size() const { return Rows.size(); }
    // New rows are not read.
    void resize(std::size_t rows) { Rows.resize(rows); }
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
    // A row's field that holds this is found on the side.
    static constexpr std::uint16_t Aside16 = 0xFFFF;
    static constexpr std::uint32_t Aside32 = 0xFFFFFFFF;
    struct TPacked {
        std::uint32_t Frames = 0;
        // The row's place in AcidBodies, plus one; 0 until it first has a
        // body. Kept while the row is read again, with or without one, so
        // that reading a list again after each run takes no more room.
        std::uint32_t Acid = 0;
        std::uint16_t Format = 0;   // into Formats, with FlagFormat
        std::uint16_t Statuses = 0; // into StatusPairs; 0 is both empty
        std::uint8_t Flags = 0;
    };
    static_assert(sizeof(TPacked) == 16);
    // A format less its length: what files of one kind share.
    struct TFormatKind {
        std::uint16_t FormatTag, Channels;
        std::uint32_t SampleRate;
        std::uint16_t BlockAlign, BitsPerSample;
        bool operator==(const TFormatKind&) const = default;
    };
    struct TFormatHash {
        std::size_t operator()(const TFormatKind& f) const noexcept;
    };
    std::uint32_t FormatIndex(const TWaveFormat& format);
    std::uint32_t StatusIndex(const std::string& status, const std::string& ifKept);
    std::uint32_t StatusesOf(std::size_t row) const;

    std::deque<TPacked> Rows;
    std::vector<TFormatKind> Formats;
    std::unordered_map<TFormatKind, std::uint32_t, TFormatHash> FormatIndexes;
    std::vector<std::pair<std::string, std::string>> StatusPairs{{}};
    std::unordered_map<std::string, std::uint32_t> StatusIndexes{{std::string(1, '\0'), 0}};
    std::vector<TAcidChunkData> AcidBodies;
    std::unordered_map<std::size_t, std::uint64_t> WideFrames;
    std::unordered_map<std::size_t, std::uint32_t> FormatsAside;
    std::unordered_map<std::size_t, std::uint32_t> StatusesAside;
};
