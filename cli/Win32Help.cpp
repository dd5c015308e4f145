// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliArgs.h"

// Supplies the Windows wording of the help as pairs of key and text, under the same keys as
// PosixHelp.cpp, so a key added to one list belongs in the other too.
std::vector<std::pair<std::string, std::string>> CliHelpWords()
{
    return {
        {"not-regular", "A PATH that is a device\nor a pipe is never opened: its line says \"not a regular file\". "
                        "NUL.wav\nor COM1.wav is the file of that name, never the device."},
        {"escapes", R"(Paths are printed with "\" between their parts, also where "/" was typed.
Arguments with "*" or "?" in their last part stand for the files and
folders that match, in name order: "C:\Loops\*.wav". A quoted folder with
a trailing backslash ("C:\My Loops\") is the folder.

A path that holds a character which would reorder or hide the text around
it (such as U+202E), or a lone surrogate, is put in double quotes, inside
which every backslash is doubled: "C:\\Loops\\x\u202Evaw.exe.wav".)"},
        {"flush", "FlushFileBuffers"},
        {"runs-folder", "Beatstamp\\runs\\ in the\n  local application data folder (%LOCALAPPDATA%\\Beatstamp\\runs)"},
        {"stop", "Ctrl+C or Ctrl+Break"},
        {"loops", "C:\\Loops"},
        {"songs", "D:\\Songs"},
        {"/", "\\"},
        {"more-examples", "\n  beatstamp-cli show C:\\Loops\\*.wav"},
    };
}
