// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file's samples as the audition plays them: at the file's own rate, as
// floats from -1 to 1, one or two channels (the first two of a file with
// more, its front left and right). libsndfile decodes every format the list
// shows: 8 to 32-bit integer, 32 and 64-bit float, and the extensible form.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Only the start of a long recording is held: a loop is far shorter, and an
// hour of stereo would take over a gigabyte.
inline constexpr double AuditionSecondsMax = 300.0;

struct TAuditionSound {
    std::vector<float> Samples; // interleaved, Channels to a frame
    std::uint32_t Rate = 0;
    unsigned Channels = 0;     // 1 or 2
    unsigned FileChannels = 0; // as the file has them
    bool Cut = false;          // the file is longer than what is held
    std::uint64_t Frames() const { return Channels ? Samples.size() / Channels : 0; }
};

struct TAuditionDecode {
    bool Ok = false;
    std::string Problem; // why the file cannot be played, when not Ok
    TAuditionSound Sound;
};

// Reads the file at path (bytes, as the system names it). A set cancel
// stops the reading between blocks; what was read is then dropped.
TAuditionDecode DecodeForAudition(const std::string& path, double secondsMax = AuditionSecondsMax,
                                  const std::atomic<bool>* cancel = nullptr);
