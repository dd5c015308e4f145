// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 24-byte body of a RIFF "acid" chunk, as loop software reads it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

// Ten 16-bit words and a float, little-endian on disk. The usual reading of the
// format has a 32-bit flags field at 0 and a 32-bit beat count at 12; we only
// ever set their low words, so the high words stay zero.
struct TAcidChunkData {
    std::uint16_t FlagsLow;
    std::uint16_t FlagsHigh;
    std::uint16_t RootNote; // MIDI note number, 60 is C
    std::uint16_t Reserved6;
    std::uint16_t Reserved8;
    std::uint16_t Reserved10;
    std::uint16_t BeatsLow;
    std::uint16_t BeatsHigh;
    std::uint16_t MeterDenominator;
    std::uint16_t MeterNumerator;
    float Tempo; // beats per minute
};

inline constexpr std::size_t AcidBodySize = 24;

static_assert(sizeof(TAcidChunkData) == AcidBodySize);
static_assert(std::is_standard_layout_v<TAcidChunkData>);
static_assert(std::is_trivially_copyable_v<TAcidChunkData>);
static_assert(offsetof(TAcidChunkData, RootNote) == 4);
static_assert(offsetof(TAcidChunkData, BeatsLow) == 12);
static_assert(offsetof(TAcidChunkData, MeterDenominator) == 16);
static_assert(offsetof(TAcidChunkData, Tempo) == 20);
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

// Whole flag words, one per mode. They are used as values, never bit by bit.
inline constexpr std::uint16_t AcidFlagsOneShot = 0x0001;
inline constexpr std::uint16_t AcidFlagsLoop = 0x0016;
inline constexpr std::uint16_t AcidFlagsDiskBased = 0x001A;
inline constexpr std::uint16_t AcidFlagsDiskBasedTempo = 0x001E;

using TAcidBodyBytes = std::array<std::uint8_t, AcidBodySize>;

// Explicit little-endian conversion, so a big-endian host writes the same bytes.
TAcidBodyBytes EncodeAcidChunkData(const TAcidChunkData& data);
TAcidChunkData DecodeAcidChunkData(const std::uint8_t* bytes);
