// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundRules.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The reading itself is the likeliest. Half and double are the usual slips
// of tempo detection, and nearly as likely: which of two octaves is the beat
// is left to the tempo's own weight. Three halves and two thirds are the
// slips of a swung or triplet feel.
struct TRatio {
    double Factor;
    double Prior;
};
constexpr TRatio Ratios[] = {{1.0, 1.0}, {2.0, 0.8},       {0.5, 0.8}, {1.5, 0.2}, {2.0 / 3.0, 0.2},
                             {3.0, 0.1}, {1.0 / 3.0, 0.1}, {4.0, 0.1}, {0.25, 0.1}};

double CountPrior(std::uint32_t beats)
{
    if (beats % 4 == 0)
        return 1.0;
    return beats % 2 == 0 ? 0.5 : 0.3;
}

// Loops are made 1, 2, 4, 8 or 16 bars long, seldom 3, 5 or 6: among the
// counts the evidence holds, one of other whole bars weighs half. Whether
// there is a tempo at all is not its say.
double BarsPrior(std::uint32_t beats)
{
    if (beats % 4 != 0)
        return 1.0;
    const std::uint32_t bars = beats / 4;
    return (bars & (bars - 1)) == 0 ? 1.0 : 0.5;
}

// Listeners tap most readily near 120 bpm; an octave away weighs 0.61.
constexpr double TempoSpreadOctaves = 1.0;
double TempoPrior(double bpm)
{
    const double octaves = std::log2(bpm / 120.0) / TempoSpreadOctaves;
    return std::exp(-0.5 * octaves * octaves);
}

// The most whole counts one reading is tried at; only a recording of hours
// comes near it.
constexpr double MaxCountsPerReading = 2000;

} // namespace

TBeatChoice ChooseBeatCount(double seconds, std::span<const TTempoReading> readings,
                            std::span<const TPulseStrength> pulses)
{
    TBeatChoice choice;
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return choice;
    std::map<std::uint32_t, double> scores;
    double weights = 0.0;
    for (const TTempoReading& reading : readings) {
        if (!(reading.Bpm > 0.0) || !(reading.Weight > 0.0) || !std::isfinite(reading.Bpm) ||
            !std::isfinite(reading.Weight))
            continue;
        weights += reading.Weight;
        for (const TRatio& ratio : Ratios) {
            const double bpm = reading.Bpm * ratio.Factor;
            const double lo = std::ceil(seconds * bpm * (1.0 - SoundTempoTolerance) / 60.0);
            const double hi = std::floor(seconds * bpm * (1.0 + SoundTempoTolerance) / 60.0);
            if (hi - lo > MaxCountsPerReading)
                continue;
            for (double m = std::max(lo, 1.0); m <= hi; m += 1.0) {
                const double at = 60.0 * m / seconds;
                if (at < SoundTempoMin || at > SoundTempoMax)
                    continue;
                const double off = (at - bpm) / bpm / (SoundTempoTolerance / 2.0);
                const auto beats = static_cast<std::uint32_t>(m);
                scores[beats] +=
                    reading.Weight * ratio.Prior * std::exp(-0.5 * off * off) * CountPrior(beats) * TempoPrior(at);
            }
        }
    }
    // Whether there is a tempo at all is the readings' say, as it would be
    // without the pulses: they are measured on a scale of their own, on
    // which some count of any sound, noise too, repeats a little. They help
    // choose the count.
    double heard = 0.0;
    for (const auto& [beats, score] : scores)
        heard = std::max(heard, score);
    if (heard <= 0.0 || heard < BeatEvidenceMin * weights)
        return choice;
    const auto positive = [](double v) { return std::isfinite(v) ? std::max(0.0, v) : 0.0; };
    for (const TPulseStrength& pulse : pulses) {
        const double at = 60.0 * pulse.Beats / seconds;
        if (pulse.Beats == 0 || at < SoundTempoMin || at > SoundTempoMax)
            continue;
        const double strength = PulseWeight * positive(pulse.Strength) + LowBandWeight * positive(pulse.LowBeat) +
                                HatBandWeight * positive(pulse.HatHalfBeat);
        if (strength > 0.0)
            scores[pulse.Beats] += strength * CountPrior(pulse.Beats) * TempoPrior(at);
    }
    double total = 0.0, best = 0.0;
    std::uint32_t bestBeats = 0;
    for (const auto& [beats, evidence] : scores) {
        const double score = evidence * BarsPrior(beats);
        total += score;
        if (score > best) {
            best = score;
            bestBeats = beats;
        }
    }
    choice.Beats = bestBeats;
    choice.Bpm = 60.0 * bestBeats / seconds;
    choice.Sureness = best / total;
    return choice;
}

