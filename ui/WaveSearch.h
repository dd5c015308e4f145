// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The disk work behind the wave list, off the window's thread: the folder
// search, which hands its paths over in batches, then one header read per
// found file for the details view. Starting anything cancels what runs, and
// nothing of a cancelled job reaches the window afterwards. What it finds
// comes as signals on the window's thread.

#include "ui/WaveDetails.h"

#include "windowlogic/PathList.h"

#include "engine/StampEngine.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TWaveSearch : public QObject {
    Q_OBJECT
public:
    explicit TWaveSearch(QObject* parent = nullptr);
    ~TWaveSearch() override;

    // Searches the folder. The details are read once the window holds every
    // name (ReadDetails): the worker keeps none of the paths it found.
    void Start(const std::string& folder, bool recurse);
    // Reads the details of the given files, row first onwards.
    void ReadDetails(std::size_t firstRow, TPathList paths);
    // Stops the running job; nothing more arrives from it.
    void Cancel();
    // True until every job started, cancelled ones too, has left its worker
    // and all it sent has been handled.
    bool Busy() const { return Unfinished > 0; }
    // Blocks until no worker runs.
    void Wait();

    // Searches started so far (a new selection that settles starts one).
    int Started = 0;

    std::size_t NameBatchSize = 256;
    std::size_t DetailBatchSize = 128;
    // Runs on the worker after each batch of names is handed over.
    std::function<void()> AfterNameBatch;
    // Files whose details are read at a time, by where the first file lies:
    // more on a network file system, where each read waits on the server.
    std::function<unsigned(const std::string& path)> JobsFor = DefaultJobsFor;

signals:
    // In this order, on the window's thread: names in batches, then the end
    // of the search (exists false when the folder was no folder), then the
    // details in batches, then their end.
    void Names(const std::vector<std::string>& batch);
    void SearchEnded(bool complete, bool exists);
    void Details(std::size_t firstRow, const std::vector<TWaveDetails>& details);
    void DetailsEnded();

private:
    using TToken = std::shared_ptr<std::atomic<bool>>;
    TToken NewJob();
    void ReadAll(const TPathList& paths, std::size_t firstRow, int job, const TToken& cancel, std::size_t batchSize,
                 unsigned jobs);
    // Runs f on the window's thread if job is still the current one.
    template <typename F>
    void Post(int job, F&& f);
    // Runs job on a worker; Busy() holds until its end has reached the
    // window's thread, after everything it sent.
    template <typename F>
    void RunOnWorker(F&& job);

    QThreadPool Pool;
    TToken Token;
    int Job = 0;        // the window thread's count of jobs started
    int Unfinished = 0; // jobs whose end the window thread has not seen
};
