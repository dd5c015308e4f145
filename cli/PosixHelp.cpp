// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliArgs.h"

// Supplies the POSIX wording of the help as pairs of key and text. Win32Help.cpp defines the same
// function with the same keys, so a program can link only one of them.
std::vector<std::pair<std::string, std::string>> CliHelpWords()
{
    return {
        {"not-regular",
         "A PATH that is a FIFO,\nsocket or device is never opened: its line says \"not a regular file\"."},
        {"escapes", R"(Paths in the text output (not in JSON) have control characters escaped, so
a name can neither split a line nor reach the terminal as a command: \\ for
a backslash; \a \b \t \n \v \f \r; \NNN (always three octal digits) for
other control characters, DEL, the C1 controls U+0080 to U+009F (each of
their two UTF-8 bytes) and bytes that are not UTF-8. For example the name
"a<newline>b\c<ESC>.wav" shows as a\nb\\c\033.wav.)"},
        {"flush", "fdatasync"},
        {"runs-folder", "$XDG_STATE_HOME/beatstamp/runs/\n  (by default ~/.local/state/beatstamp/runs/)"},
        {"stop", "Ctrl+C (SIGINT) or SIGTERM"},
        {"loops", "~/Loops"},
        {"songs", "~/Songs"},
        {"/", "/"},
        {"more-examples", ""},
    };
}
