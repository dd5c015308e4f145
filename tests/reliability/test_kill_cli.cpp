// beatstamp-cli killed with SIGKILL in the middle of a large batch: every file
// is as it was, fully stamped, or holds the one chunk a stamp stopped between
// its two writes leaves behind; a second run then completes every file.

#include "reliability/StampFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int FileCount = 3000;

// The arguments that make StampBody().
const std::vector<std::string> StampArgs = {BEATSTAMP_CLI, "stamp", "--loop", "--beats", "10000", "--note", "D#"};

struct TBatch {
    TTempDir Dir;
    std::vector<TStampFixture> Fixtures = StampFixtures();

    TBatch()
    {
        for (int i = 0; i < FileCount; ++i)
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

// Starts the tool on the folder with its output in a pipe; returns the pid.
pid_t Start(const std::string& folder, int& outFd)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> args = StampArgs;
    args.push_back(folder);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    outFd = fds[0];
    return pid;
}

int Finish(pid_t pid, int outFd)
{
    char buf[65536];
    while (::read(outFd, buf, sizeof buf) > 0) {
    }
    ::close(outFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

struct TTally {
    int Unchanged = 0, Stamped = 0, Stranded = 0, Other = 0;
};

// A stamp stopped between its writes: the chunk is at the end, the RIFF size
// still the old one.
bool IsStranded(const TStampFixture& fx, const TBytes& bytes)
{
    if (!fx.Appends || bytes.size() != fx.Stamped.size())
        return false;
    TBytes expected = fx.Stamped;
    SetLe32(expected, 4, Le32At(fx.Before, 4));
    return bytes == expected;
}

TTally Classify(const TBatch& batch)
{
    TTally t;
    for (int i = 0; i < FileCount; ++i) {
        const TStampFixture& fx = batch.Of(i);
        const TBytes bytes = ReadBytes(batch.Path(i));
        if (bytes == fx.Before)
            ++t.Unchanged;
        else if (bytes == fx.Stamped)
            ++t.Stamped;
        else if (IsStranded(fx, bytes))
            ++t.Stranded;
        else {
            ++t.Other;
            ADD_FAILURE() << batch.Path(i) << " (" << fx.Name << ") is half-written: " << Hex(bytes);
        }
    }
    return t;
}

void ExpectSecondRunCompletes(const TBatch& batch)
{
    int out = -1;
    const pid_t pid = Start(batch.Dir.Path(), out);
    ASSERT_GT(pid, 0);
    const int status = Finish(pid, out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "some files were not changed by the second run";
    const TTally t = Classify(batch);
    EXPECT_EQ(t.Stamped, FileCount);
}

TEST(KillCli, KilledAfterItsFirstReport)
{
    // The first report comes when a buffer of lines is full, well inside the
    // batch; the kill follows at once.
    TBatch batch;
    int out = -1;
    const pid_t pid = Start(batch.Dir.Path(), out);
    ASSERT_GT(pid, 0);
    char c;
    ASSERT_EQ(::read(out, &c, 1), 1) << "the tool reported nothing";
    ::kill(pid, SIGKILL);
    const int status = Finish(pid, out);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the tool finished before it was killed";

    const TTally t = Classify(batch);
    std::printf("killed after the first report: %d unchanged, %d stamped, %d stranded\n", t.Unchanged, t.Stamped,
                t.Stranded);
    EXPECT_GT(t.Stamped + t.Stranded, 0);
    EXPECT_GT(t.Unchanged, 0);
    ExpectSecondRunCompletes(batch);
}

TEST(KillCli, KilledAtMomentsSpreadOverTheBatch)
{
    // How long a whole batch takes here, so the kills land inside it.
    std::chrono::steady_clock::duration whole;
    {
        TBatch batch;
        int out = -1;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = Start(batch.Dir.Path(), out);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WIFEXITED(Finish(pid, out)));
        whole = std::chrono::steady_clock::now() - start;
    }

    TTally all;
    int killed = 0;
    for (int step = 1; step <= 9; ++step) {
        TBatch batch;
        int out = -1;
        const pid_t pid = Start(batch.Dir.Path(), out);
        ASSERT_GT(pid, 0);
        // Read the reports as they come, so a full pipe never holds the tool.
        std::thread drain([out] {
            char buf[65536];
            while (::read(out, buf, sizeof buf) > 0) {
            }
        });
        std::this_thread::sleep_for(whole * step / 10);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        drain.join();
        ::close(out);
        killed += WIFSIGNALED(status) ? 1 : 0;

        const TTally t = Classify(batch);
        all.Unchanged += t.Unchanged;
        all.Stamped += t.Stamped;
        all.Stranded += t.Stranded;
        ExpectSecondRunCompletes(batch);
    }
    std::printf("%d of 9 runs killed mid-batch; files: %d unchanged, %d stamped, %d stranded, all completed by a "
                "second run\n",
                killed, all.Unchanged, all.Stamped, all.Stranded);
}

} // namespace
