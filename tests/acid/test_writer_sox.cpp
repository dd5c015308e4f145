// SPDX-License-Identifier: GPL-3.0-or-later
// Files written by sox, stamped by us, read back by libsndfile's sndfile-info:
// an independent reader must see what we wrote, and the audio must not move.

#include "acid/AcidChunkApi.h"
#include "acid/AcidSettings.h"
#include "support/Sox.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

namespace {

struct TSoxCase {
    const char* Name;
    const char* SoxFormat; // options before the output file
    const char* Length;    // of the synthesized tone, "401s" is 401 frames
    TAcidSettings Settings;
    const char* Flags; // as sndfile-info prints them
    const char* RootNote;
    const char* Beats;
    const char* Tempo;
};

const TSoxCase SoxCases[] = {
    {"Pcm16StereoLoop",
     "-r 44100 -c 2 -b 16 -e signed-integer",
     "0.05",
     {AcidModeLoop, 8, 10, false, 120},
     "0x0016",
     "0x45",
     "8",
     "0.000000"},
    {"Pcm24OneShot",
     "-r 48000 -c 2 -b 24 -e signed-integer",
     "0.05",
     {AcidModeOneShot, 4, 0, false, 120},
     "0x0001",
     "0x0",
     "0",
     "0.000000"},
    {"Float32DiskBasedTempo",
     "-r 44100 -c 1 -b 32 -e floating-point",
     "0.05",
     {AcidModeDiskBased, 4, 0, true, 140},
     "0x001E",
     "0x0",
     "0",
     "140.000000"},
    // Mono 8-bit with an odd number of frames: the data chunk has a pad byte.
    {"Pcm8MonoOddLoop",
     "-r 8000 -c 1 -b 8 -e unsigned-integer",
     "401s",
     {AcidModeLoop, 10000, 12, false, 120},
     "0x0016",
     "0x47",
     "10000",
     "0.000000"},
};

class SoxStamp : public ::testing::TestWithParam<TSoxCase> {};

TEST_P(SoxStamp, IndependentReaderSeesTheBody)
{
    const TSoxCase& c = GetParam();
    TTempDir dir;
    // Quotes and spaces reach sox and sndfile-info as they are.
    const std::string path = dir.File("it's a \"sample\".wav");
    const TSpawnResult made = SoxTone(path, c.SoxFormat, c.Length);
    const TBytes before = ReadBytes(path);
    ASSERT_GT(before.size(), 44u) << "sox did not write the file: " << made.Err;

    TAcidRiffChunk chunk;
    chunk.Clear();
    BuildAcidChunkData(c.Settings, chunk.AcidData);
    const TWriteOutcome out = chunk.WriteToFile(path);
    ASSERT_EQ(out.Status, TWriteStatus::Appended) << out.Text;

    // Everything sox wrote is still there, the size field aside.
    const TBytes after = ReadBytes(path);
    ASSERT_GE(after.size(), before.size() + 32);
    EXPECT_TRUE(std::equal(before.begin() + 8, before.end(), after.begin() + 8));
    EXPECT_EQ(Le32At(after, 4), after.size() - 8);

    const std::string info = SndfileInfo(path);
    EXPECT_EQ(SndfileAcidField(info, "Flags"), c.Flags) << info;
    EXPECT_EQ(SndfileAcidField(info, "Root note"), c.RootNote) << info;
    EXPECT_EQ(SndfileAcidField(info, "Beats"), c.Beats) << info;
    EXPECT_EQ(SndfileAcidField(info, "Tempo"), c.Tempo) << info;

    // The audio reads back the same through libsndfile as well.
    const std::string samplesBefore = dir.File("before.raw");
    const std::string samplesAfter = dir.File("after.raw");
    WriteBytes(dir.File("orig.wav"), before);
    EXPECT_TRUE(Sox({dir.File("orig.wav"), "-t", "raw", samplesBefore}).ExitedWith(0));
    EXPECT_TRUE(Sox({path, "-t", "raw", samplesAfter}).ExitedWith(0));
    const TBytes rawBefore = ReadBytes(samplesBefore);
    EXPECT_FALSE(rawBefore.empty());
    EXPECT_EQ(rawBefore, ReadBytes(samplesAfter));
}

INSTANTIATE_TEST_SUITE_P(Formats, SoxStamp, ::testing::ValuesIn(SoxCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
