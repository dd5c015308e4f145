// SPDX-License-Identifier: GPL-3.0-or-later
// beatstamp-cli's entry on Windows: the arguments arrive as UTF-16 and go on
// as UTF-8, and the output is UTF-8 with "\n" line ends, as on every other
// system, so scripts and JSON readers see the same bytes everywhere.

#include "platform/Win32Text.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

int CliMain(int argc, char** argv);

namespace {

// Paths are printed as given, so a "/" typed in a path becomes the "\"
// Windows users read; options never hold one.
std::string WithBackslashes(std::string Arg)
{
    if (Arg.empty() || Arg[0] == '-')
        return Arg;
    for (char& C : Arg)
        if (C == '/')
            C = '\\';
    return Arg;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> Args;
    Args.reserve(static_cast<std::size_t>(argc));
    for (int I = 0; I < argc; ++I)
        Args.push_back(I == 0 ? WideToUtf8(argv[I]) : WithBackslashes(WideToUtf8(argv[I])));
    std::vector<char*> Argv;
    for (std::string& A : Args)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);

    // Bytes as written: no "\r" before each "\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // A console shows the UTF-8 as text only with its output code page set;
    // the console is shared with the shell, so its code page is put back.
    const UINT SavedCodePage = ::GetConsoleOutputCP();
    if (SavedCodePage != 0)
        ::SetConsoleOutputCP(CP_UTF8);
    const int Status = CliMain(argc, Argv.data());
    std::fflush(stdout);
    if (SavedCodePage != 0)
        ::SetConsoleOutputCP(SavedCodePage);
    return Status;
}
