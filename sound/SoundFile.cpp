// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <array>

namespace {

// Decodes a sound, read through TSoundBytes, into mono floats for the analysis, by way of
// libsndfile's virtual I/O. DecodeSound hands the library a set of callbacks that share one
// TCursor, which holds the read position and whether a read has failed. Frames then come in
// blocks, are averaged to one channel and, above 32 kHz, pass through THalver. The result is Ok
// only when the wanted frames were all read without an error.
struct TCursor {
    TSoundBytes& Bytes;
    sf_count_t At = 0;
    bool Failed = false;
};

sf_count_t FileLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<TCursor*>(user)->Bytes.Size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    auto* cursor = static_cast<TCursor*>(user);
    const sf_count_t size = static_cast<sf_count_t>(cursor->Bytes.Size());
    sf_count_t to = offset;
    if (whence == SEEK_CUR)
        to = cursor->At + offset;
    else if (whence == SEEK_END)
        to = size + offset;
    // A place before the start is refused and the position stays as it was; one past the end is
    // accepted.
    if (to < 0)
        return -1;
    cursor->At = to;
    return to;
}

sf_count_t Read(void* data, sf_count_t count, void* user)
{
    auto* cursor = static_cast<TCursor*>(user);
    if (count <= 0)
        return 0;
    std::size_t got = 0;
    if (!cursor->Bytes.ReadAt(static_cast<std::uint64_t>(cursor->At), data, static_cast<std::size_t>(count), got)) {
        // libsndfile sees only a count of 0, the same as at the end of the data; the flag lets
        // DecodeSound report a read error instead.
        cursor->Failed = true;
        return 0;
    }
    cursor->At += static_cast<sf_count_t>(got);
    return static_cast<sf_count_t>(got);
}

sf_count_t Write(const void*, sf_count_t, void*)
{
    return 0; // opened for reading only
}

sf_count_t Tell(void* user)
{
    return static_cast<TCursor*>(user)->At;
}

// Halves the rate with a short half-band low-pass, so that what lies above
// the new Nyquist frequency (cymbals, noise) does not fold down onto the
// pitches the analysis counts.
class THalver {
public:
    // Takes the next samples and appends one output for every second input.
    void Push(const float* x, std::size_t count, std::vector<float>& out)
    {
        Line.insert(Line.end(), x, x + count);
        std::size_t at = Next;
        // An output needs 11 samples on the line, so the last few wait for the next call. A first
        // block of 4096 joins the 5 starting zeros to make 4101, gives 2046 outputs and leaves 9
        // samples.
        for (; at + Taps.size() <= Line.size(); at += 2) {
            float y = 0.0f;
            for (std::size_t i = 0; i < Taps.size(); ++i)
                y += Taps[i] * Line[at + i];
            out.push_back(y);
        }
        // Keep what the next outputs still reach back to.
        const std::size_t keep = std::min(at, Line.size());
        Line.erase(Line.begin(), Line.begin() + static_cast<std::ptrdiff_t>(keep));
        Next = at - keep;
    }
    // The last outputs, with zeros after the end.
    void Finish(std::vector<float>& out)
    {
        // Five zeros let the window centre on the last input: 5 samples give 3 outputs, 4 give 2,
        // and an empty sound gives none.
        const std::vector<float> zeros(Taps.size() / 2, 0.0f);
        Push(zeros.data(), zeros.size(), out);
    }

private:
    // The taps sum to about 1, which keeps the level of low frequencies unchanged.
    static constexpr std::array<float, 11> Taps = {0.0061f, 0.0f, -0.0490f, 0.0f, 0.2930f, 0.5f,
                                                   0.2930f, 0.0f, -0.0490f, 0.0f, 0.0061f};
    // Starts with the zeros before the first sample, so that output j is
    // centred on input 2j.
    std::vector<float> Line = std::vector<float>(Taps.size() / 2, 0.0f);
    std::size_t Next = 0;
};

} // namespace

TSoundDecode DecodeSound(TSoundBytes& bytes)
{
    TSoundDecode result;
    TCursor cursor{bytes};
    SF_VIRTUAL_IO io{FileLength, Seek, Read, Write, Tell};
    SF_INFO info{};
    // The library keeps the pointer to the cursor and passes it to each callback, so the cursor
    // must outlive the open file.
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &cursor);
    if (!file) {
        result.Problem = std::string("cannot read the sound: ") + (cursor.Failed ? "read error" : sf_strerror(nullptr));
        return result;
    }
    TSoundData& data = result.Data;
    data.FileRate = static_cast<std::uint32_t>(info.samplerate);
    data.FileFrames = static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0));
    data.Channels = static_cast<unsigned>(info.channels);
    const bool halve = info.samplerate > 32000;
    data.Rate = halve ? data.FileRate / 2 : data.FileRate;
    // Decoding stops after SoundSecondsMax seconds, while FileFrames still tells the whole length.
    const auto framesMax = static_cast<sf_count_t>(SoundSecondsMax * info.samplerate);
    const sf_count_t wanted = std::min(info.frames, framesMax);
    data.Mono.reserve(static_cast<std::size_t>(halve ? wanted / 2 + 1 : wanted));

    constexpr sf_count_t Block = 4096;
    std::vector<float> block(static_cast<std::size_t>(Block * std::max(info.channels, 1)));
    THalver halver;
    std::vector<float> mixed(static_cast<std::size_t>(Block));
    // The mean of the channels, so that a mix stays in range: 0.5 and -0.1 give 0.2.
    const float scale = 1.0f / static_cast<float>(std::max(info.channels, 1));
    sf_count_t done = 0;
    while (done < wanted) {
        const sf_count_t got = sf_readf_float(file, block.data(), std::min(Block, wanted - done));
        if (got <= 0)
            break;
        const auto frames = static_cast<std::size_t>(got);
        const auto channels = static_cast<std::size_t>(info.channels);
        for (std::size_t f = 0; f < frames; ++f) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c)
                sum += block[f * channels + c];
            mixed[f] = sum * scale;
        }
        if (halve)
            halver.Push(mixed.data(), frames, data.Mono);
        else
            data.Mono.insert(data.Mono.end(), mixed.begin(), mixed.begin() + static_cast<std::ptrdiff_t>(frames));
        done += got;
    }
    if (halve)
        halver.Finish(data.Mono);
    // The error and its text are fetched before sf_close, which frees the handle they are asked
    // of.
    const bool failed = cursor.Failed || sf_error(file) != SF_ERR_NO_ERROR;
    const std::string why = cursor.Failed ? std::string("read error") : std::string(sf_strerror(file));
    sf_close(file);
    // A file that announces more frames than its data holds fails here, though Mono already has
    // what was read.
    if (failed || done < wanted) {
        result.Problem = "cannot read the sound: " + (failed ? why : std::string("the data ends early"));
        return result;
    }
    result.Ok = true;
    return result;
}
