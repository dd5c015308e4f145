// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/Workers.h"

// Runs each job on its own thread, paired with a shared flag the thread sets once the job has
// returned. Starting a job first joins the threads already flagged, so finished ones do not pile
// up.
void TWorkers::Start(std::function<void()> job)
{
    Reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([job = std::move(job), done] {
        job();
        done->store(true, std::memory_order_release);
    });
    Jobs.push_back(TJob{std::move(thread), done});
}

void TWorkers::Reap()
{
    for (auto it = Jobs.begin(); it != Jobs.end();) {
        if (it->Done->load(std::memory_order_acquire)) {
            // The flag is set last in the thread, so this join hardly waits.
            it->Thread.join();
            it = Jobs.erase(it);
        } else {
            ++it;
        }
    }
}

void TWorkers::JoinAll()
{
    for (TJob& job : Jobs)
        job.Thread.join();
    Jobs.clear();
}

int TWorkers::Running() const
{
    int running = 0;
    for (const TJob& job : Jobs)
        running += job.Done->load(std::memory_order_acquire) ? 0 : 1;
    return running;
}
