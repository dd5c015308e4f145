#include "cli/Terminal.h"

#include <windows.h>

bool StdoutIsTerminal()
{
    // A console, not merely a character device: NUL is one too.
    DWORD Mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &Mode) != 0;
}
