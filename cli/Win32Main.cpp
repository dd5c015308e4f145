// SPDX-License-Identifier: GPL-3.0-or-later
// beatstamp-cli's entry on Windows: the arguments arrive as UTF-16 and go on
// as UTF-8, as the user meant them (wildcards expanded, a quoted folder's
// trailing backslash kept), and the output is UTF-8 with "\n" line ends, as
// on every other system, so scripts and JSON readers see the same bytes
// everywhere; a console gets it as text.

#include "cli/Win32Args.h"
#include "cli/Win32Console.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

int CliMain(int argc, char** argv);

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> Args = UserArguments(std::vector<std::wstring>(argv, argv + argc));
    std::vector<char*> Argv;
    for (std::string& A : Args)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);

    // Bytes as written: no "\r" before each "\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int Status = 0;
    {
        const TConsoleOutput Console;
        Status = CliMain(static_cast<int>(Args.size()), Argv.data());
        std::fflush(stdout);
    }
    return Status;
}
