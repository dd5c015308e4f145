// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work handed from the workers to the window's thread. A worker posts a
// function; the window runs it from its message loop, a slice of time at a
// time, so that a flood of results never holds the window for long.

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

class TUiQueue {
public:
    // message: what wakes the window; it calls Drain when it arrives.
    TUiQueue(HWND window, UINT message) : Window(window), Message(message) {}

    // Any thread.
    void Post(std::function<void()> work);
    // Window thread: runs what is queued for up to budget, and asks to be
    // woken again when some is left. Safe to reenter from a modal loop that
    // the work itself starts.
    void Drain(std::chrono::milliseconds budget = std::chrono::milliseconds(30));
    // Window thread: nothing posted from now on is run.
    void Close();
    bool Empty() const;

private:
    HWND Window;
    UINT Message;
    mutable std::mutex Lock;
    std::deque<std::function<void()>> Work;
    bool Woken = false; // a wake message is on its way
    bool Closed = false;
};
