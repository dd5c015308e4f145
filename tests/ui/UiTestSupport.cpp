// SPDX-License-Identifier: GPL-3.0-or-later
#include "UiTestSupport.h"

#include "ui/Application.h"

#include <QDesktopServices>

// Lets window tests observe and drive the program without a desktop or a user. The two catchers
// hook into application-wide handlers and collect what arrives until they are destroyed. The
// waiting helpers run the event loop on the calling thread, and the focus helpers build on them.
TUrlCatcher::TUrlCatcher()
{
    for (const char* scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
}

TUrlCatcher::~TUrlCatcher()
{
    for (const char* scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TUrlCatcher::Open(const QUrl& url)
{
    Opened.push_back(url);
}

TExceptionCatcher::TExceptionCatcher()
{
    TApplication::SetExceptionHook([this](const QString& message) { Messages << message; });
}

TExceptionCatcher::~TExceptionCatcher()
{
    // The hook captured this, so it must go before Messages does. An earlier hook isn't put back.
    TApplication::SetExceptionHook({});
}

void Settle()
{
    // Handling one event can queue others, hence several passes.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

#include <QElapsedTimer>
#include <QThread>

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds without any
    // event being processed.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

bool TabTo(QWidget* window, QWidget* target)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    for (int presses = 0; presses < 60; ++presses) {
        if (QApplication::focusWidget() == target)
            return true;
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, Qt::Key_Tab);
    }
    // The loop looks before each press, so the result of the 60th is checked here.
    return QApplication::focusWidget() == target;
}

bool ShowsFocus(QWidget* widget)
{
    widget->clearFocus();
    Settle();
    const QImage without = widget->grab().toImage();
    // The reason matters: some styles draw a focus frame only when focus came from the keyboard.
    widget->setFocus(Qt::TabFocusReason);
    Settle();
    const QImage with = widget->grab().toImage();
    return widget->hasFocus() && with != without;
}
