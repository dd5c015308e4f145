// SPDX-License-Identifier: GPL-3.0-or-later
// The writer giving each file a body of its own: beats counted from the
// length the walk read from the fmt and data chunks, tempo and key from the
// name. A file without a value is left byte for byte as it was.

#include "acid/AcidChunkApi.h"
#include "acid/FileValues.h"
#include "support/FaultIo.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A "fmt " chunk with the fields the length comes from.
TBytes Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t blockAlign, std::uint16_t bits)
{
    TBytes d(16, 0);
    // Only the low byte of the tag, channels, blockAlign and bits is stored, so each must stay
    // below 256. The high bytes keep the zeros the buffer was filled with.
    d[0] = static_cast<std::uint8_t>(tag);
    d[2] = static_cast<std::uint8_t>(channels);
    SetLe32(d, 4, rate);
    SetLe32(d, 8, rate * blockAlign);
    d[12] = static_cast<std::uint8_t>(blockAlign);
    d[14] = static_cast<std::uint8_t>(bits);
    return Chunk("fmt ", d);
}

// The batch's settings, which the hook's values are told apart from. Their 8 beats differ from the
// count every written row below expects, while root note index 10 comes out as 0x45 in the body
// unless the name supplies a key.
TAcidSettings Loop8A()
{
    TAcidSettings s;
    s.AcidMode = AcidModeLoop;
    s.Beats = 8;
    s.RootNoteIndex = 10;
    return s;
}

// With atNameTempo false, beats are counted at the fixed 120 bpm. With it true, the name has to
// supply the tempo: a name without one gets a refusal, not a fallback to 120.
TValueChoices BeatsAuto(bool atNameTempo, bool noteFromName)
{
    TValueChoices c;
    c.BeatsFromLength = true;
    c.CountTempoFromName = atNameTempo;
    c.CountTempo = 120;
    c.RootNoteFromName = noteFromName;
    return c;
}

