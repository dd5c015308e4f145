// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/UiQueue.h"

void TUiQueue::Post(std::function<void()> work)
{
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(Lock);
        if (Closed)
            return;
        Work.push_back(std::move(work));
        wake = !Woken;
        Woken = true;
    }
    // One message however much is queued: the queue of the window's thread
    // stays short for the user's own input.
    if (wake)
        ::PostMessageW(Window, Message, 0, 0);
}

void TUiQueue::Drain(std::chrono::milliseconds budget)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    {
        const std::lock_guard<std::mutex> lock(Lock);
        Woken = false;
    }
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard<std::mutex> lock(Lock);
            if (Work.empty() || Closed)
                return;
            if (std::chrono::steady_clock::now() >= end) {
                // The rest after the user's input and painting.
                if (!Woken) {
                    Woken = true;
                    ::PostMessageW(Window, Message, 0, 0);
                }
                return;
            }
            work = std::move(Work.front());
            Work.pop_front();
        }
        work();
    }
}

void TUiQueue::Close()
{
    const std::lock_guard<std::mutex> lock(Lock);
    Closed = true;
    Work.clear();
}

bool TUiQueue::Empty() const
{
    const std::lock_guard<std::mutex> lock(Lock);
    return Work.empty();
}
