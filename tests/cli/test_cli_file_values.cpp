// SPDX-License-Identifier: GPL-3.0-or-later
// beatstamp-cli taking each file's values from the file: a folder of loops of
// different lengths, formats and names, made by sox, stamped with
// --beats auto, and every body read back by libsndfile's sndfile-info.

#include "support/Sox.h"
#include "support/Spawn.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TSpawnResult Cli(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{BEATSTAMP_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(argv);
}

// A field of the file's acid chunk as sndfile-info reads it.
std::string AcidField(const std::string& path, const std::string& name)
{
    return SndfileAcidField(SndfileInfo(path), name);
}

struct TLoop {
    const char* Name;
    const char* Format; // sox's format options
    const char* Frames; // sox length in frames, worked out from the comment
    // Beats as sndfile-info prints them, or the line's mark when the file is
    // left: at the tempo in the name, and at 120 bpm.
    const char* AtNameTempo;
    const char* At120;
    const char* RootNote; // with --note name, as sndfile-info prints it
    const char* Key;      // the same as a dry run names it
    bool KeyInName;
    const char* DiskTempo; // with --disk-based --tempo name, or the line's mark
};

// Different lengths, rates and sample formats; names with and without tempo
// and key.
const TLoop Loops[] = {
    // 2 s: 4 beats at 120.
    {"Drums_120bpm", "-r 48000 -c 2 -b 24 -e signed-integer", "96000s", "4", "4", "0x3C", "Don't Transpose", false,
     "120.000000"},
    // 8 beats at 124 bpm = 3.870968 s; 7.74 beats at 120.
    {"Bass_Loop_124bpm_F#m", "-r 22050 -c 1 -b 8 -e unsigned-integer", "85355s", "8",
     " (not changed: 7.74 beats at 120 bpm, not a whole number)", "0x42", "F#", true, "124.000000"},
    // 3 beats at 92.5 bpm = 1.945946 s; 3.89 beats at 120.
    {"Pad_92.5bpm_Bb", "-r 44100 -c 2 -b 16 -e signed-integer", "85816s", "3",
     " (not changed: 3.89 beats at 120 bpm, not a whole number)", "0x46", "A#", true, "92.500000"},
    // 16 beats at 90 bpm = 10.666667 s; 21.33 beats at 120.
    {"Keys_Loop_90_Am", "-r 8000 -c 1 -b 32 -e floating-point", "85333s", "16",
     " (not changed: 21.33 beats at 120 bpm, not a whole number)", "0x45", "A", true, "90.000000"},
    // 1 beat at 140 bpm = 0.428571 s; 0.86 beats at 120.
    {"Hat_140_BPM", "-r 48000 -c 1 -b 16 -e signed-integer", "20571s", "1",
     " (not changed: 0.86 beats at 120 bpm, not a whole number)", "0x3C", "Don't Transpose", false, "140.000000"},
    // 6 s: 12.6 beats at 126, 12 at 120.
    {"Fill_126bpm_Eb", "-r 22050 -c 2 -b 24 -e signed-integer", "132300s",
     " (not changed: 12.60 beats at 126 bpm, not a whole number)", "12", "0x3F", "D#", true, "126.000000"},
    // 4 beats at 45 bpm = 5.333333 s; 10.67 beats at 120. Below the stored range.
    {"Break_45bpm_G", "-r 8000 -c 1 -b 16 -e signed-integer", "42667s", "4",
     " (not changed: 10.67 beats at 120 bpm, not a whole number)", "0x43", "G", true,
     " (not changed: tempo 45 out of range)"},
    // 1 s, no tempo in the name: 2 beats at 120.
    {"Kick_01", "-r 8000 -c 1 -b 8 -e unsigned-integer", "8000s", " (not changed: no tempo in the name)", "2", "0x3C",
     "Don't Transpose", false, " (not changed: no tempo in the name)"},
};

class CliFileValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const TLoop& loop : Loops) {
            const TSpawnResult run = SoxTone(Path(loop), loop.Format, loop.Frames);
            ASSERT_TRUE(run.ExitedWith(0)) << loop.Name << "\n" << run.Err;
        }
    }

    std::string Path(const TLoop& loop) const { return Dir.File(std::string(loop.Name) + ".wav"); }

    // Runs a stamp over the folder; each file's mark after its path.
    std::map<std::string, std::string> Stamp(std::vector<std::string> args, int exit)
    {
        args.insert(args.begin(), "stamp");
        args.push_back(Dir.Path());
        const TSpawnResult run = Cli(args);
        EXPECT_EQ(run.Exit, exit) << run.Out << run.Err;
        std::map<std::string, std::string> marks;
        std::istringstream in(run.Out);
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find(Dir.Path() + "/");
            EXPECT_NE(at, std::string::npos) << line;
            if (at == std::string::npos)
                continue;
            const std::string rest = line.substr(at + Dir.Path().size() + 1);
            const std::size_t end = rest.find(".wav") + 4;
            marks[rest.substr(0, end - 4)] = rest.substr(end);
        }
        EXPECT_EQ(marks.size(), std::size(Loops)) << run.Out;
        return marks;
    }

    TTempDir Dir;
};

// A loop body as sndfile-info reads it, or no chunk at all for a file left.
void ExpectLoop(const std::string& path, const std::string& mark, const std::string& beats,
                const std::string& expectedMark, const std::string& rootNote)
{
    if (beats[0] == ' ') {
        EXPECT_EQ(mark, beats);
        EXPECT_EQ(AcidField(path, "Flags"), "(no acid chunk)");
        return;
    }
    EXPECT_EQ(mark, expectedMark);
    EXPECT_EQ(AcidField(path, "Flags"), "0x0016");
    EXPECT_EQ(AcidField(path, "Beats"), beats);
    EXPECT_EQ(AcidField(path, "Root note"), rootNote);
    EXPECT_EQ(AcidField(path, "Tempo"), "0.000000");
}

TEST_F(CliFileValues, BeatsAutoAtTheNamesTempoWithTheNamesKey)
{
    const auto marks = Stamp({"--loop", "--beats", "auto", "--note", "name"}, 1);
    for (const TLoop& loop : Loops) {
        SCOPED_TRACE(loop.Name);
        ExpectLoop(Path(loop), marks.at(loop.Name), loop.AtNameTempo, loop.KeyInName ? "" : " (no key in the name)",
                   loop.RootNote);
    }
}

TEST_F(CliFileValues, BeatsAutoAtAGivenTempoWithAFixedKey)
{
    const auto marks = Stamp({"--loop", "--beats=auto", "--tempo", "120", "--note", "A"}, 1);
    for (const TLoop& loop : Loops) {
        SCOPED_TRACE(loop.Name);
        ExpectLoop(Path(loop), marks.at(loop.Name), loop.At120, "", "0x45");
    }
}

TEST_F(CliFileValues, DiskBasedTempoFromTheName)
{
    const auto marks = Stamp({"--disk-based", "--tempo", "name"}, 1);
    for (const TLoop& loop : Loops) {
        SCOPED_TRACE(loop.Name);
        const std::string expected = loop.DiskTempo;
        if (expected[0] == ' ') {
            EXPECT_EQ(marks.at(loop.Name), expected);
            EXPECT_EQ(AcidField(Path(loop), "Flags"), "(no acid chunk)");
            continue;
        }
        EXPECT_EQ(marks.at(loop.Name), "");
        EXPECT_EQ(AcidField(Path(loop), "Flags"), "0x001E");
        EXPECT_EQ(AcidField(Path(loop), "Tempo"), expected);
        EXPECT_EQ(AcidField(Path(loop), "Beats"), "0");
    }
}

