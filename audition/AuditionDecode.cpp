// SPDX-License-Identifier: GPL-3.0-or-later
#include "audition/AuditionSound.h"

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// Said after "Cannot play NAME: ", so without a capital or a full stop.
std::string Reason(std::string text)
{
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    // Lowers the first letter only when the second is not a capital: "No such file" becomes "no
    // such file", while a text that opens with an acronym keeps it whole.
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        !std::isupper(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text.empty() ? "cannot be decoded" : text;
}

// Ok keeps its default of false and Sound stays empty, so samples already read are dropped with
// the caller's own decode.
TAuditionDecode Refused(std::string why)
{
    TAuditionDecode decode;
    decode.Problem = Reason(std::move(why));
    return decode;
}

// Closes the handle on every return after the open; copying is deleted because a second owner
// would close it again.
class TSndFile {
public:
    explicit TSndFile(SNDFILE* file) : File(file) {}
    ~TSndFile() { sf_close(File); }
    TSndFile(const TSndFile&) = delete;
    TSndFile& operator=(const TSndFile&) = delete;
    SNDFILE* const File;
};

} // namespace

TAuditionDecode DecodeForAudition(const std::string& path, double secondsMax, const std::atomic<bool>* cancel)
{
    // Opened here rather than by libsndfile, so that a file that cannot be
    // opened says why in the system's words; libsndfile takes the
    // descriptor over and closes it. Built where libsndfile is: POSIX.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Refused(std::strerror(errno));
    SF_INFO info{};
    SNDFILE* opened = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!opened)
        return Refused(sf_strerror(nullptr));
    const TSndFile file(opened);
    if (info.channels <= 0 || info.samplerate <= 0)
        return Refused("no sound format");

    TAuditionDecode decode;
    TAuditionSound& sound = decode.Sound;
    sound.Rate = static_cast<std::uint32_t>(info.samplerate);
    sound.FileChannels = static_cast<unsigned>(info.channels);
    sound.Channels = info.channels >= 2 ? 2 : 1;
    // At 44100 frames per second and 300 seconds this is 13,230,000 frames.
    const auto framesMax = static_cast<std::uint64_t>(secondsMax * info.samplerate);
    // The header's length only sizes the reservation, capped at framesMax; the loop below goes by
    // what is really read.
    if (info.frames > 0)
        sound.Samples.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.frames), framesMax) *
                              sound.Channels);

    constexpr sf_count_t BlockFrames = 16384;
    // Sized by the file's channels, not the one or two kept, because sf_readf_float writes whole
    // frames.
    std::vector<float> block(static_cast<std::size_t>(BlockFrames) * sound.FileChannels);
    std::uint64_t held = 0;
    while (held < framesMax) {
        if (cancel && cancel->load())
            return Refused("stopped");
        // The last request shrinks so that held never passes framesMax: after 807 full blocks of
        // the 13,230,000 frames above, 8,112 are asked for.
        const sf_count_t want = static_cast<sf_count_t>(std::min<std::uint64_t>(BlockFrames, framesMax - held));
        const sf_count_t got = sf_readf_float(file.File, block.data(), want);
        // A file whose data ends before its header says plays what it holds.
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f) {
            // Steps by the file's channels and copies the first ones: with six, frame 2 starts at
            // index 12 and gives samples 12 and 13.
            const float* frame = block.data() + static_cast<std::size_t>(f) * sound.FileChannels;
            sound.Samples.insert(sound.Samples.end(), frame, frame + sound.Channels);
        }
        held += static_cast<std::uint64_t>(got);
    }
    // A read of nothing means the end or an error; only this check tells them apart.
    if (sf_error(file.File) != SF_ERR_NO_ERROR)
        return Refused(sf_strerror(file.File));
    if (held == 0)
        return Refused("the file holds no sound");
    // Tries one frame more, so a file of exactly framesMax frames is not marked as cut.
    // Overwriting block is harmless, its samples being copied already.
    sound.Cut = held >= framesMax && sf_readf_float(file.File, block.data(), 1) == 1;
    decode.Ok = true;
    return decode;
}
