// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the main window, then the about box, then the event loop.

#include "ui/About.h"
#include "ui/Application.h"
#include "ui/main.h"

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    TMainForm mainForm;
    TAbout about(&mainForm);
    mainForm.SetAboutBox(&about);
    mainForm.showMaximized();
    return application.exec();
}
