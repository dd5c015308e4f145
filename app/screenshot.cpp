// SPDX-License-Identifier: GPL-3.0-or-later
// Makes docs/window.png: the window's details view after a Loop run over a
// folder of loops, each stamped with the beats its length spans at the tempo
// in its name and the key in its name, drawn offscreen so no display is needed.
//
//   beatstamp_screenshot FOLDER OUTPUT.png

#include "ui/About.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/ShellTree.h"
#include "ui/main.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QThread>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cstdio>
#include <functional>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: beatstamp_screenshot FOLDER OUTPUT.png\n", stderr);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    TMainForm form;
    TAbout about(&form);
    form.SetAboutBox(&about);
    form.resize(1200, 700);
    form.show();
    auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        return done();
    };
    if (!waitFor([&] { return form.ShellTree1->SelectPath(argv[1]); }) ||
        !waitFor([&] { return form.ListState() == TListState::Done; })) {
        std::fprintf(stderr, "beatstamp_screenshot: the folder could not be listed (%s, state %d)\n",
                     form.ShellTree1->Path().c_str(), static_cast<int>(form.ListState()));
        return 1;
    }
    form.ViewDetails1->trigger();
    form.ShellTree1->scrollTo(form.ShellTree1->currentIndex(), QAbstractItemView::PositionAtCenter);
    form.rb2->setChecked(true);
    form.rbBeatsFromLength->setChecked(true);
    form.cbCountTempoFromName->setChecked(true);
    form.cbNoteFromName->setChecked(true);
    // The run goes on a worker; its rows are read back after it.
    bool finished = false;
    QObject::connect(&form, &TMainForm::RunFinished, [&] { finished = true; });
    form.btnGo->click();
    waitFor([&] { return finished && form.DetailsFilled(); });
    waitFor([clock = QElapsedTimer()]() mutable {
        if (!clock.isValid())
            clock.start();
        return clock.elapsed() > 200;
    });
    return form.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
