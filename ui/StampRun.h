// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The disk work behind Go! and Undo Last Run, off the window's thread: a
// counting pass that tells what a stamp would replace, the stamp itself with
// its journal, and the undo of the last journal. One job at a time; report
// lines come as signals on the window's thread in batches, and a cancelled
// job stops after the file at hand.

#include "acid/FileIo.h"
#include "engine/StampEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TStampRun : public QObject {
    Q_OBJECT
public:
    // io: the file calls of every job.
    explicit TStampRun(TFileIo& io, QObject* parent = nullptr);
    // Cancels what runs and waits for the file at hand.
    ~TStampRun() override;

    // Runs on the worker thread after each file a stamp or undo visits, with
    // the count visited so far.
    std::function<void(std::size_t visited)> FileHook;
    // The same for the check before a run.
    std::function<void(std::size_t checked)> CheckHook;

    // Reads every file and counts what a stamp with the job would change and
    // replace.
    void Preview(std::vector<std::string> paths, const TStampJob& job, const std::string& folder);
    // Stamps the files in order, recording each change in a new journal,
    // with JobsFor(folder) files in flight.
    // scope: what part of the list the paths are ("3 selected files"), for
    // the report's first line; empty for all of it.
    void Stamp(std::vector<std::string> paths, const TStampJob& job, const std::string& folder,
               const std::string& scope = {});
    // Takes back the last run.
    void Undo();
    // Looks whether there is a last run to undo.
    void LookForLastRun();

    // Any thread: the job stops after the file at hand.
    void Cancel();
    // Any thread: the running job has been told to stop.
    bool CancelRequested() const;
    // Blocks until the worker is idle.
    void Wait();

    // Files in flight for the listed folder; asked on the worker, since it
    // looks at the folder's file system. Benches set it to compare.
    std::function<unsigned(const std::string& folder)> JobsFor = DefaultJobsFor;

    // Lines are handed over at least this often while a job runs.
    std::size_t LinesPerBatch = 512;

signals:
    // Emitted on the worker; connections with a context object on the
    // window's thread get them there, in order.
    void Lines(const QStringList& lines);
    void Progress(std::size_t done, std::size_t total);
    void PreviewEnded(const TStampPreview& preview, bool cancelled);
    // A stamp or undo ended; visited files may be fewer than total when it was cancelled.
    void JobEnded(std::size_t visited, bool cancelled);
    // Whether a last run can be undone, after a job or a look at the journals,
    // and how many files it changed.
    void Undoable(bool undoable);
    void LastRunChanges(std::size_t changes);

private:
    using TToken = std::shared_ptr<std::atomic<bool>>;
    TToken NewJob();
    class TLineBatch;
    // Worker: tells whether the last journal is one left to undo.
    void TellUndoable();
    // On the worker, when a run or an undo is over: tells the window, then
    // whether there is a run left to undo.
    void Ended(std::size_t visited, bool cancelled);

    TFileIo& Io;
    QThreadPool Pool;             // one thread: jobs run one after another
    mutable std::mutex TokenLock; // Cancel may come from any thread
    TToken Token;
    // Worker only: the journal a complete undo took back, which undoing
    // again would not change.
    std::string UndoneJournal;
};
