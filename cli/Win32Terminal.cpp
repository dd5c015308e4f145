// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Terminal.h"

#include "cli/Win32Console.h"

#include <csignal>
#include <windows.h>

bool StdoutIsTerminal()
{
    // A console, not merely a character device: NUL is one too.
    if (StdoutThroughConsoleWriter())
        return true;
    DWORD Mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &Mode) != 0;
}

void CatchHangUp(void (*stop)(int))
{
    // Ctrl+Break stops a run as Ctrl+C does. A closed console window ends
    // the process through its own event, and a closed pipe fails the write,
    // which the run already takes as a stop.
    std::signal(SIGBREAK, stop);
}
