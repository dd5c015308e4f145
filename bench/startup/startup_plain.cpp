// SPDX-License-Identifier: GPL-3.0-or-later
// A plain Qt window, the yardstick of the window's start-up: an application,
// a main window with a menu, a few controls and a status line, shown
// maximized; the process ends at its first paint.

#include "FirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu("&File")->addAction("E&xit");
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QTreeView(central));
    layout->addWidget(new QLabel("Ready", central));
    layout->addWidget(new QPushButton("Go!", central));
    window.setCentralWidget(central);
    window.statusBar()->showMessage("Ready");
    TExitAfterFirstPaint exit;
    window.installEventFilter(&exit);
    window.showMaximized();
    return application.exec();
}
