// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Terminal.h"

#include <csignal>
#include <unistd.h>

// Asks isatty about standard output and sets process-wide handling of SIGHUP and SIGPIPE.
bool StdoutIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

void CatchHangUp(void (*stop)(int))
{
    std::signal(SIGHUP, stop);
    std::signal(SIGPIPE, SIG_IGN);
}
