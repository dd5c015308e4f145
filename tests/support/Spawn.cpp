// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Starts children with their standard streams on pipes and collects what they write and how they
// end. Spawn uses posix_spawnp, or fork and exec when BeforeExec is set, and SpawnFunction forks
// and runs a function; both end in Drive, which feeds, reads, kills and reaps. RunInChild builds
// on SpawnFunction to bring a list of strings back through the output pipe. TRunningChild stands
// apart: it forks without pipes and leaves the child running until Finish or the destructor reaps
// it. The environment declared here is handed to posix_spawnp unchanged.
extern char** environ;

namespace {

struct TPipes {
    // In each pair index 0 is the reading end and 1 the writing end; -1 marks an end that is not
    // open.
    int In[2] = {-1, -1};
    int Out[2] = {-1, -1};
    int Err[2] = {-1, -1};

    // On false some pipes may already be open, so the caller must still call CloseAll. O_CLOEXEC
    // keeps these descriptors out of programs started by exec; the copies dup2 makes on 0, 1 and 2
    // do not carry the flag.
    bool Open(const TSpawnOptions& options)
    {
        if (::pipe2(In, O_CLOEXEC) != 0 || ::pipe2(Err, O_CLOEXEC) != 0)
            return false;
        if (options.Quiet)
            return true;
        if (::pipe2(Out, O_CLOEXEC) != 0)
            return false;
        // The result is not checked: if the system refuses the size, the pipe keeps the capacity
        // it had.
        if (options.OutputPipeSize > 0)
            ::fcntl(Out[0], F_SETPIPE_SZ, options.OutputPipeSize);
        return true;
    }
    static void CloseFd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        // Resetting to -1 makes a second close do nothing, rather than hit an unrelated file that
        // has since been given the same number.
        fd = -1;
    }
    // The parent must let go of these: while it held a writing end itself, reading the output
    // would never come to an end.
    void CloseChildEnds()
    {
        CloseFd(In[0]);
        CloseFd(Out[1]);
        CloseFd(Err[1]);
    }
    void CloseAll()
    {
        for (int* p : {In, Out, Err}) {
            CloseFd(p[0]);
            CloseFd(p[1]);
        }
    }
};

// Feeds the input, reads both outputs as they come (so neither pipe fills
// and holds the child), kills when asked, and reaps the child.
TSpawnResult Drive(pid_t pid, TPipes& pipes, const TSpawnOptions& options)
{
    TSpawnResult result;
    result.Started = true;
    pipes.CloseChildEnds();
    std::size_t fed = 0;
    // Nothing to feed, so the child sees the end of its input at once.
    if (options.Input.empty())
        TPipes::CloseFd(pipes.In[1]);
    // A child that exits without reading all its input must not take this
    // process with it: the write then fails with EPIPE instead.
    struct sigaction ignore = {};
    // The child is already running at this point, so it does not inherit the ignored SIGPIPE. The
    // old handling is kept here and put back after the loop.
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    bool killed = false;
    for (;;) {
        pollfd fds[3];
        int n = 0;
        // After the kill with StopReadingAtKill the output pipe is left out of the poll but stays
        // open, so the child blocks on a full pipe instead of getting SIGPIPE.
        const bool readOut = pipes.Out[0] >= 0 && !(killed && options.StopReadingAtKill);
        if (readOut)
            fds[n++] = {pipes.Out[0], POLLIN, 0};
        if (pipes.Err[0] >= 0)
            fds[n++] = {pipes.Err[0], POLLIN, 0};
        if (pipes.In[1] >= 0)
            fds[n++] = {pipes.In[1], POLLOUT, 0};
        // Both outputs have ended or are no longer read, and the input is closed.
        if (n == 0)
            break;
        if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // A hang-up or error also sets revents; the read or write below then returns 0 or
            // fails, and that closes the descriptor.
            if (fds[i].revents == 0)
                continue;
            const int fd = fds[i].fd;
            if (fd == pipes.In[1]) {
                const ssize_t w = ::write(fd, options.Input.data() + fed, options.Input.size() - fed);
                if (w > 0)
                    fed += static_cast<std::size_t>(w);
                // Closing after the last byte is what tells the child its input has ended. A
                // failed write, such as EPIPE, gives up on the rest.
                if (w < 0 || fed == options.Input.size())
                    TPipes::CloseFd(pipes.In[1]);
                continue;
            }
            char buf[4096];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r <= 0) {
                TPipes::CloseFd(fd == pipes.Out[0] ? pipes.Out[0] : pipes.Err[0]);
                continue;
            }
            if (fd == pipes.Err[0]) {
                result.Err.append(buf, static_cast<std::size_t>(r));
                continue;
            }
            result.Out.append(buf, static_cast<std::size_t>(r));
            // Whole chunks are counted: with KillAfterLines 3, a read that brings 5 lines leaves
            // LinesRead at 5. Output read after the kill is still kept in Out but no longer
            // counted.
            if (!killed)
                result.LinesRead += static_cast<int>(std::count(buf, buf + r, '\n'));
            if (!killed && options.KillAfterLines > 0 && result.LinesRead >= options.KillAfterLines) {
                if (options.KillSignal != 0)
                    ::kill(pid, options.KillSignal);
                // The child's next write to its output then meets a broken pipe.
                if (options.CloseOutputAtKill)
                    TPipes::CloseFd(pipes.Out[0]);
                // Set even when KillSignal is 0, so this block runs once at most.
                killed = true;
            }
        }
        // Killed and no longer read: the output pipe stays open until the
        // child is gone, which the error pipe's end tells.
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    int status = 0;
    // Reaps the child; a signal that interrupts the wait only starts it again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pipes.CloseAll();
    if (WIFEXITED(status))
        result.Exit = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
    return result;
}

