// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StampRun.h"

#include "ui/HandOff.h"
#include "ui/NativePath.h"
#include "windowlogic/WindowRun.h"

#include <chrono>
#include <utility>

namespace {

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string Shown(const std::string& path)
{
    return DisplayPath(path).toStdString();
}

// A report that also calls a hook after each file: tests hold the
// question's check there.
class THookedReport final : public TRunReport {
public:
    // Keeps a reference to inner, which must outlive this report.
    THookedReport(TRunReport& inner, std::function<void(std::size_t)> hook) : Inner(inner), Hook(std::move(hook)) {}
    void Add(const std::string& line) override { Inner.Add(line); }
    void FileDone(std::size_t done) override
    {
        // The inner report goes first, so a hook that blocks does so after the file has been
        // counted.
        Inner.FileDone(done);
        if (Hook)
            Hook(done);
    }
    void Flush() override { Inner.Flush(); }

private:
    TRunReport& Inner;
    std::function<void(std::size_t)> Hook;
};

} // namespace

// Gathers report lines and progress on the worker and hands them over a batch
// at a time, so that a run of many small files does not flood the window
// with one event per file.
class TStampRun::TLineBatch : public TRunReport {
public:
    // Last starts at the present, so the first file does not count as overdue and trigger a flush
    // of its own.
    TLineBatch(TStampRun& run, std::size_t total) : Run(run), Count(total), Last(Clock::now()) {}