// The dry run names each file's values; the real run then does just that.
TEST_F(CliFileValues, DryRunTellsEachFilesValues)
{
    const auto dry = Stamp({"--dry-run", "--loop", "--beats", "auto", "--note", "name"}, 1);
    for (const TLoop& loop : Loops) {
        SCOPED_TRACE(loop.Name);
        EXPECT_EQ(AcidField(Path(loop), "Flags"), "(no acid chunk)");
        const std::string beats = loop.AtNameTempo;
        if (beats[0] == ' ') {
            EXPECT_EQ(dry.at(loop.Name), " (would not change: " + beats.substr(15));
            continue;
        }
        EXPECT_EQ(dry.at(loop.Name), std::string(loop.KeyInName ? "" : " (no key in the name)") +
                                         " (would append: loop, " + beats + (beats == "1" ? " beat, " : " beats, ") +
                                         loop.Key + ")");
    }
    Stamp({"--loop", "--beats", "auto", "--note", "name"}, 1);
    const auto again = Stamp({"--dry-run", "--loop", "--beats", "auto", "--tempo", "120", "--note", "C#"}, 1);
    EXPECT_EQ(again.at("Drums_120bpm"), " (would update in place: loop, 4 beats, C#)");
    EXPECT_EQ(again.at("Kick_01"), " (would append: loop, 2 beats, C#)");
    const auto disk = Stamp({"--dry-run", "--disk-based", "--tempo", "name"}, 1);
    EXPECT_EQ(disk.at("Pad_92.5bpm_Bb"), " (would update in place: disk-based, 92.5 bpm)");
    EXPECT_EQ(disk.at("Break_45bpm_G"), " (would not change: tempo 45 out of range)");
    EXPECT_EQ(disk.at("Kick_01"), " (would not change: no tempo in the name)");
}

TEST(CliFileValuesArguments, RefusedWithExitTwo)
{
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"--loop", "--beats", "4", "--tempo", "120"},
         "--tempo belongs to --disk-based, or to --loop with --beats auto"},
        {{"--loop", "--beats", "4", "--tempo", "name"},
         "--tempo belongs to --disk-based, or to --loop with --beats auto"},
        {{"--one-shot", "--tempo", "name"}, "--tempo belongs to --disk-based"},
        {{"--disk-based", "--beats", "auto"}, "--beats belongs to --loop"},
        {{"--disk-based", "--note", "name"}, "--note belongs to --loop"},
        {{"--loop", "--beats", "Auto"}, "or \"auto\", not \"Auto\""},
        {{"--loop", "--beats", "4", "--note", "Name"}, "\"audio\" or \"name,audio\", not \"Name\""},
        // The name is always tried first: it costs nothing.
        {{"--loop", "--beats", "4", "--note", "audio,name"}, "not \"audio,name\""},
        {{"--loop", "--beats", "auto", "--tempo", "name,name"}, "not \"name,name\""},
        {{"--disk-based", "--note", "audio"}, "--note belongs to --loop"},
        {{"--one-shot", "--tempo", "audio"}, "--tempo belongs to --disk-based"},
        {{"--loop", "--beats", "auto", "--tempo", "59.9"},
         "from 60 to 240 (such as 92.5), \"name\", \"audio\" or \"name,audio\", not \"59.9\""},
        {{"--loop", "--beats", "auto", "--tempo", "240.01"}, "not \"240.01\""},
        {{"--loop", "--beats", "auto", "--tempo", "92."}, "not \"92.\""},
        {{"--loop", "--beats", "auto", "--tempo", ".5"}, "not \".5\""},
        {{"--loop", "--beats", "auto", "--tempo", "1e2"}, "not \"1e2\""},
        {{"--loop", "--beats", "auto", "--tempo", "NAME"}, "not \"NAME\""},
        {{"--disk-based", "--tempo", "92.5"},
         "whole number of beats per minute from 60 to 240, \"name\", \"audio\" or \"name,audio\", not \"92.5\""},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        std::vector<std::string> args{"stamp"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.push_back(dir.Path());
        std::string shown;
        for (const std::string& a : c.Args)
            shown += " " + a;
        const TSpawnResult run = Cli(args);
        EXPECT_EQ(run.Exit, 2) << shown;
        EXPECT_EQ(run.Out, "") << shown;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << shown << "\n" << run.Err;
    }
}

