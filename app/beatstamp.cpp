// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the main window, then the about box, then the event loop.

#include "ui/About.h"
#include "ui/Application.h"
#include "ui/main.h"
#include "version/Version.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* HelpText = R"HELP(Usage: beatstamp [--help | --version | QT-OPTION...] [FOLDER]

Opens the Beatstamp window, which stamps the ACID loop properties (the RIFF
"acid" chunk) of WAV files in place, many files at a time: pick a folder in
the tree, choose One Shot, Loop or Disk-Based, and press Go!. "Edit", "Undo
Last Run" takes the last run back. beatstamp-cli does the same from a
terminal.

With FOLDER, the window opens at that folder; a WAV file stands for its
folder. Folders can also be dropped onto the window. Without one, it opens
at the folder the last window showed, with its settings and layout; "File",
"Reset Settings..." forgets them.

Options:
  -h, --help  this text
  --version   the program's name, version and licence
Qt's own options are taken as well, such as -platform NAME or -style NAME.
)HELP";

} // namespace

int main(int argc, char** argv)
{
    // Answered before the application starts, so that they need no display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("beatstamp %s\n%s", BeatstampVersion::Number, BeatstampVersion::Licence);
            return 0;
        }
    }
    TApplication application(argc, argv);
    // Qt has taken its own options out; what is left is the folder to open
    // at, bytes as the system gave them.
    const char* folder = argc > 1 && argv[argc - 1][0] != '-' ? argv[argc - 1] : nullptr;
    TMainForm mainForm;
    // A folder given wins over the one the last window showed.
    const bool placed = mainForm.KeepPlace(folder == nullptr);
    if (folder)
        mainForm.OpenAt(folder);
    TAbout about(&mainForm);
    mainForm.SetAboutBox(&about);
    if (placed)
        mainForm.show();
    else
        mainForm.showMaximized();
    return application.exec();
}
