// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files worked on in the order they are added, each result reported in that
// order. With more than one job the files are worked on by worker threads,
// up to that many at a time: on a network share every file call is a round
// trip, and files in flight wait for theirs together.
//
// TWorker is copied once per worker thread and called as
//   TWorker::TResult worker(const std::string& path, bool regular);
// where regular false means a FIFO, socket or device, never to be opened.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

template <typename TWorker>
class TInFlightQueue {
public:
    using TResult = typename TWorker::TResult;
    // Receives each file's path and result, in the order Add() was called,
    // on the thread that calls Add() and Finish().
    using TReport = std::function<void(const std::string& path, const TResult& result)>;

    // jobs 0 counts as 1. Each worker works with a copy of the prototype,
    // which must allow calls from several threads at once.
    TInFlightQueue(const TWorker& prototype, unsigned jobs, TReport report)
        : Serial(prototype), Report(std::move(report))
    {
        if (jobs <= 1)
            return;
        // Twice as many slots as workers: while the oldest file is reported,
        // the workers still have the next ones to work on.
        Slots.resize(2 * static_cast<std::size_t>(jobs));
        Workers.reserve(jobs);
        for (unsigned i = 0; i < jobs; ++i)
            Workers.emplace_back([this] { Work(Serial); });
    }
    ~TInFlightQueue() { Finish(); }
    TInFlightQueue(const TInFlightQueue&) = delete;
    TInFlightQueue& operator=(const TInFlightQueue&) = delete;

    void Add(const std::string& path, bool regular)
    {
        if (Workers.empty()) {
            Report(path, Serial(path, regular));
            return;
        }
        std::unique_lock<std::mutex> lock(Lock);
        if (Tail - Head == Slots.size())
            ReportOldest(lock);
        TSlot& slot = Slots[Tail % Slots.size()];
        slot.Path.assign(path);
        slot.Regular = regular;
        slot.State = TState::Waiting;
        ++Tail;
        lock.unlock();
        WorkReady.notify_one();
    }

    // Waits for every file added and reports the rest.
    void Finish()
    {
        if (Workers.empty())
            return;
        std::unique_lock<std::mutex> lock(Lock);
        while (Head != Tail)
            ReportOldest(lock);
        Stopping = true;
        lock.unlock();
        WorkReady.notify_all();
        for (std::thread& worker : Workers)
            worker.join();
        Workers.clear();
    }

private:
    enum class TState : unsigned char { Free, Waiting, Taken, Done };
    struct TSlot {
        std::string Path;
        bool Regular = true;
        TResult Result{};
        TState State = TState::Free;
    };

    void ReportOldest(std::unique_lock<std::mutex>& lock)
    {
        TSlot& slot = Slots[Head % Slots.size()];
        SlotDone.wait(lock, [&] { return slot.State == TState::Done; });
        // The slot stays ours while it is reported: no worker takes a slot
        // that is not Waiting, and Add() cannot reuse it before Head moves on.
        lock.unlock();
        Report(slot.Path, slot.Result);
        lock.lock();
        slot.State = TState::Free;
        ++Head;
    }

    void Work(TWorker worker)
    {
        std::unique_lock<std::mutex> lock(Lock);
        for (;;) {
            WorkReady.wait(lock, [&] { return Stopping || NextToTake != Tail; });
            if (NextToTake == Tail)
                return;
            TSlot& slot = Slots[NextToTake % Slots.size()];
            ++NextToTake;
            slot.State = TState::Taken;
            lock.unlock();
            TResult result = worker(slot.Path, slot.Regular);
            lock.lock();
            slot.Result = std::move(result);
            slot.State = TState::Done;
            SlotDone.notify_one();
        }
    }

    TWorker Serial;
    TReport Report;
    std::vector<TSlot> Slots; // a ring: [Head, Tail) are in use, in file order
    std::size_t Head = 0, Tail = 0, NextToTake = 0;
    bool Stopping = false;
    std::mutex Lock;
    std::condition_variable WorkReady, SlotDone;
    std::vector<std::thread> Workers;
};
