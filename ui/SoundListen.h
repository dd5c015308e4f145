// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Works out the values the sound of each listed file gives (its beats at the
// tempo heard, its root note), off the window's thread, for the details
// view's "Will write". Files are read one after another; starting again or
// cancelling drops what runs, and nothing of a dropped job reaches the
// window afterwards. Results come on the window's thread.

#include "acid/FileValues.h"
#include "windowlogic/PathList.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TSoundListen : public QObject {
    Q_OBJECT
public:
    explicit TSoundListen(QObject* parent = nullptr);
    ~TSoundListen() override;

    // Works through the files, which are the list's rows firstRow onwards.
    void Start(std::size_t firstRow, TPathList paths);
    void Cancel();
    // A job runs and has not been dropped.
    bool Busy() const { return Running; }

    // On the window's thread, for each file in turn, then once at the end.
    std::function<void(std::size_t row, const TSoundValues& values, std::size_t done, std::size_t total)> OnHeard;
    std::function<void()> OnEnded;

private:
    using TToken = std::shared_ptr<std::atomic<bool>>;
    TToken Token;
    bool Running = false;
    QThreadPool Pool; // one thread
};
