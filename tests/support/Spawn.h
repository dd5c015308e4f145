// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a program, or a function in a forked copy of this process, as a child
// whose standard streams are pipes: its input fed, its output and errors
// captured, and, on request, killed once enough of its output has been read.
// Arguments go to the program as they are, never through a shell. The one
// way the tests start a process.

#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct TSpawnOptions {
    // Written to the child's standard input, which is then closed.
    std::string Input;
    // Standard output goes to /dev/null instead of being captured, and
    // standard error stays this process's.
    bool Quiet = false;
    // Send KillSignal to the child as soon as this many lines of its output
    // have been read (0: never).
    int KillAfterLines = 0;
    // SIGKILL ends it where it is; SIGINT lets it stop by its own hand.
    int KillSignal = SIGKILL;
    // Capacity of the output pipe in bytes (0: the system's). A child that
    // is no longer read from can run ahead of the reader by this much only.
    int OutputPipeSize = 0;
    // Stop reading output once KillAfterLines lines have come, so that a
    // small pipe holds the child where it is until the kill lands.
    bool StopReadingAtKill = false;
    // Close the reading end of the output pipe once KillAfterLines lines
    // have come, as `| head` does; with KillSignal 0 nothing else is sent.
    bool CloseOutputAtKill = false;
    // Run in the child just before the program starts (to change its user,
    // say); a result other than 0 ends the child with that exit code instead.
    // Spawn then forks and execs rather than using posix_spawn. The child is
    // a copy of a possibly threaded process: no locks, no allocation.
    std::function<int()> BeforeExec;
};

struct TSpawnResult {
    bool Started = false;
    int Exit = -1;     // the exit code when it exited
    int Signal = 0;    // the signal that ended it, when one did
    int LinesRead = 0; // lines of output read before the kill (all of them without one)
    std::string Out;
    std::string Err;

    bool ExitedWith(int code) const { return Started && Signal == 0 && Exit == code; }
};

// argv[0] is looked up in PATH when it has no slash.
TSpawnResult Spawn(const std::vector<std::string>& argv, const TSpawnOptions& options = {});
// body runs in a forked child; what it returns is the child's exit code.
TSpawnResult SpawnFunction(const std::function<int()>& body, const TSpawnOptions& options = {});

// Exit code of a child that could not set itself up (become another user,
// mount, change its root), so that the test skips rather than fails.
constexpr int ChildCannotRun = 77;

// Runs body in a forked child, so that it may change its user, root or mount
// namespace, and gives back in out the strings it returned. False when the
// child exited with ChildCannotRun; any other failure of the child (an
// exception, a crash, another exit code) throws std::runtime_error with what
// it wrote to standard error.
bool RunInChild(const std::function<std::vector<std::string>()>& body, std::vector<std::string>& out);

// A child left running while the test goes on, such as a writer waiting on a
// FIFO. Its standard streams are this process's.
class TRunningChild {
public:
    // body runs in a forked child; what it returns is the child's exit code.
    explicit TRunningChild(const std::function<int()>& body);
    // Killed and reaped if still running.
    ~TRunningChild();
    TRunningChild(const TRunningChild&) = delete;
    TRunningChild& operator=(const TRunningChild&) = delete;

    bool Started() const { return Pid > 0; }
    // Waits up to graceMs for the child to end, kills it if it has not, and
    // tells how it ended (Signal is SIGKILL when the kill ended it).
    TSpawnResult Finish(int graceMs);

private:
    int Pid = -1;
};

// A child's output as lines, without their line ends.
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
