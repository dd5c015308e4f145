// SPDX-License-Identifier: GPL-3.0-or-later
// Stamping stopped by SIGKILL: beatstamp-cli in the middle of a large batch,
// and a stamping process at the worst moment, between a chunk and its size.
// Every file is then as it was, fully stamped, or holds the one chunk a stamp
// stopped between its two writes leaves behind; the next run of beatstamp-cli
// completes every file.

#include "acid/AcidChunkApi.h"
#include "reliability/StampFixtures.h"
#include "support/FaultIo.h"
#include "support/Spawn.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Enough files that their report lines outgrow the tool's output buffer and
// the pipe together, so a tool no longer read from cannot reach the end.
constexpr int FileCount = 3000;

// The arguments that make StampBody().
const std::vector<std::string> StampArgs = {BEATSTAMP_CLI, "stamp", "--loop", "--beats", "10000", "--note", "D#"};

struct TBatch {
    TTempDir Dir;
    std::vector<TStampFixture> Fixtures = StampFixtures();
    int Count;

    explicit TBatch(int count = FileCount) : Count(count)
    {
        for (int i = 0; i < Count; ++i)
            WriteBytes(Path(i), Of(i).Before);
    }
    std::string Path(int i) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.wav", i);
        return Dir.File(name);
    }
    const TStampFixture& Of(int i) const { return Fixtures[static_cast<std::size_t>(i) % Fixtures.size()]; }
};

struct TTally {
    int Unchanged = 0, Stamped = 0, Stranded = 0;
    std::vector<int> StrandedFiles;
};

// A stamp stopped between its writes: the chunk is at the end, the RIFF size
// still the old one.
bool IsStranded(const TStampFixture& fx, const TBytes& bytes)
{
    if (!fx.Appends || bytes.size() != fx.Stamped.size())
        return false;
    TBytes expected = fx.Stamped;
    SetLe32(expected, 4, Le32At(fx.Before, 4));
    return bytes == expected && bytes != fx.Before;
}

TTally Classify(const TBatch& batch)
{
    TTally t;
    for (int i = 0; i < batch.Count; ++i) {
        const TStampFixture& fx = batch.Of(i);
        const TBytes bytes = ReadBytes(batch.Path(i));
        if (bytes == fx.Stamped) {
            ++t.Stamped;
        } else if (bytes == fx.Before) {
            ++t.Unchanged;
        } else if (IsStranded(fx, bytes)) {
            ++t.Stranded;
            t.StrandedFiles.push_back(i);
        } else {
            ADD_FAILURE() << batch.Path(i) << " (" << fx.Name << ") is half-written: " << Hex(bytes);
        }
    }
    return t;
}

TSpawnResult RunCli(const TBatch& batch, const TSpawnOptions& options = {})
{
    std::vector<std::string> args = StampArgs;
    args.push_back(batch.Dir.Path());
    return Spawn(args, options);
}

void ExpectNextRunCompletes(const TBatch& batch)
{
    const TSpawnResult run = RunCli(batch);
    ASSERT_TRUE(run.Started);
    EXPECT_TRUE(run.ExitedWith(0)) << "exit " << run.Exit << ", signal " << run.Signal << ": " << run.Err;
    const TTally t = Classify(batch);
    EXPECT_EQ(t.Stamped, batch.Count);
}

TEST(KillCli, KilledMidBatchAndCompletedByTheNextRun)
{
    // The tool's reports go into a one-page pipe that is no longer read once
    // the kill is sent: the tool is held in its write there, well before the
    // end of the batch, until the kill lands.
    TBatch batch;
    TSpawnOptions options;
    options.KillAfterLines = 20;
    options.OutputPipeSize = 4096;
    options.StopReadingAtKill = true;
    const TSpawnResult run = RunCli(batch, options);
    ASSERT_TRUE(run.Started);
    ASSERT_EQ(run.Signal, SIGKILL) << "the tool finished the batch before the kill (exit " << run.Exit << ")";
    ASSERT_GE(run.LinesRead, 20);

    const TTally t = Classify(batch);
    std::printf("killed after %d report lines: %d unchanged, %d stamped, %d stranded\n", run.LinesRead, t.Unchanged,
                t.Stamped, t.Stranded);
    // Every reported file was stamped, and the batch had not reached its end.
    EXPECT_GE(t.Stamped, run.LinesRead);
    EXPECT_GT(t.Unchanged, 0) << "the kill did not land mid-batch";
    ExpectNextRunCompletes(batch);
}

// Stamps the files from `first` to `last` as a batch would, a line for each,
// and stops dead before the size write of the last one, once it has said so;
// the caller kills it there.
int StampAndHangBeforeSizeWrite(const TBatch& batch, int first, int last)
{
    for (int i = first; i <= last; ++i) {
        TFaultIo io;
        if (i == last)
            io.BeforeCall = [&io](TIoCall call) {
                if (call == TIoCall::Pwrite && io.Count(TIoCall::Pwrite) == 2) {
                    std::puts("between the chunk and its size");
                    std::fflush(stdout);
                    for (;;)
                        ::pause();
                }
            };
        TAcidRiffChunk chunk(io);
        chunk.AcidData = StampBody();
        chunk.WriteToFile(batch.Path(i));
        std::printf("%d\n", i);
    }
    std::fflush(stdout);
    return 1; // the last file never reached its size write
}

TEST(KillCli, StrandedChunksAreCompletedByTheNextRun)
{
    // One killed stamp for each kind of file that grows by a chunk and a new
    // size, in the second round of the fixtures: each leaves its chunk
    // stranded past the form.
    TBatch batch(40);
    const int round = static_cast<int>(batch.Fixtures.size());
    std::vector<int> killedAt;
    for (int i = round; i < 2 * round; ++i)
        if (batch.Of(i).Before.size() < batch.Of(i).Stamped.size() &&
            Le32At(batch.Of(i).Before, 4) != Le32At(batch.Of(i).Stamped, 4))
            killedAt.push_back(i);
    ASSERT_FALSE(killedAt.empty());
    int first = 0;
    for (const int last : killedAt) {
        TSpawnOptions options;
        // A line for each file before, then the one between the writes.
        options.KillAfterLines = last - first + 1;
        const TSpawnResult run =
            SpawnFunction([&] { return StampAndHangBeforeSizeWrite(batch, first, last); }, options);
        ASSERT_TRUE(run.Started);
        ASSERT_EQ(run.Signal, SIGKILL) << "the stamp of file " << last << " did not stop between its writes";
        first = last + 1;
    }

    const TTally t = Classify(batch);
    std::printf("%zu kills: %d unchanged, %d stamped, %d stranded\n", killedAt.size(), t.Unchanged, t.Stamped,
                t.Stranded);
    EXPECT_EQ(t.StrandedFiles, killedAt);
    ExpectNextRunCompletes(batch);
}

} // namespace
