// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaveSearch.h"

#include "ui/HandOff.h"

#include "engine/InFlight.h"
#include "search/FindWaveFiles.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

TWaveSearch::TWaveSearch(QObject* parent) : QObject(parent)
{
    // A cancelled job may still wait on a slow folder; the next one does not
    // queue behind it.
    Pool.setMaxThreadCount(4);
    Pool.setExpiryTimeout(30000);
}

TWaveSearch::~TWaveSearch()
{
    Cancel();
    HandOff::WaitForDone(Pool);
}

TWaveSearch::TToken TWaveSearch::NewJob()
{
    Cancel();
    Token = std::make_shared<std::atomic<bool>>(false);
    ++Job;
    return Token;
}

void TWaveSearch::Cancel()
{
    if (Token)
        Token->store(true);
    Token.reset();
    ++Job;
}

void TWaveSearch::Wait()
{
    HandOff::WaitForDone(Pool);
}

template <typename F>
void TWaveSearch::RunOnWorker(F&& job)
{
    ++Unfinished;
    HandOff::Start(Pool, [this, job = std::forward<F>(job)]() mutable {
        job();
        // Queued behind everything the job posted, so that once Busy() is
        // false nothing of it is still on its way.
        HandOff::Post(this, [this] { --Unfinished; });
    });
}

template <typename F>
void TWaveSearch::Post(int job, F&& f)
{
    HandOff::Post(this, [this, job, f = std::forward<F>(f)]() mutable {
        if (job == Job)
            f();
    });
}

void TWaveSearch::Start(const std::string& folder, bool recurse)
{
    const TToken cancel = NewJob();
    const int job = Job;
    ++Started;
    const std::size_t batchSize = NameBatchSize;
    const std::function<void()> afterBatch = AfterNameBatch;
    RunOnWorker([this, cancel, job, folder, recurse, batchSize, afterBatch] {
        std::error_code error;
        if (!std::filesystem::is_directory(std::filesystem::path(folder), error)) {
            Post(job, [this] { emit SearchEnded(false, false); });
            return;
        }
        TSearchControl control;
        control.BatchSize = batchSize;
        control.Cancel = cancel.get();
        control.OnBatch = [&](std::vector<std::string>& batch) {
            Post(job, [this, names = std::move(batch)] { emit Names(names); });
            batch.clear();
            if (afterBatch)
                afterBatch();
            return !cancel->load();
        };
        const bool complete = SearchWaveFiles(folder, recurse, control) && !cancel->load();
        Post(job, [this, complete] { emit SearchEnded(complete, true); });
    });
}

void TWaveSearch::ReadDetails(std::size_t firstRow, TPathList paths)
{
    const TToken cancel = NewJob();
    const int job = Job;
    const std::size_t batchSize = DetailBatchSize;
    const auto jobsFor = JobsFor;
    RunOnWorker([this, cancel, job, firstRow, batchSize, jobsFor, paths = std::move(paths)] {
        ReadAll(paths, firstRow, job, cancel, batchSize,
                jobsFor && firstRow < paths.size() ? jobsFor(paths[firstRow]) : 1);
    });
}

void TWaveSearch::ReadAll(const TPathList& paths, std::size_t firstRow, int job, const TToken& cancel,
                          std::size_t batchSize, unsigned jobs)
{
    batchSize = std::max<std::size_t>(1, batchSize);
    std::size_t row = firstRow;
    std::vector<TWaveDetails> details;
    // Every batch posted is handled in the same turn of the window's event
    // loop as the others waiting, so that fast reads must not post more
    // than a few batches a turn: a batch waits for its rows and for 20 ms
    // since the last, up to 64 batches' rows.
    auto lastHandOver = std::chrono::steady_clock::now();
    const auto handOver = [&] {
        lastHandOver = std::chrono::steady_clock::now();
        const std::size_t count = details.size();
        Post(job, [this, row, details = std::exchange(details, {})] { emit Details(row, details); });
        row += count;
    };
    {
        // In file order, whatever the number in flight.
        TInFlightQueue<TDetailsWorker> reads(TDetailsWorker{}, jobs, [&](const std::string&, const TWaveDetails& read) {
            details.push_back(read);
            if (details.size() >= batchSize &&
                (details.size() >= 64 * batchSize ||
                 std::chrono::steady_clock::now() - lastHandOver >= std::chrono::milliseconds(20)))
                handOver();
        });
        for (std::size_t at = firstRow; at < paths.size(); ++at) {
            if (cancel->load())
                break;
            reads.Add(paths[at], true);
        }
    }
    if (!details.empty())
        handOver();
    if (cancel->load())
        return;
    Post(job, [this] { emit DetailsEnded(); });
}
