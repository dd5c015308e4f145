// SPDX-License-Identifier: GPL-3.0-or-later
// A stamp stopped between appending the chunk and raising the RIFF size
// leaves the chunk just past the form. The next stamp adopts it.

#include "acid/AcidChunkApi.h"
#include "support/FaultIo.h"
#include "support/Spawn.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TAcidChunkData Body(std::uint16_t beats)
{
    TAcidChunkData d{};
    d.FlagsLow = AcidFlagsLoop;
    d.RootNote = 60;
    d.BeatsLow = beats;
    return d;
}

// Stamps in a child process that dies as the second write (the size) is
// about to go out, as a process killed at the worst moment.
void StampAndDieBeforeSizeWrite(const std::string& path, const TAcidChunkData& body)
{
    const TSpawnResult run = SpawnFunction([&] {
        TFaultIo io;
        io.BeforeCall = [&io](TIoCall call) {
            if (call == TIoCall::Pwrite && io.Count(TIoCall::Pwrite) == 2)
                ::_exit(0);
        };
        TAcidRiffChunk chunk(io);
        chunk.AcidData = body;
        chunk.WriteToFile(path);
        return 1; // the write was expected to stop us
    });
    ASSERT_TRUE(run.Started);
    ASSERT_TRUE(run.ExitedWith(0)) << "the child did not reach the size write: exit " << run.Exit << ", signal "
                                   << run.Signal << "\n"
                                   << run.Err;
}

// The completion of an interrupted append is a change, and says what it
// took the file for: a copy cut off by exactly its last chunk looks the same.
void ExpectSaysCompleted(const TWriteOutcome& out)
{
    EXPECT_TRUE(out.Changed());
    EXPECT_TRUE(out.CompletedInterrupted);
    EXPECT_EQ(out.Text, "appended (completed an interrupted stamp)");
    EXPECT_EQ(OutcomeMark(out), " (completed an interrupted stamp)");
}

struct TInterruptCase {
    const char* Name;
    TBytes File;
    std::size_t Pad; // pad byte written before the chunk
};

const TInterruptCase InterruptCases[] = {
    {"EvenData", RiffWave({FmtChunk(), Chunk("data", Bytes(10, 1))}), 0},
    {"OddDataWithPad", RiffWave({FmtChunk(), Chunk("data", Bytes(9, 1))}), 0},
    {"OddDataPadMissing", RiffWave({FmtChunk(), Chunk("data", Bytes(9, 1), false)}), 1},
};

class Interrupted : public ::testing::TestWithParam<TInterruptCase> {};

TEST_P(Interrupted, NextStampCompletesTheFile)
{
    const TInterruptCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir.File("a.wav");
    WriteBytes(path, c.File);

    StampAndDieBeforeSizeWrite(path, Body(4));
    const TBytes stranded = ReadBytes(path);
    ASSERT_EQ(stranded.size(), c.File.size() + c.Pad + 32);
    EXPECT_EQ(Le32At(stranded, 4), Le32At(c.File, 4)) << "the size was not written yet";

    // The second run brings a different body: the stranded one is overwritten.
    TAcidRiffChunk chunk;
    chunk.AcidData = Body(16);
    const TWriteOutcome out = chunk.WriteToFile(path);
    EXPECT_EQ(out.Status, TWriteStatus::Appended) << out.Text;
    ExpectSaysCompleted(out);

    TBytes expected = Concat({c.File, Bytes(c.Pad, 0), Chunk("acid", BodyBytes(Body(16)))});
    SetLe32(expected, 4, static_cast<std::uint32_t>(expected.size() - 8));
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(expected));

    // And from then on the chunk is an ordinary one inside the form.
    const TWriteOutcome again = chunk.WriteToFile(path);
    EXPECT_EQ(again.Status, TWriteStatus::Updated);
    EXPECT_FALSE(again.CompletedInterrupted);
    EXPECT_EQ(OutcomeMark(again), "");
}

