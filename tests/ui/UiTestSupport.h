// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for window tests: collecting opened links and caught exceptions.

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <vector>

// Receives every link the program asks the desktop to open, while it lives.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    TUrlCatcher();
    ~TUrlCatcher() override;

    std::vector<QUrl> Opened;

public slots:
    void Open(const QUrl& url);
};

// Collects exception messages instead of showing a message box, while it lives.
class TExceptionCatcher {
public:
    TExceptionCatcher();
    ~TExceptionCatcher();

    QStringList Messages;
};

// Lets queued events and layouts settle.
void Settle();

#include <functional>

// Runs the event loop until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

class QWidget;

// Presses Tab in the window until the widget has the focus; false when a
// whole round of the focus chain never reaches it.
bool TabTo(QWidget* window, QWidget* target);
// Whether a widget looks different with the focus than without it.
bool ShowsFocus(QWidget* widget);
