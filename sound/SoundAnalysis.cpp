// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundAnalysis.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>

namespace {

// FFTW, beneath aubio, plans its transforms in global state: objects are made
// and freed one at a time.
std::mutex AubioObjects;

template <typename T, void (*Free)(T*)>
struct TAubioFree {
    void operator()(T* p) const
    {
        if (p) {
            std::lock_guard lock(AubioObjects);
            Free(p);
        }
    }
};
using TVec = std::unique_ptr<fvec_t, TAubioFree<fvec_t, del_fvec>>;
using TCvec = std::unique_ptr<cvec_t, TAubioFree<cvec_t, del_cvec>>;
using TFft = std::unique_ptr<aubio_fft_t, TAubioFree<aubio_fft_t, del_aubio_fft>>;
using TSpecdesc = std::unique_ptr<aubio_specdesc_t, TAubioFree<aubio_specdesc_t, del_aubio_specdesc>>;
using TTempo = std::unique_ptr<aubio_tempo_t, TAubioFree<aubio_tempo_t, del_aubio_tempo>>;
using TPitch = std::unique_ptr<aubio_pitch_t, TAubioFree<aubio_pitch_t, del_aubio_pitch>>;

// The magnitudes only: aubio_fft_do works out the phases too, an arc
// tangent a bin, which cost more than the transform itself.
void Magnitudes(aubio_fft_t* fft, const fvec_t* frame, fvec_t* complex, cvec_t* spectrum)
{
    aubio_fft_do_complex(fft, frame, complex);
    aubio_fft_get_norm(complex, spectrum);
}

template <typename F>
auto Made(F make)
{
    std::lock_guard lock(AubioObjects);
    return make();
}

// The short loops people make (one or two bars) are too short for a tempo
// tracker to settle; a loop repeats, so it is played again until this long.
constexpr double TrackSecondsMin = 6.0;

// The opening is the first quarter of the sound; its bass, the lowest note
// at least this share of the frame's strongest.
constexpr std::size_t OpeningShare = 4;
constexpr double BassLevelMin = 0.3;

// Onsets: peaks of the onset strength above its mean by a standard
// deviation, at least 70 ms apart. A one-shot has one; a tempo needs more.
std::size_t CountOnsets(const std::vector<double>& odf, double framesPerSecond)
{
    if (odf.size() < 3)
        return 0;
    double mean = 0.0, square = 0.0;
    for (double v : odf) {
        mean += v;
        square += v * v;
    }
    mean /= static_cast<double>(odf.size());
    const double spread = std::sqrt(std::max(0.0, square / static_cast<double>(odf.size()) - mean * mean));
    const double threshold = mean + spread;
    const auto gap = static_cast<std::size_t>(std::ceil(0.07 * framesPerSecond));
    std::size_t count = 0, last = 0;
    for (std::size_t i = 1; i + 1 < odf.size(); ++i)
        if (odf[i] > threshold && odf[i] >= odf[i - 1] && odf[i] >= odf[i + 1] && (count == 0 || i - last >= gap)) {
            ++count;
            last = i;
        }
    return count;
}
constexpr std::size_t OnsetsMin = 2;

// The onset strength's circular autocorrelation (a loop's end runs into its
// start), from lag 0 up to lagMax frames, over its value at lag 0.
std::vector<double> CircularAutocorrelation(const std::vector<double>& odf, std::size_t lagMax)
{
    const std::size_t n = odf.size();
    double mean = 0.0;
    for (double v : odf)
        mean += v;
    mean /= static_cast<double>(n);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = odf[i] - mean;
    double zero = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        zero += x[i] * x[i];
    if (zero <= 0.0)
        return {};
    std::vector<double> acf(std::min(lagMax, n - 1) + 1, 0.0);
    for (std::size_t lag = 0; lag < acf.size(); ++lag) {
        // Two runs, the second wrapped to the start, rather than a
        // remainder per product.
        double sum = 0.0;
        for (std::size_t i = 0; i + lag < n; ++i)
            sum += x[i] * x[i + lag];
        for (std::size_t i = n - lag; i < n; ++i)
            sum += x[i] * x[i + lag - n];
        acf[lag] = sum / zero;
    }
    return acf;
}

struct TPeak {
    double Lag, Value;
};

// Peaks of the onset strength's repetition between two lags, strongest first,
// each at its lag between frames.
std::vector<TPeak> PeaksBetween(const std::vector<double>& acf, double fromLag, double toLag)
{
    std::vector<TPeak> peaks;
    const auto lagMin = std::max<std::size_t>(2, static_cast<std::size_t>(std::floor(fromLag)));
    const auto lagMax = std::min(acf.size() < 2 ? 0 : acf.size() - 2, static_cast<std::size_t>(std::ceil(toLag)));
    for (std::size_t lag = lagMin; lag <= lagMax; ++lag) {
        const double a = acf[lag - 1], b = acf[lag], c = acf[lag + 1];
        if (b <= 0.0 || b < a || b < c)
            continue;
        const double bend = a - 2.0 * b + c;
        const double shift = bend < 0.0 ? std::clamp(0.5 * (a - c) / bend, -0.5, 0.5) : 0.0;
        peaks.push_back({static_cast<double>(lag) + shift, b});
    }
    std::sort(peaks.begin(), peaks.end(), [](const TPeak& p, const TPeak& q) { return p.Value > q.Value; });
    return peaks;
}

// A chord held through each bar, or a pattern that repeats only by the bar,
// shows its period at the bar rather than at the beat: the strongest
// repetition in the range of bars of 4/4 reads as a tempo too, at less
// weight, as a bar of 3 or of 2 beats reads wrongly.
constexpr double BarReadingShare = 0.5;

// Readings from the onset strength's repetition: its peaks in the range of
// beat periods, and its strongest in the range of bars.
void AddPeriodicityReadings(const std::vector<double>& acf, double framesPerSecond, std::vector<TTempoReading>& out)
{
    if (acf.size() < 8)
        return;
    const std::vector<TPeak> beats = PeaksBetween(acf, framesPerSecond * 60.0 / 260.0, framesPerSecond * 60.0 / 45.0);
    for (std::size_t i = 0; i < beats.size() && i < 3; ++i)
        out.push_back({60.0 * framesPerSecond / beats[i].Lag, beats[i].Value});
    const double bar = PulseBeats * 60.0 * framesPerSecond;
    const std::vector<TPeak> bars = PeaksBetween(acf, bar / SoundTempoMax, bar / SoundTempoMin);
    if (!bars.empty())
        out.push_back({bar / bars.front().Lag, BarReadingShare * bars.front().Value});
}

// An autocorrelation at a lag between frames, the best of the frames either
// side of the nearest, which absorbs the rounding; nothing at lag 0 or past
// the end.
std::optional<double> LikenessAt(const std::vector<double>& acf, double lag)
{
    const auto at = static_cast<std::size_t>(std::lround(lag));
    if (at < 1 || at + 1 >= acf.size())
        return std::nullopt;
    return std::max({acf[at - 1], acf[at], acf[at + 1]});
}

// Likeness at one lag less that at another, each taken from 0; none where
// either lag is out of reach.
double LikenessOver(const std::vector<double>& acf, double lag, double less)
{
    const std::optional<double> a = LikenessAt(acf, lag), b = LikenessAt(acf, less);
    return a && b ? std::max(0.0, *a) - std::max(0.0, *b) : 0.0;
}

// At every whole count's beat period (the length over the count, so that a
// loop of whole beats lines up exactly), how alike the onsets are a beat
// apart and a bar apart. Two bars apart would favour the slower of two
// octaves, whose bar is the faster one's two bars. And the bands' say, as
// TPulseStrength tells.
std::vector<TPulseStrength> PulseStrengths(const std::vector<double>& acf, const std::vector<double>& low,
                                           const std::vector<double>& high, std::size_t frames, double framesPerSecond,
                                           double seconds)
{
    std::vector<TPulseStrength> out;
    if (acf.size() < 3 || frames < 3)
        return out;
    const auto first = static_cast<std::uint32_t>(std::max(1.0, std::ceil(seconds * SoundTempoMin / 60.0)));
    const auto last = static_cast<std::uint32_t>(std::floor(seconds * SoundTempoMax / 60.0));
    for (std::uint32_t beats = first; beats <= last; ++beats) {
        const double period = framesPerSecond * seconds / beats;
        TPulseStrength pulse;
        pulse.Beats = beats;
        double sum = 0.0;
        int count = 0;
        for (const int k : {1, PulseBeats}) {
            // A span of the whole loop repeats whatever the sound.
            if (static_cast<std::uint32_t>(k) >= beats || k * period + 1 >= static_cast<double>(frames))
                continue;
            if (const std::optional<double> likeness = LikenessAt(acf, k * period)) {
                sum += *likeness;
                ++count;
            }
        }
        if (count > 0)
            pulse.Strength = sum / count;
        pulse.LowBeat = LikenessOver(low, period, period / 2.0);
        pulse.HatHalfBeat = LikenessOver(high, period / 2.0, period / 4.0);
        out.push_back(pulse);
    }
    return out;
}

double Hann(std::size_t i, std::size_t n)
{
    return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
}

} // namespace

