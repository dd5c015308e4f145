/*
 * Turns the core's file search and wave readers into the two calls declared for the window. The
 * search gathers its full list of paths first, then hands it out in batches, and can be cancelled
 * between them. Reading a file joins its ACID properties and its format, where a format that
 * cannot be read is left empty.
 */
#include "ui/CoreAdapter.h"

#include "acid/AcidChunkApi.h"
#include "acid/WaveLayout.h"
#include "search/FindWaveFiles.h"

#include <algorithm>

namespace CoreAdapter {

bool SearchWaveFiles(const std::string& folder, bool recurse, const TSearchControl& control)
{
    std::vector<std::string> found;
    ::SearchWaveFiles(folder, recurse, found);
    // A size of 0 would never advance the loop, so it counts as 1. Five paths with a size of 2 go
    // out as 2, 2 and 1.
    const std::size_t size = std::max<std::size_t>(1, control.BatchSize);
    for (std::size_t first = 0; first < found.size(); first += size) {
        if (control.Cancel && control.Cancel->load())
            return false;
        const std::size_t last = std::min(found.size(), first + size);
        std::vector<std::string> batch(std::make_move_iterator(found.begin() + static_cast<std::ptrdiff_t>(first)),
                                       std::make_move_iterator(found.begin() + static_cast<std::ptrdiff_t>(last)));
        if (!control.OnBatch(batch))
            return false;
    }
    // A cancel during the last batch still makes the search report false.
    return !(control.Cancel && control.Cancel->load());
}

namespace {

std::optional<TWaveFormat> ReadFormat(const std::string& path)
{
    TRiffFile file(TFileIo::System());
    if (OpenWaveFile(file, path, TFileIo::System(), false).Reason != TSkipReason::None)
        return std::nullopt;
    const TWaveLayout layout = WalkWave(file, false);
    std::uint8_t fmt[16] = {};
    std::optional<TWaveFormat> format;
    if (layout.Fmt && layout.Fmt->Size >= 16) {
        file.Seek(layout.Fmt->DataOffset);
    }
    if (layout.Fmt && layout.Fmt->Size >= 16 && file.Read(fmt, 16) == TRiffStatus::Ok) {
        TWaveFormat f;
        f.FormatTag = static_cast<std::uint16_t>(fmt[0] | fmt[1] << 8);
        f.Channels = static_cast<std::uint16_t>(fmt[2] | fmt[3] << 8);
        f.SampleRate = ReadLe32(fmt + 4);
        f.BlockAlign = static_cast<std::uint16_t>(fmt[12] | fmt[13] << 8);
        f.BitsPerSample = static_cast<std::uint16_t>(fmt[14] | fmt[15] << 8);
        // The block size is a divisor below. 176400 data bytes in blocks of 4 are 44100 frames; an
        // incomplete last block is not counted.
        if (f.BlockAlign != 0 && f.SampleRate != 0) {
            f.Frames = layout.Data ? layout.Data->Size / f.BlockAlign : 0;
            format = f;
        }
    }
    file.Close();
    return format;
}

} // namespace

TWaveReading ReadWave(const std::string& path)
{
    TWaveReading reading;
    reading.Acid = ReadAcidProperties(path);
    reading.Format = ReadFormat(path);
    return reading;
}

} // namespace CoreAdapter
