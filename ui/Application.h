// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object. An exception that escapes an event handler is caught
// here, its message shown in a message box, and the event loop goes on.

#include <QApplication>

#include <functional>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Replaces the message box, so tests can read the message without a modal box.
    using TExceptionHook = std::function<void(const QString& message)>;
    static void SetExceptionHook(TExceptionHook hook);

    static void ShowException(const QString& message);
};
