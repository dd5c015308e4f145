// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StampRun.h"

#include "ui/HandOff.h"
#include "ui/NativePath.h"
#include "windowlogic/ReportText.h"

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

} // namespace

// Gathers report lines and progress on the worker and hands them over a batch
// at a time, so that a run of many small files does not flood the window
// with one event per file.
class TStampRun::TLineBatch {
public:
    TLineBatch(TStampRun& run, std::size_t total) : Run(run), Total(total), Last(Clock::now()) {}

    void Add(const std::string& line) { Lines << Utf8(line); }
    void Add(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            Add(line);
    }
    void FileDone(std::size_t done)
    {
        Done = done;
        if (static_cast<std::size_t>(Lines.size()) >= Run.LinesPerBatch || Clock::now() - Last >= Every)
            Flush();
    }
    void Flush()
    {
        Last = Clock::now();
        TStampRun* run = &Run;
        if (!Lines.isEmpty())
            HandOff::Post(run, [run, lines = std::exchange(Lines, {})] { emit run->Lines(lines); });
        HandOff::Post(run, [run, done = Done, total = Total] { emit run->Progress(done, total); });
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Every{100};
    TStampRun& Run;
    std::size_t Total;
    std::size_t Done = 0;
    Clock::time_point Last;
    QStringList Lines;
};

TStampRun::TStampRun(TFileIo& io, QObject* parent) : QObject(parent), Io(io)
{
    Pool.setMaxThreadCount(1);
}

TStampRun::~TStampRun()
{
    Cancel();
    Pool.waitForDone();
}

TStampRun::TToken TStampRun::NewJob()
{
    const std::lock_guard<std::mutex> lock(TokenLock);
    Token = std::make_shared<std::atomic<bool>>(false);
    return Token;
}

void TStampRun::Cancel()
{
    const std::lock_guard<std::mutex> lock(TokenLock);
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
    Pool.waitForDone();
}

void TStampRun::Ended(std::size_t visited, bool cancelled)
{
    HandOff::Post(this, [this, visited, cancelled] { emit JobEnded(visited, cancelled); });
    TellUndoable();
}

void TStampRun::TellUndoable()
{
    const TLastRun last = FindLastRun(RunsFolder(), Io);
    HandOff::Post(this, [this, undoable = last.Path && *last.Path != UndoneJournal, changes = last.Run.Changes.size()] {
        emit LastRunChanges(changes);
        emit Undoable(undoable);
    });
}

void TStampRun::LookForLastRun()
{
    HandOff::Start(Pool, [this] { TellUndoable(); });
}

void TStampRun::Preview(std::vector<std::string> paths, const TStampJob& job)
{
    const TToken cancel = NewJob();
    const std::function<void(std::size_t)> hook = CheckHook;
    HandOff::Start(Pool, [this, cancel, job, hook, paths = std::move(paths)] {
        TLineBatch progress(*this, paths.size());
        // The run's own per-file values and keep-existing: the question
        // counts what the run will do, as the command line's dry run does.
        TStampPreviewer previewer(job, Io);
        for (const std::string& path : paths) {
            if (cancel->load())
                break;
            previewer.Add(path);
            progress.FileDone(previewer.Counts().Files);
            if (hook)
                hook(previewer.Counts().Files);
        }
        HandOff::Post(this, [this, counts = previewer.Counts(), cancelled = cancel->load()] {
            emit PreviewEnded(counts, cancelled);
        });
    });
}

void TStampRun::Stamp(std::vector<std::string> paths, const TStampJob& job, const std::string& folder)
{
    const TToken cancel = NewJob();
    const std::function<void(std::size_t)> hook = FileHook;
    const auto jobsFor = JobsFor;
    HandOff::Start(Pool, [this, cancel, job, hook, jobsFor, folder, paths = std::move(paths)] {
        TStampJob inFlight = job;
        inFlight.Jobs = jobsFor ? jobsFor(folder) : 1;
        const std::size_t total = paths.size();
        TLineBatch report(*this, total);
        TStampEngine run(
            inFlight, RunsFolder(),
            [&](const TStampEvent& e) {
                report.Add(ReportText::FileLine(e.Number, Shown(e.Path), e.Mark));
                report.FileDone(e.Number);
                if (hook)
                    hook(e.Number);
            },
            Io);
        report.Add(ReportText::RunHead(run.StartNote()));
        // The heading shows at once, however long the first file takes.
        report.Flush();
        std::size_t added = 0;
        while (added < total && !cancel->load() && !run.Halted())
            run.Add(paths[added++]);
        const TStampResult result = run.Finish(added < total);
        report.Add(ReportText::RunTail(result.Cancelled, result.Visited, total, result.Notes));
        report.Flush();
        Ended(result.Visited, result.Cancelled);
    });
}

void TStampRun::Undo()
{
    const TToken cancel = NewJob();
    const std::function<void(std::size_t)> hook = FileHook;
    HandOff::Start(Pool, [this, cancel, hook] {
        // The progress box counts against the run's changes from the start.
        TLineBatch report(*this, FindLastRun(RunsFolder(), Io).Run.Changes.size());
        std::size_t visited = 0;
        TUndoEvents events;
        events.Note = [&](const std::string& line) { report.Add(line); };
        events.Line = events.Note;
        events.File = [&](const TUndoEvent& e) {
            visited = e.Number;
            report.Add(ReportText::FileLine(e.Number, Shown(e.Change.Path), e.Mark));
            report.FileDone(visited);
            if (hook)
                hook(visited);
            return !cancel->load();
        };
        const TUndoResult result = UndoLastRun(RunsFolder(), false, events, Io);
        if (result.Ok())
            UndoneJournal = result.JournalPath;
        report.Flush();
        Ended(visited, result.Counts.Stopped);
    });
}
