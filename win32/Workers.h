// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's workers: each job runs on a thread of its own, so that a
// job cancelled while it waits on a slow folder holds up no later one. Every
// thread is joined before the window goes.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

class TWorkers {
public:
    TWorkers() = default;
    ~TWorkers() { JoinAll(); }
    TWorkers(const TWorkers&) = delete;
    TWorkers& operator=(const TWorkers&) = delete;

    void Start(std::function<void()> job);
    // Blocks until every job has returned; the window calls it only after
    // telling them all to stop.
    void JoinAll();
    // Jobs not yet returned.
    int Running() const;

private:
    struct TJob {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    void Reap();
    std::list<TJob> Jobs;
};
