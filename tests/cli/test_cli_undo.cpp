// SPDX-License-Identifier: GPL-3.0-or-later
// beatstamp-cli undo, stamp --keep-existing and the dry run's counts, as a
// user runs them: the built program, real files, the journal in a state
// folder of the test's own.

#include "engine/RunJournal.h"
#include "engine/Undo.h"
#include "support/Spawn.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

TBytes VendorBody()
{
    return AcidBody(AcidFlagsOneShot, 0, 0, 0.0f);
}

const std::map<std::string, TBytes>& Files()
{
    static const std::map<std::string, TBytes> files = {
        {"a_update.wav", RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3)), Chunk("acid", VendorBody())})},
        {"b_append.wav", RiffWave({FmtChunk(), Chunk("data", Bytes(10, 3))})},
        {"c_append_after_pad.wav", RiffWave({FmtChunk(), Chunk("data", Bytes(9, 3))})},
        {"d_append_pad_missing.wav", RiffWave({FmtChunk(), Chunk("data", Bytes(9, 3), false)})},
        {"e_not_a_wave.wav", Bytes(40, 'x')},
    };
    return files;
}

class CliUndo : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(Loops);
        for (const auto& [name, bytes] : Files())
            WriteBytes(Loops + "/" + name, bytes);
        ::setenv("XDG_STATE_HOME", State.c_str(), 1);
    }

    TSpawnResult Cli(std::vector<std::string> args, const TSpawnOptions& options = {})
    {
        args.insert(args.begin(), BEATSTAMP_CLI);
        return Spawn(args, options);
    }
    TSpawnResult Stamp(std::vector<std::string> more = {})
    {
        std::vector<std::string> args = {"stamp", "--loop", "--beats", "8"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(Loops);
        return Cli(args);
    }
    void ExpectAllAsBefore()
    {
        for (const auto& [name, bytes] : Files())
            EXPECT_EQ(Hex(ReadBytes(Loops + "/" + name)), Hex(bytes)) << name;
    }

    TTempDir Dir;
    std::string Loops = Dir.File("loops");
    std::string State = Dir.File("state");
};

TEST_F(CliUndo, UndoRestoresTheLastRunAndAgainFindsItDone)
{
    ASSERT_TRUE(Stamp().ExitedWith(1)); // the file that is no WAV file stays
    EXPECT_NE(ReadBytes(Loops + "/b_append.wav"), Files().at("b_append.wav"));
    ASSERT_EQ(RunJournals(State + "/beatstamp/runs").size(), 1u);

    const TSpawnResult dry = Cli({"undo", "--dry-run"});
    EXPECT_TRUE(dry.ExitedWith(0)) << dry.Err;
    const std::vector<std::string> dryLines = SplitLines(dry.Out);
    ASSERT_EQ(dryLines.size(), 8u) << dry.Out;
    EXPECT_EQ(dryLines[0].rfind("Would undo the run of ", 0), 0u) << dryLines[0];
    EXPECT_NE(dryLines[0].find("(4 files; the run finished)"), std::string::npos) << dryLines[0];
    EXPECT_EQ(dryLines[2], "1: \t" + Loops + "/d_append_pad_missing.wav (would restore)");
    EXPECT_EQ(dryLines[7], "4 would be restored.");
    EXPECT_NE(ReadBytes(Loops + "/b_append.wav"), Files().at("b_append.wav"));

    const TSpawnResult undo = Cli({"undo"});
    EXPECT_TRUE(undo.ExitedWith(0)) << undo.Err;
    const std::vector<std::string> lines = SplitLines(undo.Out);
    ASSERT_EQ(lines.size(), 8u) << undo.Out;
    EXPECT_EQ(lines[2], "1: \t" + Loops + "/d_append_pad_missing.wav");
    EXPECT_EQ(lines[5], "4: \t" + Loops + "/a_update.wav");
    EXPECT_EQ(lines[7], "4 restored.");
    ExpectAllAsBefore();

    const TSpawnResult again = Cli({"undo"});
    EXPECT_TRUE(again.ExitedWith(0));
    EXPECT_NE(again.Out.find("a_update.wav (not changed: already as before the run)"), std::string::npos) << again.Out;
    EXPECT_NE(again.Out.find("0 restored, 4 already as before the run."), std::string::npos) << again.Out;
    ExpectAllAsBefore();
}

// With files in flight on several workers, every change still reaches the
// one journal whole, and undo brings every file back.
TEST_F(CliUndo, RunWithSeveralJobsIsUndoneCompletely)
{
    for (const char* jobs : {"2", "8"}) {
        ASSERT_TRUE(Stamp({"-j", jobs}).ExitedWith(1)) << jobs;
        EXPECT_NE(ReadBytes(Loops + "/b_append.wav"), Files().at("b_append.wav")) << jobs;
        const TSpawnResult undo = Cli({"undo"});
        EXPECT_TRUE(undo.ExitedWith(0)) << jobs << undo.Err;
        EXPECT_NE(undo.Out.find("4 restored."), std::string::npos) << jobs << undo.Out;
        ExpectAllAsBefore();
    }
}