// In the child: its standard streams onto the pipes (or /dev/null), the
// parent's ends closed.
void SetUpChildStreams(const TPipes& pipes, const TSpawnOptions& options, int devNull)
{
    // A forked child has copies of all the ends, and one that never calls exec gets no help from
    // O_CLOEXEC. If it kept the writing end of its own input, it would never see that input end.
    for (int parentEnd : {pipes.In[1], pipes.Out[0], pipes.Err[0]})
        if (parentEnd >= 0)
            ::close(parentEnd);
    ::dup2(pipes.In[0], STDIN_FILENO);
    if (options.Quiet) {
        ::dup2(devNull, STDOUT_FILENO);
    } else {
        ::dup2(pipes.Out[1], STDOUT_FILENO);
        ::dup2(pipes.Err[1], STDERR_FILENO);
    }
}

// Forks a child that sets up its streams and then runs inChild, whose
// result is its exit code; drives it from this side.
TSpawnResult ForkAndDrive(const std::function<int()>& inChild, TPipes& pipes, const TSpawnOptions& options)
{
    // Opened before the fork: the child of a threaded process should not
    // call more than it must.
    const int devNull = options.Quiet ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    const pid_t pid = ::fork();
    // No child was made: everything opened so far is closed, and the default result has Started
    // false.
    if (pid < 0) {
        if (devNull >= 0)
            ::close(devNull);
        pipes.CloseAll();
        return {};
    }
    if (pid == 0) {
        SetUpChildStreams(pipes, options, devNull);
        const int code = inChild();
        // _exit does not flush stdio, so what inChild printed is written out first. _exit also
        // skips the exit handlers and static destructors copied from the parent.
        std::fflush(nullptr);
        ::_exit(code);
    }
    if (devNull >= 0)
        ::close(devNull);
    // The child's errors go to this process's own stream, so there is nothing to read here and
    // Drive need not poll it.
    if (options.Quiet)
        TPipes::CloseFd(pipes.Err[0]);
    return Drive(pid, pipes, options);
}

} // namespace

TSpawnResult Spawn(const std::vector<std::string>& argv, const TSpawnOptions& options)
{
    TPipes pipes;
    if (argv.empty() || !pipes.Open(options)) {
        pipes.CloseAll();
        return {};
    }
    // The exec functions want writable char pointers. These point into the copy, which must not be
    // changed or go away before the program starts.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);

    if (options.BeforeExec) {
        // A program that cannot start ends its child with 127, as a shell's
        // does.
        return ForkAndDrive(
            [&] {
                // Runs after the streams are in place, so what it writes to standard error is
                // captured unless Quiet is set.
                const int code = options.BeforeExec();
                if (code != 0)
                    return code;
                ::execvp(args[0], args.data());
                // Reached only when execvp failed. The result then has Started true and Exit 127,
                // not Started false.
                return 127;
            },
            pipes, options);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes.In[0], STDIN_FILENO);
    if (options.Quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, pipes.Out[1], STDOUT_FILENO);
    if (!options.Quiet)
        posix_spawn_file_actions_adddup2(&actions, pipes.Err[1], STDERR_FILENO);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno.
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pipes.CloseAll();
        return {};
    }
    if (options.Quiet)
        TPipes::CloseFd(pipes.Err[0]);
    return Drive(pid, pipes, options);
}

