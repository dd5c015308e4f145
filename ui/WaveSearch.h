#pragma once
// The disk work behind the wave list, off the window's thread: the folder
// search, which hands its paths over in batches, then one header read per
// found file for the details view. Starting anything cancels what runs, and
// nothing of a cancelled job reaches the window afterwards.

#include "ui/WaveDetails.h"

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

    // What the window hears, always on its own thread, in this order: names
    // in batches, then the end of the search (Exists false when the folder
    // was no folder), then the details in batches, then their end.
    std::function<void(std::vector<std::string>& batch)> OnNames;
    std::function<void(bool complete, bool exists)> OnSearchEnd;
    std::function<void(std::size_t firstRow, std::vector<TWaveDetails>& details)> OnDetails;
    std::function<void()> OnDetailsEnd;

    // Searches the folder, then reads the details of what it found.
    void Start(const std::string& folder, bool recurse);
    // Reads the details of the given files, row first onwards.
    void ReadDetails(std::size_t firstRow, std::vector<std::string> paths);
    // Stops the running job; nothing more arrives from it.
    void Cancel();
    // True while a job runs whose results are still wanted.
    bool Busy() const { return Running; }

    // Searches started so far (a new selection that settles starts one).
    int Started = 0;

    std::size_t NameBatchSize = 256;
    std::size_t DetailBatchSize = 128;
    // Runs on the worker after each batch of names is handed over.
    std::function<void()> AfterNameBatch;

private:
    using TToken = std::shared_ptr<std::atomic<bool>>;
    TToken NewJob();
    void ReadAll(const std::vector<std::string>& paths, std::size_t firstRow, int job, const TToken& cancel,
                 std::size_t batchSize);
    // Runs f on the window's thread if job is still the current one.
    template <typename F>
    void Post(int job, F&& f);

    QThreadPool Pool;
    TToken Token;
    int Job = 0; // the window thread's count of jobs started
    bool Running = false;
};