TEST_F(CliUndo, FilesChangedOrDeletedSinceTheRunAreLeftWithExitOne)
{
    ASSERT_TRUE(Stamp().Started);
    TBytes edited = ReadBytes(Loops + "/a_update.wav");
    edited.back() ^= 1;
    WriteBytes(Loops + "/a_update.wav", edited);
    std::filesystem::remove(Loops + "/b_append.wav");

    const TSpawnResult undo = Cli({"undo"});
    EXPECT_TRUE(undo.ExitedWith(1));
    EXPECT_NE(undo.Out.find("a_update.wav (not changed: changed since the run)"), std::string::npos) << undo.Out;
    EXPECT_NE(undo.Out.find("b_append.wav (not changed: deleted since the run)"), std::string::npos) << undo.Out;
    EXPECT_NE(undo.Out.find("2 restored, 1 changed since the run, 1 deleted since the run."), std::string::npos)
        << undo.Out;
    EXPECT_EQ(ReadBytes(Loops + "/a_update.wav"), edited);
    EXPECT_EQ(ReadBytes(Loops + "/c_append_after_pad.wav"), Files().at("c_append_after_pad.wav"));
}

TEST_F(CliUndo, NothingToUndoIsExitOne)
{
    const TSpawnResult undo = Cli({"undo"});
    EXPECT_TRUE(undo.ExitedWith(1));
    EXPECT_NE(undo.Err.find("no run to undo"), std::string::npos) << undo.Err;
    EXPECT_TRUE(undo.Out.empty());
}

TEST_F(CliUndo, KeepExistingLeavesFilesWithPropertiesAndTheDryRunCountsThem)
{
    const TSpawnResult dry = Stamp({"--dry-run"});
    EXPECT_NE(dry.Err.find("4 files would change; 1 of them already carries ACID properties, which would be "
                           "replaced."),
              std::string::npos)
        << dry.Err;
    const TSpawnResult dryKeep = Stamp({"--dry-run", "--keep-existing"});
    EXPECT_NE(dryKeep.Out.find("a_update.wav (would not change: already has ACID properties)"), std::string::npos)
        << dryKeep.Out;
    EXPECT_EQ(dryKeep.Err, "") << "nothing would be replaced";
    ExpectAllAsBefore();
    EXPECT_TRUE(RunJournals(State + "/beatstamp/runs").empty()) << "a dry run keeps no journal";

    const TSpawnResult keep = Stamp({"--keep-existing"});
    EXPECT_TRUE(keep.ExitedWith(1));
    EXPECT_NE(keep.Out.find("a_update.wav (not changed: already has ACID properties)"), std::string::npos) << keep.Out;
    EXPECT_EQ(ReadBytes(Loops + "/a_update.wav"), Files().at("a_update.wav"));
    EXPECT_NE(ReadBytes(Loops + "/b_append.wav"), Files().at("b_append.wav"));
    const TJournalReading run = FindLastRun(State + "/beatstamp/runs").Run;
    EXPECT_EQ(run.Changes.size(), 3u);
}

TEST_F(CliUndo, StampWithoutAStateFolderWarnsAndStillStamps)
{
    WriteBytes(Dir.File("plainfile"), Bytes(1, 0));
    ::setenv("XDG_STATE_HOME", Dir.File("plainfile").c_str(), 1);
    const TSpawnResult stamp = Stamp();
    EXPECT_TRUE(stamp.ExitedWith(1)); // the file that is no WAV file
    EXPECT_NE(stamp.Err.find("this run cannot be undone"), std::string::npos) << stamp.Err;
    EXPECT_NE(ReadBytes(Loops + "/b_append.wav"), Files().at("b_append.wav"));
}

// A run killed while it stamps 3,000 files (more report lines than its output
// buffer and the pipe hold, so it cannot run ahead to the end): each change
// went into the journal before it was made, so undo says the journal was cut
// short and still brings back every file the run touched.
TEST_F(CliUndo, KilledRunIsUndoneCompletely)
{
    const TBytes wave = Files().at("b_append.wav");
    std::vector<std::string> paths;
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/k%05d.wav", i);
        paths.push_back(Loops + name);
        WriteBytes(paths.back(), wave);
    }
    TSpawnOptions kill;
    kill.KillAfterLines = 1000;
    kill.OutputPipeSize = 4096;
    kill.StopReadingAtKill = true;
    const TSpawnResult run = Cli({"stamp", "--loop", "--beats", "8", Loops}, kill);
    ASSERT_EQ(run.Signal, SIGKILL);

    const TJournalReading journal = FindLastRun(State + "/beatstamp/runs").Run;
    ASSERT_TRUE(journal.Ok);
    EXPECT_EQ(journal.State, TJournalState::CutShort);
    ASSERT_GE(journal.Changes.size(), 1000u);
    ASSERT_LT(journal.Changes.size(), 3004u);

    const TSpawnResult undo = Cli({"undo"});
    EXPECT_TRUE(undo.ExitedWith(0)) << undo.Out;
    EXPECT_NE(SplitLines(undo.Out).at(0).find("the run was cut short"), std::string::npos) << undo.Out;
    EXPECT_NE(undo.Out.find(std::to_string(journal.Changes.size()) + " restored."), std::string::npos) << undo.Out;
    for (const std::string& p : paths)
        ASSERT_EQ(ReadBytes(p), wave) << p;
    ExpectAllAsBefore();
}

