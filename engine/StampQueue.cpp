// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/StampQueue.h"

TStampQueue::TStampQueue(const TAcidRiffChunk& prototype, unsigned jobs, TReport report)
    : Serial(prototype), Report(std::move(report))
{
    if (jobs <= 1)
        return;
    // Twice as many slots as workers: while the oldest file is reported, the
    // workers still have the next ones to stamp.
    Slots.resize(2 * static_cast<std::size_t>(jobs));
    Workers.reserve(jobs);
    for (unsigned i = 0; i < jobs; ++i)
        Workers.emplace_back([this] { Work(Serial); });
}

TStampQueue::~TStampQueue()
{
    Finish();
}

TWriteOutcome TStampQueue::StampOne(TAcidRiffChunk& writer, const std::string& path, bool regular)
{
    if (!regular)
        return {TWriteStatus::NotChanged, TSkipReason::NotRegular, SkipReasonText(TSkipReason::NotRegular)};
    return writer.WriteToFile(path);
}

void TStampQueue::Add(const std::string& path, bool regular)
{
    if (Workers.empty()) {
        Report(path, StampOne(Serial, path, regular));
        return;
    }
    std::unique_lock<std::mutex> lock(Lock);
    if (Tail - Head == Slots.size())
        ReportOldest(lock);
    TSlot& slot = Slots[Tail % Slots.size()];
    slot.Path.assign(path);
    slot.Regular = regular;
    slot.State = TSlot::TState::Waiting;
    ++Tail;
    lock.unlock();
    WorkReady.notify_one();
}

void TStampQueue::ReportOldest(std::unique_lock<std::mutex>& lock)
{
    TSlot& slot = Slots[Head % Slots.size()];
    SlotDone.wait(lock, [&] { return slot.State == TSlot::TState::Done; });
    // The slot stays ours while it is reported: no worker takes a slot
    // that is not Waiting, and Add() cannot reuse it before Head moves on.
    lock.unlock();
    Report(slot.Path, slot.Outcome);
    lock.lock();
    slot.State = TSlot::TState::Free;
    ++Head;
}

void TStampQueue::Finish()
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

void TStampQueue::Work(TAcidRiffChunk writer)
{
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        WorkReady.wait(lock, [&] { return Stopping || NextToTake != Tail; });
        if (NextToTake == Tail)
            return;
        TSlot& slot = Slots[NextToTake % Slots.size()];
        ++NextToTake;
        slot.State = TSlot::TState::Taken;
        lock.unlock();
        TWriteOutcome outcome = StampOne(writer, slot.Path, slot.Regular);
        lock.lock();
        slot.Outcome = std::move(outcome);
        slot.State = TSlot::TState::Done;
        SlotDone.notify_one();
    }
}