// Values from the sound, through a real stamp: the writer reads the audio
// through the descriptor it holds under its lease.
TEST(CliValuesFromTheSound, BeatsAndRootNoteHeard)
{
    TTempDir dir;
    const std::string take = dir.File("take07.wav");
    const std::string noise = dir.File("Loop 3.wav");
    // Eight plucks of A2, one every half second: 8 beats at 120 bpm.
    ASSERT_TRUE(Sox({"-n", "-r", "44100", "-c", "2", "-b", "16", take, "synth", "0.5", "pluck", "A2", "repeat", "7"})
                    .ExitedWith(0));
    // Steady noise: no onsets to take a tempo from, no pitch. The same noise
    // each run (-R): a draw of noise now and then has peaks that agree on a
    // tempo by chance.
    ASSERT_TRUE(
        Sox({"-R", "-n", "-r", "44100", "-c", "1", "-b", "16", noise, "synth", "3.3", "whitenoise", "vol", "0.3"})
            .ExitedWith(0));
    const auto line = [](const TSpawnResult& run, const std::string& path) {
        std::istringstream in(run.Out);
        for (std::string l; std::getline(in, l);)
            if (l.find(path) != std::string::npos)
                return l.substr(l.find(path) + path.size());
        return std::string("(no line)");
    };

    const TSpawnResult dry =
        Cli({"stamp", "--dry-run", "--loop", "--beats", "auto", "--tempo", "audio", "--note", "audio", dir.Path()});
    EXPECT_EQ(dry.Exit, 1) << dry.Out << dry.Err;
    const std::string heard = line(dry, take);
    EXPECT_EQ(heard.rfind(" (would append: loop, 8 beats, A) (8 beats at 120.0 bpm from the sound, ", 0), 0u) << heard;
    EXPECT_NE(heard.find("% sure; root note A from the sound, "), std::string::npos) << heard;
    EXPECT_EQ(line(dry, noise), " (would not change: no clear tempo in the sound)");
    // Files in flight: the same lines in the same order.
    const TSpawnResult inFlight = Cli({"stamp", "--dry-run", "-j", "2", "--loop", "--beats", "auto", "--tempo", "audio",
                                       "--note", "audio", dir.Path()});
    EXPECT_EQ(inFlight.Out, dry.Out);
    EXPECT_EQ(inFlight.Exit, 1);

    const TSpawnResult run =
        Cli({"stamp", "--loop", "--beats", "auto", "--tempo", "audio", "--note", "audio", dir.Path()});
    EXPECT_EQ(run.Exit, 1) << run.Out << run.Err;
    EXPECT_EQ(line(run, take), "");
    EXPECT_EQ(line(run, noise), " (not changed: no clear tempo in the sound)");
    EXPECT_EQ(AcidField(take, "Beats"), "8");
    EXPECT_EQ(AcidField(take, "Root note"), "0x45");
    EXPECT_EQ(AcidField(noise, "Flags"), "(no acid chunk)");

    // No clear pitch: "Don't Transpose", said after the path.
    const TSpawnResult named =
        Cli({"stamp", "--loop", "--beats", "auto", "--tempo", "110", "--note", "name,audio", noise});
    EXPECT_EQ(named.Exit, 0) << named.Out << named.Err;
    EXPECT_EQ(line(named, noise), " (no key in the name, no clear pitch in the sound)");
    EXPECT_EQ(AcidField(noise, "Beats"), "6");
    EXPECT_EQ(AcidField(noise, "Root note"), "0x3C");
}

} // namespace