const char* PitchClassName(int pitchClass)
{
    static constexpr const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names[((pitchClass % 12) + 12) % 12];
}

TSoundFacts AnalyzeSound(const TSoundData& data, bool tempo, bool note)
{
    TSoundFacts facts;
    const std::vector<float>& s = data.Mono;
    if (data.Rate < 4000 || s.empty() || (!tempo && !note))
        return facts;
    const uint_t rate = data.Rate;
    const uint_t size = rate > 16000 ? 4096 : 2048;
    // Pitch and chroma every 46 ms (at 22 kHz); onsets every 12 ms.
    const uint_t hop = size / 4;
    const std::size_t frames = s.size() / hop + 1;
    const double onsetsPerSecond = static_cast<double>(rate) / (size / 16);

    TVec frame(Made([&] { return new_fvec(size); }));
    TVec hopIn(Made([&] { return new_fvec(hop); }));
    TCvec spectrum(Made([&] { return new_cvec(size); }));
    TVec complex(Made([&] { return new_fvec(size); }));
    TFft fft(Made([&] { return new_aubio_fft(size); }));
    // Onsets want time more than frequency: a transform a quarter as long,
    // every quarter of the hop.
    const uint_t onsetSize = size / 4, onsetHop = size / 16;
    TVec onsetFrame(Made([&] { return new_fvec(onsetSize); }));
    TCvec onsetSpectrum(Made([&] { return new_cvec(onsetSize); }));
    TVec onsetComplex(Made([&] { return new_fvec(onsetSize); }));
    TFft onsetFft(tempo ? Made([&] { return new_aubio_fft(onsetSize); }) : nullptr);
    TSpecdesc flux(tempo ? Made([&] { return new_aubio_specdesc("specflux", onsetSize); }) : nullptr);
    TVec fluxOut(Made([&] { return new_fvec(1); }));
    TPitch pitch(note ? Made([&] { return new_aubio_pitch("yinfast", 2048, hop, rate); }) : nullptr);
    TVec pitchOut(Made([&] { return new_fvec(1); }));
    if (!frame || !hopIn || !spectrum || !complex || !fft || !onsetFrame || !onsetSpectrum || !onsetComplex ||
        (tempo && (!flux || !onsetFft)) || (note && !pitch))
        return facts;
    if (pitch) {
        aubio_pitch_set_unit(pitch.get(), "midi");
        aubio_pitch_set_silence(pitch.get(), -70.0f);
    }

    std::vector<float> window(size);
    for (uint_t i = 0; i < size; ++i)
        window[i] = static_cast<float>(Hann(i, size));
    // Pitch classes of the bins from 40 Hz to 5 kHz, where chords and bass
    // lines have their partials: a bass's lowest E is 41 Hz, and without its
    // fundamental the third partial, a fifth above, outweighs it. The bins
    // start no lower than the 8 below each that a peak is weighed against.
    const double binHz = static_cast<double>(rate) / size;
    const auto binLo = std::max<uint_t>(8, static_cast<uint_t>(std::ceil(40.0 / binHz)));
    const uint_t binHi = std::min<uint_t>(size / 2 - 10, static_cast<uint_t>(5000.0 / binHz));
    std::vector<double> power(size / 2 + 1);
    std::vector<double> odf, odfLow, odfHigh;
    odf.reserve(frames);
    std::vector<TPitchFrame> track;
    track.reserve(frames);
    std::vector<double> levels;
    levels.reserve(frames);
    double tonal = 0.0, all = 0.0;
    std::array<double, 128> semitones{};

    for (std::size_t f = 0; note && f < frames; ++f) {
        // The frame centred on this hop; zeros beyond the ends.
        const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(f * hop) - static_cast<std::ptrdiff_t>(size / 2);
        double energy = 0.0;
        for (uint_t i = 0; i < size; ++i) {
            const std::ptrdiff_t at = start + static_cast<std::ptrdiff_t>(i);
            const float v = at >= 0 && static_cast<std::size_t>(at) < s.size() ? s[static_cast<std::size_t>(at)] : 0.0f;
            frame->data[i] = v * window[i];
        }
        for (uint_t i = 0; i < hop; ++i) {
            const std::size_t at = f * hop + i;
            const float v = at < s.size() ? s[at] : 0.0f;
            hopIn->data[i] = v;
            energy += static_cast<double>(v) * v;
        }
        levels.push_back(energy / hop);
        Magnitudes(fft.get(), frame.get(), complex.get(), spectrum.get());
        aubio_pitch_do(pitch.get(), hopIn.get(), pitchOut.get());
        track.push_back({false, pitchOut->data[0], aubio_pitch_get_confidence(pitch.get())});
        // Tonal peaks: bins far above their neighbourhood. In noise hardly
        // any bin stands six times over its neighbours' mean power.
        for (uint_t k = binLo - 8; k <= binHi + 9; ++k)
            power[k] = static_cast<double>(spectrum->norm[k]) * spectrum->norm[k];
        semitones.fill(0.0);
        double around = 0.0;
        for (uint_t k = binLo - 8; k <= binLo + 8; ++k)
            around += power[k];
        for (uint_t k = binLo; k <= binHi; ++k) {
            const double p = power[k];
            all += p;
            const double mean = (around - p) / 16.0;
            if (p > 6.0 * mean) {
                tonal += p;
                if (p >= power[k - 1] && p >= power[k + 1]) {
                    // The peak's own frequency, between bins, from the
                    // parabola through the log powers around it.
                    const double a = std::log(power[k - 1] + 1e-20), b = std::log(p + 1e-20),
                                 c = std::log(power[k + 1] + 1e-20);
                    const double bend = a - 2.0 * b + c;
                    const double shift = bend < 0.0 ? std::clamp(0.5 * (a - c) / bend, -0.5, 0.5) : 0.0;
                    const long midi = std::lround(MidiOfFrequency((k + shift) * binHz));
                    if (midi >= 0 && midi < 128)
                        semitones[static_cast<std::size_t>(midi)] += std::sqrt(p);
                }
            }
            around += power[k + 9] - power[k - 8];
        }
        // A note's overtones land on its octaves, its fifth and its third:
        // counted as pitches of their own they pull the key towards its
        // dominant. Each pitch, from the lowest up, takes back a share of
        // what lies where its overtones fall.
        static constexpr std::pair<std::size_t, double> Overtones[] = {{12, 0.5}, {19, 0.4}, {24, 0.3}, {28, 0.2}};
        double loudest = 0.0;
        for (std::size_t m = 0; m < semitones.size(); ++m) {
            if (semitones[m] <= 0.0)
                continue;
            for (const auto& [up, share] : Overtones)
                if (m + up < semitones.size())
                    semitones[m + up] = std::max(0.0, semitones[m + up] - share * semitones[m]);
            facts.Chroma[m % 12] += semitones[m];
            loudest = std::max(loudest, semitones[m]);
        }
        // The lowest note of the opening: music most often sets out from
        // its tonic chord in root position.
        if (f * hop < s.size() / OpeningShare)
            for (std::size_t m = 0; m < semitones.size(); ++m)
                if (semitones[m] > 0.0 && semitones[m] >= BassLevelMin * loudest) {
                    facts.OpeningBass[m % 12] += semitones[m];
                    break;
                }
    }
    if (tempo) {
        const std::size_t onsetFrames = s.size() / onsetHop + 1;
        odf.reserve(onsetFrames);
        std::vector<float> onsetWindow(onsetSize);
        for (uint_t i = 0; i < onsetSize; ++i)
            onsetWindow[i] = static_cast<float>(Hann(i, onsetSize));
        // Kick and bass below 160 Hz; hats, shakers and rides above 4 kHz.
        std::vector<double> previous(onsetSize / 2 + 1, 0.0);
        const double onsetBinHz = static_cast<double>(rate) / onsetSize;
        const auto lowTop = static_cast<uint_t>(std::ceil(160.0 / onsetBinHz));
        const auto highBottom = std::max(lowTop, static_cast<uint_t>(std::ceil(4000.0 / onsetBinHz)));
        odfLow.reserve(onsetFrames);
        odfHigh.reserve(onsetFrames);
        for (std::size_t f = 0; f < onsetFrames; ++f) {
            const std::ptrdiff_t start =
                static_cast<std::ptrdiff_t>(f * onsetHop) - static_cast<std::ptrdiff_t>(onsetSize / 2);
            for (uint_t i = 0; i < onsetSize; ++i) {
                const std::ptrdiff_t at = start + static_cast<std::ptrdiff_t>(i);
                const float v =
                    at >= 0 && static_cast<std::size_t>(at) < s.size() ? s[static_cast<std::size_t>(at)] : 0.0f;
                onsetFrame->data[i] = v * onsetWindow[i];
            }
            Magnitudes(onsetFft.get(), onsetFrame.get(), onsetComplex.get(), onsetSpectrum.get());
            aubio_specdesc_do(flux.get(), onsetSpectrum.get(), fluxOut.get());
            odf.push_back(fluxOut->data[0]);
            double low = 0.0, high = 0.0;
            for (uint_t k = 1; k < lowTop; ++k) {
                const double m = onsetSpectrum->norm[k];
                low += std::max(0.0, m - previous[k]);
                previous[k] = m;
            }
            // Hats are quiet beside the snare that shares their band: on a
            // compressed scale they count nearer alike.
            for (uint_t k = highBottom; k <= onsetSize / 2; ++k) {
                const double m = std::sqrt(onsetSpectrum->norm[k]);
                high += std::max(0.0, m - previous[k]);
                previous[k] = m;
            }
            odfLow.push_back(low);
            odfHigh.push_back(high);
        }
    }

    if (note) {
        // Sounding: within 40 dB of the loudest hop and above -70 dBFS.
        const double loudest = *std::max_element(levels.begin(), levels.end());
        const double floor = std::max(loudest * 1e-4, 1e-7);
        for (std::size_t f = 0; f < track.size(); ++f)
            track[f].Sounding = levels[f] > floor;
        facts.Pitch = SummarizePitch(track);
        facts.Key = KeyFromChroma(facts.Chroma, facts.OpeningBass);
        facts.Tonalness = all > 0.0 ? tonal / all : 0.0;
        facts.Note = ChooseRootNote(facts.Pitch, facts.Chroma, facts.Key, facts.Tonalness);
    }

    std::vector<TPulseStrength> pulses;
    if (tempo && CountOnsets(odf, onsetsPerSecond) >= OnsetsMin) {
        // Four beats at the slowest tempo, with a frame to spare.
        const auto lagMax =
            static_cast<std::size_t>(std::ceil(onsetsPerSecond * PulseBeats * 60.0 / SoundTempoMin)) + 2;
        const std::vector<double> acf = CircularAutocorrelation(odf, lagMax);
        AddPeriodicityReadings(acf, onsetsPerSecond, facts.Readings);
        // The bands are asked about a beat at most, a second at 60 bpm.
        const auto bandLagMax = static_cast<std::size_t>(std::ceil(onsetsPerSecond * 60.0 / SoundTempoMin)) + 2;
        pulses =
            PulseStrengths(acf, CircularAutocorrelation(odfLow, bandLagMax),
                           CircularAutocorrelation(odfHigh, bandLagMax), odf.size(), onsetsPerSecond, data.Seconds());
        // aubio's beat tracker, over the loop played until it has settled,
        // at half the rate again: beats need no more than 5 kHz.
        const uint_t trackHop = size / 32;
        TTempo tracker(Made([&] { return new_aubio_tempo("specflux", size / 8, trackHop, rate / 2); }));
        TVec out(Made([&] { return new_fvec(1); }));
        TVec in(Made([&] { return new_fvec(trackHop); }));
        if (tracker && out && in) {
            const double seconds = static_cast<double>(s.size()) / rate;
            const int rounds = seconds >= TrackSecondsMin ? 1 : static_cast<int>(std::ceil(TrackSecondsMin / seconds));
            const std::size_t half = s.size() / 2;
            const std::size_t total = half * static_cast<std::size_t>(rounds);
            for (std::size_t at = 0; half > 0 && at + trackHop <= total; at += trackHop) {
                for (uint_t i = 0; i < trackHop; ++i) {
                    const std::size_t k = (at + i) % half;
                    in->data[i] = 0.5f * (s[2 * k] + s[2 * k + 1]);
                }
                aubio_tempo_do(tracker.get(), in.get(), out.get());
            }
            const double bpm = aubio_tempo_get_bpm(tracker.get());
            const double confidence = aubio_tempo_get_confidence(tracker.get());
            if (bpm > 0.0)
                facts.Readings.push_back({bpm, std::clamp(confidence, 0.1, 1.0)});
        }
    }
    if (tempo)
        facts.Beats = ChooseBeatCount(data.Seconds(), facts.Readings, pulses);
    return facts;
}
