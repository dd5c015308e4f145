// Makes docs/window.png: the window after a Loop run over a folder of loops,
// drawn offscreen so no display is needed.
//
//   beatstamp_screenshot FOLDER OUTPUT.png

#include "ui/About.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/ShellTree.h"
#include "ui/main.h"

#include <QComboBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: beatstamp_screenshot FOLDER OUTPUT.png\n", stderr);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication application(argc, argv);
    TMainForm form;
    TAbout about(&form);
    form.SetAboutBox(&about);
    form.resize(1024, 700);
    form.show();
    for (int i = 0; i < 500 && !form.ShellTree1->SelectPath(argv[1]); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    form.rb2->setChecked(true);
    form.spinBeats->setValue(8);
    form.cbRootNote->setCurrentIndex(10);
    form.btnGo->click();
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return form.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