struct TCase {
    const char* Label;
    TBytes FmtChunk;
    std::uint32_t DataBytes; // worked out from the duration in the label
    const char* Name;
    TValueChoices Choices;
    // Decides the path taken: a file with the chunk is updated in place, one without it has the
    // chunk appended.
    bool Stamped; // an "acid" chunk after the data already
    TWriteStatus Status;
    const char* Text;
    // Compared only in rows that expect a write; a NotChanged row compares the whole file with its
    // earlier bytes instead.
    const char* Hex; // the body written
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing row in
// place of a dump of the struct.
void PrintTo(const TCase& c, std::ostream* os)
{
    *os << c.Label;
}

// Beats are seconds times tempo over 60. For example, 2116800 bytes at 8 per frame are 264600
// frames, or 6 s at 44100 Hz: 12 beats (0x0C) at 120 bpm, but 12.6 at the name's 126, which is
// refused. Likewise 576000 bytes at 6 per frame and 48 kHz are 2 s, giving 3 beats at 90 bpm.
const TCase Cases[] = {
    {"8-bit mono, 2 s at 22.05 kHz", Fmt(1, 1, 22050, 1, 8), 44100, "Loop_120bpm.wav", BeatsAuto(true, false), false,
     TWriteStatus::Appended, "appended", "16 00 00 00 45 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00"},
    {"8-bit stereo, 2 s at 22.05 kHz", Fmt(1, 2, 22050, 2, 8), 88200, "Loop_120bpm.wav", BeatsAuto(true, false), false,
     TWriteStatus::Appended, "appended", "16 00 00 00 45 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00"},
    {"24-bit stereo, 2 s at 48 kHz, key from the name", Fmt(1, 2, 48000, 6, 24), 576000, "Pad_90bpm_Ebm.wav",
     BeatsAuto(true, true), false, TWriteStatus::Appended, "appended",
     "16 00 00 00 3F 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00"},
    {"24-bit mono, 2 s at 48 kHz and half a frame (odd size, padded)", Fmt(1, 1, 48000, 3, 24), 288001, "Loop.wav",
     BeatsAuto(false, false), false, TWriteStatus::Appended, "appended",
     "16 00 00 00 45 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00"},
    {"32-bit float stereo, 6 s at 44.1 kHz, updated in place", Fmt(3, 2, 44100, 8, 32), 2116800, "Fill_126bpm_A.wav",
     BeatsAuto(false, true), true, TWriteStatus::Updated, "updated in place",
     "16 00 00 00 45 00 00 00 00 00 00 00 0C 00 00 00 00 00 00 00 00 00 00 00"},
    {"not whole at the name's tempo", Fmt(3, 2, 44100, 8, 32), 2116800, "Fill_126bpm_A.wav", BeatsAuto(true, false),
     true, TWriteStatus::NotChanged, "12.60 beats at 126 bpm, not a whole number", ""},
    {"no tempo in the name", Fmt(1, 1, 22050, 1, 8), 44100, "Kick_01.wav", BeatsAuto(true, false), false,
     TWriteStatus::NotChanged, "no tempo in the name", ""},
};

class WriterFileValues : public ::testing::TestWithParam<TCase> {};

TEST_P(WriterFileValues, WritesTheFilesOwnBodyOrLeavesIt)
{
    const TCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir.File(c.Name);
    std::vector<TBytes> chunks{c.FmtChunk, Chunk("data", Bytes(c.DataBytes, 0x80))};
    // The 0xEE filler matches none of the expected bodies, so an update that reported success
    // without writing would show.
    if (c.Stamped)
        chunks.push_back(Chunk("acid", Bytes(AcidBodySize, 0xEE)));
    const TBytes before = RiffWave(chunks);
    WriteBytes(path, before);

    TAcidRiffChunk chunk;
    chunk.Clear();
    // This body must not reach the file here. Since no row expects 8 beats, a writer that ignored
    // the hook's result would fail the hex comparison.
    BuildAcidChunkData(Loop8A(), chunk.AcidData);
    int calls = 0;
    chunk.BodyForFile = [&](const std::string& p, const TWaveLayout& layout, TRiffFile&) {
        ++calls;
        EXPECT_EQ(p, path);
        return ResolveFileValues(Loop8A(), c.Choices, p, WaveLengthOf(layout.Format));
    };
    const TWriteOutcome out = chunk.WriteToFile(path);
    // Holds for refused rows too: the refusal comes out of the hook's own answer, so the hook has
    // to have run once.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out.Status, c.Status);
    EXPECT_EQ(out.Text, c.Text);
    const TBytes after = ReadBytes(path);
    if (c.Status == TWriteStatus::NotChanged) {
        EXPECT_EQ(out.Reason, TSkipReason::NoFileValue);
        EXPECT_EQ(after, before);
    } else {
        // Must stop the test on failure, because the next line steps back AcidBodySize bytes from
        // the end. The body is found there in both paths, as the acid chunk is the last one in the
        // file.
        ASSERT_GE(after.size(), before.size());
        EXPECT_EQ(Hex(TBytes(after.end() - AcidBodySize, after.end())), c.Hex);
        // The RIFF size counts everything after the 8-byte form header, so an append has to raise
        // it and an update has to leave it right.
        EXPECT_EQ(Le32At(after, 4), after.size() - 8);
    }
}

// The labels hold spaces and punctuation, which GoogleTest does not allow in test names, so the
// row's index is used. Reordering the table therefore renames the tests.
INSTANTIATE_TEST_SUITE_P(Cases, WriterFileValues, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(WriterFileValuesHook, FilesTheWriterLeavesNeverReachTheHook)
{
    TTempDir dir;
    const struct {
        const char* Label;
        TBytes Bytes;
        const char* Text;
    } cases[] = {
        {"no frame size", RiffWave({Fmt(1, 1, 48000, 0, 16), Chunk("data", Bytes(100, 0))}), "damaged fmt chunk"},
        {"no rate", RiffWave({Fmt(1, 1, 0, 2, 16), Chunk("data", Bytes(100, 0))}), "damaged fmt chunk"},
        {"no data chunk", RiffWave({Fmt(1, 1, 48000, 2, 16)}), "no data chunk"},
        {"no WAVE form", RiffForm("RIFF", "AVI ", {Chunk("data", Bytes(4, 0))}), "not a RIFF WAVE file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // The name carries a usable tempo, so each refusal can only come from the file's contents.
        const std::string path = dir.File("Loop_120bpm.wav");
        WriteBytes(path, c.Bytes);
        TAcidRiffChunk chunk;
        int calls = 0;
        chunk.BodyForFile = [&](const std::string&, const TWaveLayout&, TRiffFile&) {
            ++calls;
            return TFileValues{};
        };
        const TWriteOutcome out = chunk.WriteToFile(path);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(out.Status, TWriteStatus::NotChanged);
        EXPECT_EQ(out.Text, c.Text);
        EXPECT_EQ(ReadBytes(path), c.Bytes);
    }
}

// The values come from what the walk read: a file with its own body costs
// the same system calls as one with the batch's body, appended or updated.
TEST(WriterFileValuesHook, NoSystemCallOfItsOwn)
{
    TTempDir dir;
    const TBytes wave = RiffWave({Fmt(1, 2, 48000, 4, 16), Chunk("data", Bytes(384000, 0))}); // 2 s
    // Stamps one file twice, first appending and then updating, and returns the system call total
    // of each stamp in that order.
    const auto callsOfTwoStamps = [&](bool perFile) {
        const std::string path = dir.File(perFile ? "own_120bpm.wav" : "batch_120bpm.wav");
        WriteBytes(path, wave);
        TFaultIo io;
        TAcidRiffChunk chunk(io);
        BuildAcidChunkData(Loop8A(), chunk.AcidData);
        if (perFile)
            chunk.BodyForFile = [](const std::string& p, const TWaveLayout& layout, TRiffFile&) {
                return ResolveFileValues(Loop8A(), BeatsAuto(true, false), p, WaveLengthOf(layout.Format));
            };
        std::vector<int> totals;
        for (const TWriteStatus expected : {TWriteStatus::Appended, TWriteStatus::Updated}) {
            // Counting starts over before each stamp, so the second total covers the update alone.
            io.Reset();
            EXPECT_EQ(chunk.WriteToFile(path).Status, expected);
            totals.push_back(io.Total());
        }
        const TBytes after = ReadBytes(path);
        // Byte 12 of the body is the low byte of the beat count: 2 s at 120 bpm gives 4, the batch
        // has 8. This proves the hook's body was really used in one run and not in the other;
        // otherwise equal totals would mean nothing.
        EXPECT_EQ(after[after.size() - AcidBodySize + 12], perFile ? 4 : 8);
        return totals;
    };
    EXPECT_EQ(callsOfTwoStamps(true), callsOfTwoStamps(false));
}

TEST(WriterFileValuesHook, WithoutTheHookEveryFileGetsAcidData)
{
    TTempDir dir;
    TAcidRiffChunk chunk;
    BuildAcidChunkData(Loop8A(), chunk.AcidData);
    chunk.BodyForFile = [](const std::string& p, const TWaveLayout& layout, TRiffFile&) {
        return ResolveFileValues(Loop8A(), BeatsAuto(true, false), p, WaveLengthOf(layout.Format));
    };
    const std::string path = dir.File("Loop_120bpm.wav");
    WriteBytes(path, RiffWave({Fmt(1, 1, 8000, 1, 8), Chunk("data", Bytes(16000, 0))})); // 2 s
    // The update further down relies on the chunk this append leaves behind, so there is no point
    // in going on without it.
    ASSERT_EQ(chunk.WriteToFile(path).Status, TWriteStatus::Appended);
    TBytes after = ReadBytes(path);
    EXPECT_EQ(after[after.size() - AcidBodySize + 12], 4);
    // The batch's body is untouched by the file's, and comes back without the hook.
    EXPECT_EQ(chunk.AcidData.BeatsLow, 8);
    // The same object now falls back to AcidData, and the beat byte in the file goes from 4 to 8.
    chunk.BodyForFile = nullptr;
    ASSERT_EQ(chunk.WriteToFile(path).Status, TWriteStatus::Updated);
    after = ReadBytes(path);
    EXPECT_EQ(after[after.size() - AcidBodySize + 12], 8);
}

} // namespace
