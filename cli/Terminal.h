// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one thing the command line asks of its platform's terminal.

// True when standard output goes to a terminal, where each line should show
// at once; into a pipe or a file the lines may go in large blocks.
bool StdoutIsTerminal();

// A closed terminal (SIGHUP on POSIX) stops a run as Ctrl+C does, and a
// closed output pipe shows as a failed write rather than ending the process
// before its journal is finished.
void CatchHangUp(void (*stop)(int));
