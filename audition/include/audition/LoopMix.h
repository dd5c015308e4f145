// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound an audition sends out: the file's samples over and over, and,
// when asked, a click on every beat at a tempo, so that a wrong beat count
// is heard drifting against the loop at once. The first beat of each pass
// clicks higher. The beats are counted from the start of each pass, which
// at the tempo a loop's beats and length give falls on a beat anyway.

#include "audition/AuditionSound.h"

#include "acid/AcidChunkData.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The tempo a file plays at with these properties: a loop's beats over its
// length, a disk-based file's own tempo. None for a one-shot or a body
// without either.
std::optional<double> ClickTempo(const TAcidChunkData& body, std::uint64_t frames, std::uint32_t rate);

class TLoopMix {
public:
    explicit TLoopMix(std::shared_ptr<const TAuditionSound> sound);

    // No tempo: no click. The beat grid stays tied to the start of the pass.
    void SetClickTempo(std::optional<double> bpm);
    std::optional<double> ClickTempo() const { return Bpm; }

    // Fills out (whole frames, interleaved) and moves on; the sound wraps to
    // its start at its end. Samples beyond -1 to 1 are clipped.
    void Render(std::span<float> out);

    std::uint32_t Rate() const { return Sound->Rate; }
    unsigned Channels() const { return Sound->Channels; }
    // The next frame to play, within the sound.
    std::uint64_t Position() const { return At; }

    // Length of a click in frames, and how loud it is at its peak.
    std::size_t ClickFrames() const { return Tick.size(); }
    static constexpr float ClickLevel = 0.5f;

private:
    float ClickAt(std::uint64_t frame) const;

    std::shared_ptr<const TAuditionSound> Sound;
    std::uint64_t At = 0;
    std::optional<double> Bpm;
    double BeatFrames = 0.0; // frames per beat, 0 without a click
    std::vector<float> Tick, Accent;
};