INSTANTIATE_TEST_SUITE_P(Files, Interrupted, ::testing::ValuesIn(InterruptCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class SizeWithoutChunk : public ::testing::TestWithParam<TInterruptCase> {};

// A power loss after the size write reached the disk and before the chunk
// did: the form counts the chunk, the file does not hold it.
TEST_P(SizeWithoutChunk, NextStampWritesTheChunk)
{
    const TInterruptCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir.File("a.wav");
    TBytes cut = c.File;
    SetLe32(cut, 4, static_cast<std::uint32_t>(c.File.size() + c.Pad + 32 - 8));
    WriteBytes(path, cut);

    TFaultIo io;
    TAcidRiffChunk chunk(io);
    chunk.AcidData = Body(16);
    const TWriteOutcome out = chunk.WriteToFile(path);
    EXPECT_EQ(out.Status, TWriteStatus::Appended) << out.Text;
    ExpectSaysCompleted(out);
    TBytes expected = Concat({c.File, Bytes(c.Pad, 0), Chunk("acid", BodyBytes(Body(16)))});
    SetLe32(expected, 4, static_cast<std::uint32_t>(expected.size() - 8));
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(expected));
    EXPECT_EQ(io.Count(TIoCall::Pwrite), 1) << "the size is already right";

    EXPECT_EQ(TAcidRiffChunk().WriteToFile(path).Status, TWriteStatus::Updated);
}

INSTANTIATE_TEST_SUITE_P(Files, SizeWithoutChunk, ::testing::ValuesIn(InterruptCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SyncBeforeSize, ChunkReachesTheMediumBeforeTheSizeIsWritten)
{
    for (const bool sync : {false, true}) {
        TTempDir dir;
        const std::string path = dir.File("a.wav");
        WriteBytes(path, InterruptCases[0].File);
        TFaultIo io;
        std::vector<TIoCall> order;
        io.BeforeCall = [&order](TIoCall call) {
            if (call == TIoCall::Pwrite || call == TIoCall::SyncData)
                order.push_back(call);
        };
        TAcidRiffChunk chunk(io);
        chunk.AcidData = Body(4);
        chunk.SyncBeforeSize = sync;
        EXPECT_EQ(chunk.WriteToFile(path).Status, TWriteStatus::Appended);
        const std::vector<TIoCall> expected =
            sync ? std::vector<TIoCall>{TIoCall::Pwrite, TIoCall::SyncData, TIoCall::Pwrite}
                 : std::vector<TIoCall>{TIoCall::Pwrite, TIoCall::Pwrite};
        EXPECT_EQ(order, expected) << (sync ? "with sync" : "without sync");
    }
}

const TBytes Pcm = RiffWave({FmtChunk(), Chunk("data", Bytes(10, 1))});

struct TNotOursCase {
    const char* Name;
    TBytes Trailer;
};

// Bytes after the form that only look like a stranded chunk stay refused.
const TNotOursCase NotOursCases[] = {
    {"OtherChunk", Chunk("LIST", Bytes(24, 0))},
    {"AcidOfOtherSize", ChunkWithSize("acid", 20, Bytes(24, 0))},
    {"AcidTooShort", ChunkWithSize("acid", 24, Bytes(23, 0))},
    {"AcidAndMore", Concat({Chunk("acid", Bytes(24, 0)), Bytes(2, 0)})},
    {"TwoAcids", Concat({Chunk("acid", Bytes(24, 0)), Chunk("acid", Bytes(24, 0))})},
};

class NotOurs : public ::testing::TestWithParam<TNotOursCase> {};

TEST_P(NotOurs, ExtraDataIsLeftAlone)
{
    TTempDir dir;
    const std::string path = dir.File("a.wav");
    const TBytes file = Concat({Pcm, GetParam().Trailer});
    WriteBytes(path, file);
    TAcidRiffChunk chunk;
    chunk.AcidData = Body(4);
    const TWriteOutcome out = chunk.WriteToFile(path);
    EXPECT_EQ(out.Status, TWriteStatus::NotChanged);
    EXPECT_EQ(out.Text, "extra data after the form");
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(file));
}

INSTANTIATE_TEST_SUITE_P(Trailers, NotOurs, ::testing::ValuesIn(NotOursCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(InterruptedAdopt, StrandedChunkBesideAnAcidInsideTheFormIsLeftAlone)
{
    TTempDir dir;
    const std::string path = dir.File("a.wav");
    const TBytes file = Concat({RiffWave({FmtChunk(), Chunk("data", Bytes(10, 1)), Chunk("acid", Bytes(24, 0))}),
                                Chunk("acid", Bytes(24, 0))});
    WriteBytes(path, file);
    TAcidRiffChunk chunk;
    chunk.AcidData = Body(4);
    EXPECT_EQ(chunk.WriteToFile(path).Status, TWriteStatus::NotChanged);
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(file));
}

TEST(InterruptedAdopt, FailedSizeWriteWhileAdoptingPutsEverythingBack)
{
    TTempDir dir;
    const std::string path = dir.File("a.wav");
    const TBytes file = Concat({Pcm, Chunk("acid", Bytes(24, 0x44))});
    WriteBytes(path, file);
    TFaultIo io;
    io.Inject({TIoCall::Pwrite, 2, ENOSPC});
    TAcidRiffChunk chunk(io);
    chunk.AcidData = Body(4);
    const TWriteOutcome out = chunk.WriteToFile(path);
    EXPECT_EQ(out.Status, TWriteStatus::NotChanged) << out.Text;
    EXPECT_EQ(out.Reason, TSkipReason::WriteFailed);
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(file));
}

} // namespace
