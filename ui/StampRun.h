#pragma once
// The disk work behind Go! and Undo Last Run, off the window's thread: a
// counting pass that tells what a stamp would replace, the stamp itself with
// its journal, and the undo of the last journal. One job at a time; report
// lines reach the window in batches, and a cancelled job stops after the
// file at hand.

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
    explicit TStampRun(QObject* parent = nullptr);
    // Cancels what runs and waits for the file at hand.
    ~TStampRun() override;

    // What the window hears, always on its own thread.
    std::function<void(QStringList& lines)> OnLines;
    std::function<void(std::size_t done, std::size_t total)> OnProgress;
    std::function<void(const TStampPreview& preview, bool cancelled)> OnPreviewEnd;
    // A stamp or undo ended; visited files may be fewer than total when it was cancelled.
    std::function<void(std::size_t visited, bool cancelled)> OnRunEnd;
    // Whether a last run can be undone, after a job or a look at the journals.
    std::function<void(bool undoable)> OnUndoable;

    // Runs on the worker thread after each file a stamp or undo visits, with
    // the count visited so far.
    std::function<void(std::size_t visited)> FileHook;

    // Reads every file and counts what a stamp with the job would change
    // and replace.
    void Preview(std::vector<std::string> paths, const TStampJob& job);
    // Stamps the files in order, recording each change in a new journal.
    void Stamp(std::vector<std::string> paths, const TStampJob& job);
    // Takes back the last run.
    void Undo();
    // Looks whether there is a last run to undo.
    void LookForLastRun();

    // Any thread: the job stops after the file at hand.
    void Cancel();
    // Blocks until the worker is idle.
    void Wait();
    bool Busy() const { return Running; }

    // Lines are handed over at least this often while a job runs.
    std::size_t LinesPerBatch = 512;

private:
    using TToken = std::shared_ptr<std::atomic<bool>>;
    TToken NewJob();
    template <typename F>
    void Post(F&& f);
    class TLineBatch;
    // Worker: posts whether the last journal is one left to undo.
    void TellUndoable();
    // On the worker, when a run or an undo is over: tells the window, then
    // whether there is a run left to undo.
    void JobEnded(std::size_t visited, bool cancelled);

    QThreadPool Pool;     // one thread: jobs run one after another
    std::mutex TokenLock; // Cancel may come from any thread
    TToken Token;
    bool Running = false;
    // Worker only: the journal a complete undo took back, which undoing
    // again would not change.
    std::string UndoneJournal;
};
