// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds RIFF files byte by byte for tests, including broken ones.

#include "acid/AcidChunkData.h"

#include <cstdint>
#include <string>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

// One chunk: id, size field, data, and a pad byte when the size is odd
// (unless pad is false). The size field can be given apart from the data.
TBytes Chunk(const std::string& id, const TBytes& data, bool pad = true);
TBytes ChunkWithSize(const std::string& id, std::uint32_t sizeField, const TBytes& data);
// "RIFF", size (8 + ... computed unless given), "WAVE", then the chunks.
TBytes RiffWave(const std::vector<TBytes>& chunks);
TBytes RiffForm(const std::string& riffId, const std::string& formType, const std::vector<TBytes>& chunks);
// A 16-byte PCM "fmt " chunk (mono, 8 kHz, 16-bit).
TBytes FmtChunk(std::uint32_t size = 16);
TBytes Bytes(std::size_t count, std::uint8_t fill);
TBytes Concat(const std::vector<TBytes>& parts);
std::uint32_t Le32At(const TBytes& bytes, std::size_t offset);
void SetLe32(TBytes& bytes, std::size_t offset, std::uint32_t value);
std::string Hex(const TBytes& bytes);
// The 24 body bytes as they go to disk.
TBytes BodyBytes(const TAcidChunkData& data);
// A body with the fields a stamp sets.
TBytes AcidBody(std::uint16_t flags, std::uint16_t note, std::uint16_t beats, float tempo);
