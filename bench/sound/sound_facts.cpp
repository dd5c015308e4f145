// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what the analysis measures in each file, and what it costs in processor time: the
// readings behind a beat count, the pitch track's summary, the key and the
// tonalness behind a root note, and the time spent decoding and analysing.
//
//   bench_sound_facts FILE...

#include "sound/SoundAnalysis.h"
#include "sound/SoundFile.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Runs each file named on the command line through the decoder and then the analysis, printing its
// readings as it goes. The adapter below hands the decoder a file on disk as bytes readable at any
// offset. Processor time is read around each of the two steps and summed over the files, and the
// closing line sets those sums against the seconds of audio decoded.
class TFileBytes : public TSoundBytes {
public:
    explicit TFileBytes(const char* path) : In(path, std::ios::binary)
    {
        In.seekg(0, std::ios::end);
        Length = static_cast<std::uint64_t>(In.tellg());
    }
    std::uint64_t Size() const override { return Length; }
    bool ReadAt(std::uint64_t offset, void* data, std::size_t count, std::size_t& got) override
    {
        // A read that ran into the end leaves the fail bit set, and seekg would then do nothing,
        // so the state is cleared first.
        In.clear();
        In.seekg(static_cast<std::streamoff>(offset));
        In.read(static_cast<char*>(data), static_cast<std::streamsize>(count));
        got = static_cast<std::size_t>(In.gcount());
        // A short read at the end still succeeds: 64 bytes asked at offset 80 of a 100-byte file
        // give got = 20 and true.
        return !In.bad();
    }

private:
    std::ifstream In;
    std::uint64_t Length = 0;
};

// Processor time, so that other programs on the machine do not count.
double Now()
{
    timespec t{};
    // This clock sums the processor time of all the process's threads; time spent waiting for the
    // disk is left out.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    double audio = 0.0, decoding = 0.0, analysing = 0.0;
    for (int i = 1; i < argc; ++i) {
        TFileBytes bytes(argv[i]);
        double start = Now();
        const TSoundDecode decoded = DecodeSound(bytes);
        // Added before the check, so a file that fails to decode adds its time here but no seconds
        // to audio.
        decoding += Now() - start;
        if (!decoded.Ok) {
            std::printf("%s: %s\n", argv[i], decoded.Problem.c_str());
            continue;
        }
        audio += decoded.Data.Seconds();
        start = Now();
        const TSoundFacts f = AnalyzeSound(decoded.Data, true, true);
        analysing += Now() - start;
        std::printf("%s: %.3f s", argv[i], decoded.Data.Seconds());
        if (f.Beats.Beats)
            std::printf(", %u beats at %.2f bpm (%.2f)", *f.Beats.Beats, f.Beats.Bpm, f.Beats.Sureness);
        else
            std::printf(", no clear tempo");
        std::printf("; readings");
        for (const TTempoReading& r : f.Readings)
            std::printf(" %.1f@%.2f", r.Bpm, r.Weight);
        std::printf("\n    pitch voiced %.2f class %s %.2f; key %s%s match %.2f margin %.2f; tonal %.2f -> %s%s\n",
                    f.Pitch.VoicedShare, f.Pitch.Class ? PitchClassName(*f.Pitch.Class) : "-", f.Pitch.ClassShare,
                    PitchClassName(f.Key.Tonic), f.Key.Minor ? "m" : "", f.Key.Match, f.Key.Margin, f.Tonalness,
                    f.Note.Class ? PitchClassName(*f.Note.Class) : "no clear pitch",
                    f.Note.Class ? (f.Note.FromKey ? " (key)" : " (pitch)") : "");
        // Each pitch class is shown relative to the strongest, which prints as 1.00; with a top of
        // 4, a value of 1 prints 0.25.
        const double top = *std::max_element(f.Chroma.begin(), f.Chroma.end());
        std::printf("    chroma");
        for (int c = 0; c < 12; ++c)
            std::printf(" %s %.2f", PitchClassName(c), top > 0.0 ? f.Chroma[static_cast<std::size_t>(c)] / top : 0.0);
        std::printf("\n");
    }
    // For 120 s of audio, 0.5 s decoding and 1.5 s analysing print as 240x, 80x and together 60x.
    if (audio > 0.0)
        std::printf("%.1f s of audio: decoding %.3f s (%.0fx real time), analysing %.3f s (%.0fx), together %.0fx\n",
                    audio, decoding, audio / decoding, analysing, audio / analysing, audio / (decoding + analysing));
    return 0;
}
