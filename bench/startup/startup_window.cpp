// SPDX-License-Identifier: GPL-3.0-or-later
// The program's window started as the program starts it (the same objects
// in the same order, the same libraries loaded, its kept place restored),
// ending the process at its first paint.

#include "FirstPaint.h"

#include "ui/About.h"
#include "ui/Application.h"
#include "ui/main.h"

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    TMainForm mainForm;
    const bool placed = mainForm.KeepPlace(true);
    TAbout about(&mainForm);
    mainForm.SetAboutBox(&about);
    TExitAfterFirstPaint exit;
    mainForm.installEventFilter(&exit);
    if (placed)
        mainForm.show();
    else
        mainForm.showMaximized();
    return application.exec();
}
