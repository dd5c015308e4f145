// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ends the process as soon as a window has painted for the first time: the
// start-up benchmarks time a program from its start to that moment, and
// nothing after it (closing down is not what a user waits for).

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstdlib>

class TExitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !Painted) {
            Painted = true;
            // After this paint has been handled and flushed, not before it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { std::_Exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool Painted = false;
};
