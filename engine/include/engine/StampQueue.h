// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stamps files in the order they are added and reports each outcome in that
// order. With more than one job the files are stamped on worker threads, up
// to that many at a time: on a network share every file call is a round trip,
// and files in flight wait for theirs together.

#include "acid/AcidChunkApi.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TStampQueue {
public:
    // Receives each file's path and outcome, in the order Add() was called,
    // on the thread that calls Add() and Finish().
    using TReport = std::function<void(const std::string& path, const TWriteOutcome& outcome)>;

    // jobs 0 counts as 1. Each worker stamps with a copy of the prototype
    // (its body, hooks and file interface), which must allow calls from
    // several threads at once.
    TStampQueue(const TAcidRiffChunk& prototype, unsigned jobs, TReport report);
    ~TStampQueue();
    TStampQueue(const TStampQueue&) = delete;
    TStampQueue& operator=(const TStampQueue&) = delete;

    // regular false: a FIFO, socket or device, reported as not a regular
    // file and never opened.
    void Add(const std::string& path, bool regular);
    // Waits for every file added and reports the rest.
    void Finish();

private:
    struct TSlot {
        std::string Path;
        bool Regular = true;
        TWriteOutcome Outcome;
        enum class TState : unsigned char { Free, Waiting, Taken, Done } State = TState::Free;
    };

    void Work(TAcidRiffChunk writer);
    void ReportOldest(std::unique_lock<std::mutex>& lock);
    static TWriteOutcome StampOne(TAcidRiffChunk& writer, const std::string& path, bool regular);

    TAcidRiffChunk Serial;
    TReport Report;
    std::vector<TSlot> Slots; // a ring: [Head, Tail) are in use, in file order
    std::size_t Head = 0, Tail = 0, NextToTake = 0;
    bool Stopping = false;
    std::mutex Lock;
    std::condition_variable WorkReady, SlotDone;
    std::vector<std::thread> Workers;
};