TSpawnResult SpawnFunction(const std::function<int()>& body, const TSpawnOptions& options)
{
    TPipes pipes;
    if (!pipes.Open(options)) {
        pipes.CloseAll();
        return {};
    }
    return ForkAndDrive(body, pipes, options);
}

// The child itself returns 0, 3 or 4, so a body that cannot set itself up has to end the process
// with ChildCannotRun. It should print nothing to standard output, which carries the strings.
bool RunInChild(const std::function<std::vector<std::string>()>& body, std::vector<std::string>& out)
{
    // Each string goes out with a zero byte after it, so any bytes but zero
    // may be in one.
    const TSpawnResult run = SpawnFunction([&body] {
        std::string bytes;
        try {
            for (const std::string& s : body())
                bytes.append(s).push_back('\0');
        } catch (const std::exception& e) {
            std::fprintf(stderr, "exception in the child: %s\n", e.what());
            return 4;
        } catch (...) {
            std::fprintf(stderr, "exception in the child\n");
            return 4;
        }
        // A pipe may take only part of a large block, so writing goes on from done until all is
        // out.
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 3;
            done += static_cast<std::size_t>(n);
        }
        return 0;
    });
    if (!run.Started)
        throw std::runtime_error("could not start a child process");
    // Tested before the general failure below, which would otherwise throw for this code as well.
    if (run.ExitedWith(ChildCannotRun))
        return false;
    if (!run.ExitedWith(0))
        throw std::runtime_error("child failed with exit code " + std::to_string(run.Exit) + ", signal " +
                                 std::to_string(run.Signal) + ": " + run.Err);
    out.clear();
    // The bytes "a", zero, "bc", zero give "a" from 0 to 1 and "bc" from 2 to 4; start is then 5,
    // the size, and the loop ends. Two zeros in a row give an empty string.
    for (std::size_t start = 0; start < run.Out.size();) {
        const std::size_t end = run.Out.find('\0', start);
        out.push_back(run.Out.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

TRunningChild::TRunningChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int code = body();
        std::fflush(nullptr);
        ::_exit(code);
    }
    // A failed fork leaves -1 here, so Started() is false and Finish does nothing.
    Pid = pid;
}

TRunningChild::~TRunningChild()
{
    // No grace: one look whether it has ended, then SIGKILL. After an earlier Finish, Pid is -1
    // and this is skipped.
    if (Pid > 0)
        Finish(0);
}

TSpawnResult TRunningChild::Finish(int graceMs)
{
    TSpawnResult result;
    if (Pid <= 0)
        return result;
    result.Started = true;
    int status = 0;
    pid_t done = 0;
    // Looks every 10 ms, adding up the pauses rather than reading a clock. With graceMs 25 it
    // looks at 0, 10, 20 and 30, and kills at 30.
    for (int waited = 0;; waited += 10) {
        done = ::waitpid(Pid, &status, WNOHANG);
        // 0 means still running. An interrupted call is tried again; any other error ends the wait
        // with neither Exit nor Signal set.
        if (done != 0 && !(done < 0 && errno == EINTR))
            break;
        if (waited >= graceMs) {
            ::kill(Pid, SIGKILL);
            // This wait blocks, which is fine after SIGKILL. If the child ended by itself just
            // before, status holds its own exit code.
            while ((done = ::waitpid(Pid, &status, 0)) < 0 && errno == EINTR) {
            }
            break;
        }
        ::poll(nullptr, 0, 10);
    }
    // Once reaped, the number may go to another process, so it must not be signalled again. A
    // second Finish returns Started false.
    Pid = -1;
    if (done > 0 && WIFEXITED(status))
        result.Exit = WEXITSTATUS(status);
    else if (done > 0 && WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
    return result;
}