double MidiOfFrequency(double hz)
{
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

int PitchClassOfMidi(double midi)
{
    const long nearest = std::lround(midi);
    return static_cast<int>(((nearest % 12) + 12) % 12);
}

TPitchSummary SummarizePitch(std::span<const TPitchFrame> frames)
{
    TPitchSummary summary;
    std::array<std::size_t, 12> classes{};
    std::size_t sounding = 0, voiced = 0;
    for (const TPitchFrame& frame : frames) {
        if (!frame.Sounding)
            continue;
        ++sounding;
        if (frame.Midi <= 0.0 || frame.Confidence < PitchConfidenceMin)
            continue;
        ++voiced;
        ++classes[PitchClassOfMidi(frame.Midi)];
    }
    if (sounding == 0 || voiced == 0)
        return summary;
    summary.VoicedShare = static_cast<double>(voiced) / sounding;
    const auto top = std::max_element(classes.begin(), classes.end());
    summary.Class = static_cast<int>(top - classes.begin());
    summary.ClassShare = static_cast<double>(*top) / voiced;
    return summary;
}

namespace {

// Krumhansl and Kessler's probe-tone ratings: how well each degree of the
// scale fits a major or minor key, tonic first.
constexpr std::array<double, 12> MajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> MinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

double Correlation(const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int tonic)
{
    double meanC = 0.0, meanP = 0.0;
    for (int i = 0; i < 12; ++i) {
        meanC += chroma[i];
        meanP += profile[i];
    }
    meanC /= 12.0;
    meanP /= 12.0;
    double cross = 0.0, varC = 0.0, varP = 0.0;
    for (int i = 0; i < 12; ++i) {
        const double c = chroma[(tonic + i) % 12] - meanC;
        const double p = profile[i] - meanP;
        cross += c * p;
        varC += c * c;
        varP += p * p;
    }
    if (varC <= 0.0 || varP <= 0.0)
        return 0.0;
    return cross / std::sqrt(varC * varP);
}

} // namespace

TKeyChoice KeyFromChroma(const std::array<double, 12>& chroma, const std::array<double, 12>& openingBass)
{
    double bass = 0.0;
    for (double v : openingBass)
        bass += std::max(0.0, v);
    TKeyChoice best;
    double bestScore = -3.0;
    std::array<double, 12> perTonic{};
    perTonic.fill(-3.0);
    for (int tonic = 0; tonic < 12; ++tonic)
        for (const bool minor : {false, true}) {
            const double match = Correlation(chroma, minor ? MinorProfile : MajorProfile, tonic);
            // Only between keys the chroma itself fits.
            const double score =
                match + (bass > 0.0 && match >= KeyMatchMin
                             ? OpeningBassWeight * std::max(0.0, openingBass[static_cast<std::size_t>(tonic)]) / bass
                             : 0.0);
            perTonic[tonic] = std::max(perTonic[tonic], score);
            if (score > bestScore) {
                bestScore = score;
                best.Match = match;
                best.Tonic = tonic;
                best.Minor = minor;
            }
        }
    double other = -3.0;
    for (int tonic = 0; tonic < 12; ++tonic)
        if (tonic != best.Tonic)
            other = std::max(other, perTonic[tonic]);
    best.Margin = bestScore - other;
    return best;
}

TNoteChoice ChooseRootNote(const TPitchSummary& pitch, const std::array<double, 12>& chroma, const TKeyChoice& key,
                           double tonalness)
{
    TNoteChoice note;
    const double strongest = *std::max_element(chroma.begin(), chroma.end());
    if (pitch.Class && pitch.VoicedShare >= VoicedShareMin && pitch.ClassShare >= ClassShareMin &&
        chroma[static_cast<std::size_t>(*pitch.Class)] >= ChromaPresenceMin * strongest) {
        note.Class = pitch.Class;
        note.Sureness = std::clamp(pitch.VoicedShare * pitch.ClassShare, 0.0, 1.0);
        return note;
    }
    if (tonalness >= TonalnessMin && key.Match >= KeyMatchMin) {
        note.Class = key.Tonic;
        note.FromKey = true;
        // A key whose tonic another key nearly matches as well (its relative,
        // its fifth) is a guess between them.
        note.Sureness = std::clamp(key.Match, 0.0, 1.0) * std::clamp(key.Margin / 0.2, 0.2, 1.0);
    }
    return note;
}