// A run of 3,000 files stopped from outside: Ctrl+C, a polite kill, a closed
// terminal, or an output pipe closed by its reader (`stamp | head`). The run
// stops after the file at hand, finishes its journal as a cancelled run's,
// and undo then brings back every file it changed; together, every file is
// as before.
TEST_F(CliUndo, StoppedRunIsUndoneCompletely)
{
    const TBytes wave = Files().at("b_append.wav");
    std::vector<std::string> paths;
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/k%05d.wav", i);
        paths.push_back(Loops + name);
        WriteBytes(paths.back(), wave);
    }
    struct TCase {
        int Signal;
        bool CloseOutput;
        int Exit;
    } const cases[] = {{SIGINT, false, 130}, {SIGTERM, false, 130}, {SIGHUP, false, 130}, {0, true, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.CloseOutput ? "output closed" : strsignal(c.Signal));
        std::filesystem::remove_all(State);
        // The tool's output comes in blocks; the first one means it is stamping.
        TSpawnOptions stop;
        stop.KillAfterLines = 1;
        stop.KillSignal = c.Signal;
        stop.CloseOutputAtKill = c.CloseOutput;
        const TSpawnResult run = Cli({"stamp", "--loop", "--beats", "8", Loops}, stop);
        ASSERT_TRUE(run.Started);
        ASSERT_EQ(run.Signal, 0) << "stopped by its own hand, not by the signal";
        EXPECT_EQ(run.Exit, c.Exit) << run.Err;
        EXPECT_NE(run.Err.find("stopped before the end"), std::string::npos) << run.Err;

        const TJournalReading journal = FindLastRun(State + "/beatstamp/runs").Run;
        ASSERT_TRUE(journal.Ok);
        EXPECT_EQ(journal.State, TJournalState::Cancelled);
        EXPECT_GT(journal.Changes.size(), 0u);
        EXPECT_LT(journal.Changes.size(), 3004u) << "the run stopped before the end";

        const TSpawnResult undo = Cli({"undo"});
        EXPECT_TRUE(undo.ExitedWith(0)) << undo.Out;
        EXPECT_NE(SplitLines(undo.Out).at(0).find("the run was cancelled"), std::string::npos);
        for (const std::string& p : paths)
            ASSERT_EQ(ReadBytes(p), wave) << p;
        ExpectAllAsBefore();
    }
}

// A run that changes nothing is no run: it leaves no journal, and undo still
// finds the run before it.
TEST_F(CliUndo, RunThatChangesNothingIsNeverTheLastRun)
{
    ASSERT_EQ(Stamp().Exit, 1); // the file that is no WAV file
    const std::string last = *FindLastRun(State + "/beatstamp/runs").Path;
    for (int i = 0; i < 11; ++i) {
        const TSpawnResult keep = Stamp({"--keep-existing"});
        EXPECT_TRUE(keep.ExitedWith(1));
    }
    EXPECT_EQ(RunJournals(State + "/beatstamp/runs"), std::vector<std::string>{last});
    const TSpawnResult undo = Cli({"undo"});
    EXPECT_TRUE(undo.ExitedWith(0)) << undo.Out << undo.Err;
    ExpectAllAsBefore();
}

// The journal holds each path as the system resolved it: a run of ".",
// undone from another folder, finds its files.
TEST_F(CliUndo, RelativePathsAreUndoneFromAnyFolder)
{
    TSpawnOptions inLoops;
    const std::string loops = Loops;
    inLoops.BeforeExec = [&loops] { return ::chdir(loops.c_str()) == 0 ? 0 : 1; };
    const TSpawnResult stamp = Cli({"stamp", "--one-shot", "."}, inLoops);
    ASSERT_TRUE(stamp.ExitedWith(1)) << stamp.Err;
    EXPECT_NE(stamp.Out.find("1: \t./a_update.wav"), std::string::npos) << stamp.Out;

    TSpawnOptions atRoot;
    atRoot.BeforeExec = [] { return ::chdir("/") == 0 ? 0 : 1; };
    const TSpawnResult undo = Cli({"undo"}, atRoot);
    EXPECT_TRUE(undo.ExitedWith(0)) << undo.Out;
    ExpectAllAsBefore();
}

TEST_F(CliUndo, UndoTakesNoPathsAndOptionsStayWithTheirCommand)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"undo", Loops},
                                                 {"undo", "--keep-existing"},
                                                 {"show", "--keep-existing", Loops},
                                                 {"undo", "-r"}}) {
        const TSpawnResult r = Cli(args);
        EXPECT_TRUE(r.ExitedWith(2)) << args[1];
        EXPECT_FALSE(r.Err.empty());
    }
}

} // namespace