    void Add(const std::string& line) override { Lines << Utf8(line); }
    void Add(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            Add(line);
    }
    void Total(std::size_t files) override { Count = files; }
    void FileDone(std::size_t done) override
    {
        Done = done;
        // Looked at only when a file is done: Add alone hands nothing over. With the default of
        // 512, a full batch goes at once, while a slow run goes by the clock.
        if (static_cast<std::size_t>(Lines.size()) >= Run.LinesPerBatch || Clock::now() - Last >= Every)
            Flush();
    }
    void Flush() override
    {
        Last = Clock::now();
        // The posted steps capture the run and copies of the values, not this batch, which is a
        // local of the job and may be gone when they run.
        TStampRun* run = &Run;
        // The exchange leaves Lines empty for the next batch. Lines are posted ahead of the
        // progress that counts their files, and the progress is posted even when there are none.
        if (!Lines.isEmpty())
            HandOff::Post(run, [run, lines = std::exchange(Lines, {})] { emit run->Lines(lines); });
        HandOff::Post(run, [run, done = Done, total = Count] { emit run->Progress(done, total); });
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Every{100};
    TStampRun& Run;
    std::size_t Count; // the files the run visits
    std::size_t Done = 0;
    Clock::time_point Last;
    QStringList Lines;
};

TStampRun::TStampRun(TFileIo& io, QObject* parent) : QObject(parent), Io(io)
{
    // Besides ordering the jobs, the single thread is what lets UndoneJournal go without a lock.
    Pool.setMaxThreadCount(1);
}

TStampRun::~TStampRun()
{
    // Cancelling first keeps the wait short. The jobs use this and its members, so they have to be
    // over before those are destroyed.
    Cancel();
    HandOff::WaitForDone(Pool);
}

// Each job gets a flag of its own, so an earlier cancel cannot stop it. The job keeps the returned
// pointer, while Cancel and CancelRequested look at the newest flag only.
TStampRun::TToken TStampRun::NewJob()
{
    const std::lock_guard<std::mutex> lock(TokenLock);
    Token = std::make_shared<std::atomic<bool>>(false);
    return Token;
}

void TStampRun::Cancel()
{
    const std::lock_guard<std::mutex> lock(TokenLock);
    // Null until the first job. The flag is not cleared when a job ends, so CancelRequested stays
    // true after a cancel until NewJob replaces it.
    if (Token)
        Token->store(true);
}

bool TStampRun::CancelRequested() const
{
    const std::lock_guard<std::mutex> lock(TokenLock);
    return Token && Token->load();
}

void TStampRun::Wait()
{
    HandOff::WaitForDone(Pool);
}

void TStampRun::Ended(std::size_t visited, bool cancelled)
{
    // Posted before the journals are searched, so the window's news of the end does not wait for
    // that disk work.
    HandOff::Post(this, [this, visited, cancelled] { emit JobEnded(visited, cancelled); });
    TellUndoable();
}

void TStampRun::TellUndoable()
{
    const TLastRun last = FindLastRun(RunsFolder(), Io, TJournalDetail::CountOnly);
    // UndoneJournal is compared here, on the worker, and only the results travel. With no journal
    // found, or one already taken back, undoable is false.
    HandOff::Post(this, [this, undoable = last.Path && *last.Path != UndoneJournal, changes = last.Run.Files] {
        emit LastRunChanges(changes);
        emit Undoable(undoable);
    });
}

void TStampRun::LookForLastRun()
{
    // Goes through the pool, not straight to TellUndoable, so that it waits behind queued jobs and
    // UndoneJournal stays on the worker.
    HandOff::Start(Pool, [this] { TellUndoable(); });
}

void TStampRun::Preview(std::vector<std::string> paths, const TStampJob& job, const std::string& folder)
{
    const TToken cancel = NewJob();
    // Hook and JobsFor are copied on the calling thread, so the worker does not read members that
    // may be set anew meanwhile.
    const std::function<void(std::size_t)> hook = CheckHook;
    const auto jobsFor = JobsFor;
    HandOff::Start(Pool, [this, cancel, job, hook, jobsFor, folder, paths = std::move(paths)] {
        // The captured job is const inside the lambda, so the number of files in flight is set on
        // a copy. An empty JobsFor gives 1.
        TStampJob inFlight = job;
        inFlight.Jobs = jobsFor ? jobsFor(folder) : 1;
        TLineBatch progress(*this, paths.size());
        THookedReport hooked(progress, hook);
        const TStampPreview counts = PreviewForWindow(inFlight, paths, *cancel, hooked, Io);
        // The flag is read on the worker as the pass ends, so a cancel that comes after this does
        // not change what is reported.
        HandOff::Post(this, [this, counts, cancelled = cancel->load()] { emit PreviewEnded(counts, cancelled); });
    });
}

void TStampRun::Stamp(std::vector<std::string> paths, const TStampJob& job, const std::string& folder,
                      const std::string& scope)
{
    const TToken cancel = NewJob();
    const std::function<void(std::size_t)> hook = FileHook;
    const auto jobsFor = JobsFor;
    HandOff::Start(Pool, [this, cancel, job, hook, jobsFor, folder, scope, paths = std::move(paths)] {
        TStampJob inFlight = job;
        inFlight.Jobs = jobsFor ? jobsFor(folder) : 1;
        TLineBatch report(*this, paths.size());
        // The captured pointer keeps the flag behind *cancel alive, even if NewJob has replaced
        // Token by now.
        const TStampResult result =
            StampForWindow(inFlight, RunsFolder(), paths, *cancel, report, {Shown, hook, scope}, Io);
        Ended(result.Visited, result.Cancelled);
    });
}

void TStampRun::Undo()
{
    const TToken cancel = NewJob();
    const std::function<void(std::size_t)> hook = FileHook;
    HandOff::Start(Pool, [this, cancel, hook] {
        // The progress box counts against the run's changes, known once its
        // journal is read.
        TLineBatch report(*this, 0);
        const TWindowUndo undo = UndoForWindow(RunsFolder(), *cancel, report, {Shown, hook}, Io);
        // Must precede Ended, whose TellUndoable compares the last journal with this one. An undo
        // that is not Ok leaves the old value, so its journal can still be offered.
        if (undo.Result.Ok())
            UndoneJournal = undo.Result.JournalPath;
        Ended(undo.Visited, undo.Result.Counts.Stopped);
    });
}
