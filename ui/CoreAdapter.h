#pragma once
// The window's view of two core services that are growing: the search in
// batches with cancellation, and the format and length of a WAV file read with
// its ACID properties. The window calls only these; they stand in for the
// core's own declarations until those are in place.

#include "acid/AcidReader.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CoreAdapter {

struct TSearchControl {
    std::function<bool(std::vector<std::string>& batch)> OnBatch; // paths in search order; false stops
    std::size_t BatchSize = 256;
    std::function<void(const std::string& folder, const std::string& reason)> OnFolderError;
    const std::atomic<bool>* Cancel = nullptr; // checked between folders and batches
};

// True when the search ran to its end.
bool SearchWaveFiles(const std::string& folder, bool recurse, const TSearchControl& control);

struct TWaveFormat {
    std::uint16_t FormatTag = 0;
    std::uint16_t Channels = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
    std::uint64_t Frames = 0;
    double Seconds() const { return SampleRate ? static_cast<double>(Frames) / SampleRate : 0.0; }
};

struct TWaveReading {
    TAcidReading Acid;
    std::optional<TWaveFormat> Format;
};

TWaveReading ReadWave(const std::string& path);

} // namespace CoreAdapter
