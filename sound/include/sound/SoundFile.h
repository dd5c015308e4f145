// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The samples of a WAV file, as the analysis wants them: one channel (the
// mean of all), at the file's rate or half of it above 32 kHz, where nothing
// the analysis looks at lies. libsndfile decodes every format the program
// lists: 8 to 32-bit integer, 32 and 64-bit float, and the extensible form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes of a file, read where asked: a file the caller holds open, so that
// the sound is read from the very file that is stamped.
class TSoundBytes {
public:
    virtual ~TSoundBytes() = default;
    virtual std::uint64_t Size() const = 0;
    // False on a read error; got < count at the end of the file.
    virtual bool ReadAt(std::uint64_t offset, void* data, std::size_t count, std::size_t& got) = 0;
};

// Only the start of a long recording is looked at: it tells the tempo and
// key as well as the rest, and keeps the memory of a worker bounded.
inline constexpr double SoundSecondsMax = 300.0;

struct TSoundData {
    std::vector<float> Mono;      // at Rate, at most SoundSecondsMax long
    std::uint32_t Rate = 0;       // of Mono
    std::uint32_t FileRate = 0;   // of the file
    std::uint64_t FileFrames = 0; // the whole file's length in frames
    unsigned Channels = 0;
    double Seconds() const { return FileRate ? static_cast<double>(FileFrames) / FileRate : 0.0; }
};

struct TSoundDecode {
    bool Ok = false;
    std::string Problem; // "cannot read the sound: ..." when not Ok
    TSoundData Data;
};

TSoundDecode DecodeSound(TSoundBytes& bytes);
