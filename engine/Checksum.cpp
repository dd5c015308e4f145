// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Checksum.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <nmmintrin.h>
#define BEATSTAMP_CRC32C_SSE42 1
#endif

namespace {

using TCrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Tables for eight bytes a step.
constexpr TCrcTables CrcTables()
{
    TCrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // One turn for each bit, lowest first; 0x82F63B78 is the CRC-32C polynomial with its bits
        // reversed.
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0x82F63B78u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    // t[k][i] is the effect of byte i with k zero bytes after it, so row 0 must be complete before
    // the others.
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t k = 1; k < 8; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

constexpr TCrcTables Crc = CrcTables();

std::uint32_t Load32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

#ifdef BEATSTAMP_CRC32C_SSE42
// The attribute allows the instructions in this function alone; call it only where HasSse42 holds.
__attribute__((target("sse4.2"))) std::uint32_t Crc32cSse42(const std::uint8_t* data, std::size_t count)
{
    std::uint64_t c = 0xFFFFFFFFu;
    for (; count >= 8; data += 8, count -= 8) {
        std::uint64_t word;
        // data may have any alignment, hence the copy.
        std::memcpy(&word, data, sizeof word);
        c = _mm_crc32_u64(c, word);
    }
    auto c32 = static_cast<std::uint32_t>(c);
    for (; count > 0; ++data, --count)
        c32 = _mm_crc32_u8(c32, *data);
    return c32 ^ 0xFFFFFFFFu;
}

// Reads false until this file's initializers have run; an earlier caller gets the same sum from
// the tables.
const bool HasSse42 = __builtin_cpu_supports("sse4.2");
#endif

} // namespace

std::uint32_t Crc32cPortable(const std::uint8_t* data, std::size_t count)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (; count >= 8; data += 8, count -= 8) {
        // The running sum is four bytes wide, so it mixes into the first half only.
        const std::uint32_t one = Load32(data) ^ c;
        const std::uint32_t two = Load32(data + 4);
        // Byte 0 has seven bytes after it and takes table 7, byte 7 takes table 0.
        c = Crc[7][one & 0xFFu] ^ Crc[6][(one >> 8) & 0xFFu] ^ Crc[5][(one >> 16) & 0xFFu] ^ Crc[4][one >> 24] ^
            Crc[3][two & 0xFFu] ^ Crc[2][(two >> 8) & 0xFFu] ^ Crc[1][(two >> 16) & 0xFFu] ^ Crc[0][two >> 24];
    }
    // Of 20 bytes, two steps above take 16 and this loop 4.
    for (; count > 0; ++data, --count)
        c = Crc[0][(c ^ *data) & 0xFFu] ^ (c >> 8);
    // With no bytes the two inversions cancel and the result is 0.
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t Crc32c(const std::uint8_t* data, std::size_t count)
{
#ifdef BEATSTAMP_CRC32C_SSE42
    if (HasSse42)
        return Crc32cSse42(data, count);
#endif
    return Crc32cPortable(data, count);
}
