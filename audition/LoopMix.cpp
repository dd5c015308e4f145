// SPDX-License-Identifier: GPL-3.0-or-later
#include "audition/LoopMix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::optional<double> ClickTempo(const TAcidChunkData& body, std::uint64_t frames, std::uint32_t rate)
{
    // Read by the mode's bits, as loop software does with bodies other
    // programs wrote.
    if (body.FlagsLow & 0x0001)
        return std::nullopt;
    if (body.FlagsLow & 0x0008) {
        if (body.Tempo > 0.0f && std::isfinite(body.Tempo))
            return static_cast<double>(body.Tempo);
        return std::nullopt;
    }
    const std::uint32_t beats = static_cast<std::uint32_t>(body.BeatsLow) | (std::uint32_t{body.BeatsHigh} << 16);
    if (beats == 0 || frames == 0 || rate == 0)
        return std::nullopt;
    return beats * 60.0 * rate / static_cast<double>(frames);
}

namespace {

// A short sine burst that dies away fast: heard over drums and pads alike,
// and over before the next beat at any tempo loops are made at. Both
// pitches lie below half of 8 kHz, the lowest rate loops come at, so that
// neither folds back onto the other.
std::vector<float> MakeTick(std::uint32_t rate, double hz)
{
    const auto frames = static_cast<std::size_t>(rate * 0.025);
    std::vector<float> tick(std::max<std::size_t>(frames, 1));
    for (std::size_t i = 0; i < tick.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        tick[i] =
            static_cast<float>(TLoopMix::ClickLevel * std::sin(2.0 * std::numbers::pi * hz * t) * std::exp(-t / 0.006));
    }
    return tick;
}

} // namespace

TLoopMix::TLoopMix(std::shared_ptr<const TAuditionSound> sound)
    : Sound(std::move(sound)), Tick(MakeTick(Sound->Rate, 1000.0)), Accent(MakeTick(Sound->Rate, 2000.0))
{
}

void TLoopMix::SetClickTempo(std::optional<double> bpm)
{
    if (bpm && !(*bpm > 0.0 && std::isfinite(*bpm)))
        bpm.reset();
    Bpm = bpm;
    BeatFrames = bpm ? Sound->Rate * 60.0 / *bpm : 0.0;
}

float TLoopMix::ClickAt(std::uint64_t frame) const
{
    // The beat that began last: beat k starts at the frame nearest k beats in.
    auto beat = static_cast<std::uint64_t>(static_cast<double>(frame) / BeatFrames);
    const auto start = [&](std::uint64_t k) { return static_cast<std::uint64_t>(std::llround(k * BeatFrames)); };
    if (start(beat + 1) <= frame)
        ++beat;
    else if (beat > 0 && start(beat) > frame)
        --beat;
    const std::uint64_t offset = frame - start(beat);
    const std::vector<float>& tick = beat == 0 ? Accent : Tick;
    return offset < tick.size() ? tick[static_cast<std::size_t>(offset)] : 0.0f;
}

void TLoopMix::Render(std::span<float> out)
{
    const unsigned channels = Sound->Channels;
    const std::uint64_t frames = Sound->Frames();
    const std::size_t count = frames ? out.size() / channels : 0;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(count * channels), out.end(), 0.0f);
    for (std::size_t f = 0; f < count; ++f) {
        if (At >= frames)
            At = 0;
        const float click = BeatFrames > 0.0 ? ClickAt(At) : 0.0f;
        const float* in = Sound->Samples.data() + At * channels;
        float* to = out.data() + f * channels;
        for (unsigned c = 0; c < channels; ++c)
            to[c] = std::clamp(in[c] + click, -1.0f, 1.0f);
        ++At;
    }
}
