// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checksum of the journal's records: CRC-32C (Castagnoli), the one that
// processors compute with an instruction of their own, since a run takes one
// per changed file.

#include <cstddef>
#include <cstdint>

// With the processor's instruction where it has one.
std::uint32_t Crc32c(const std::uint8_t* data, std::size_t count);
// Byte tables only, as on a processor without it: the same value.
std::uint32_t Crc32cPortable(const std::uint8_t* data, std::size_t count);
