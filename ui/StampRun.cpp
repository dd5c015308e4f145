#include "ui/StampRun.h"

#include "ui/ProductInfo.h"
#include "ui/RunReport.h"
#include "ui/WaveListModel.h"

#include "engine/StampEngine.h"

#include <chrono>

namespace {
QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}
} // namespace

// Gathers report lines and progress on the worker and hands them over a batch
// at a time, so that a run of many small files does not flood the window
// with one event per file.
class TStampRun::TLineBatch {
public:
    TLineBatch(TStampRun& run, std::size_t total) : Run(run), Total(total), Last(Clock::now()) {}

    void Add(QString line) { Lines << std::move(line); }
    void FileDone(std::size_t done)
    {
        Done = done;
        if (static_cast<std::size_t>(Lines.size()) >= Run.LinesPerBatch || Clock::now() - Last >= Every)
            Flush();
    }
    void Flush()
    {
        Last = Clock::now();
        Run.Post([&run = Run, lines = std::move(Lines), done = Done, total = Total]() mutable {
            if (!lines.isEmpty() && run.OnLines)
                run.OnLines(lines);
            if (run.OnProgress)
                run.OnProgress(done, total);
        });
        Lines = QStringList();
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

TStampRun::TStampRun(QObject* parent) : QObject(parent)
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
    Running = true;
    return Token;
}

void TStampRun::Cancel()
{
    const std::lock_guard<std::mutex> lock(TokenLock);
    if (Token)
        Token->store(true);
}

void TStampRun::Wait()
{
    Pool.waitForDone();
}

template <typename F>
void TStampRun::Post(F&& f)
{
    QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
}

void TStampRun::JobEnded(std::size_t visited, bool cancelled)
{
    Post([this, visited, cancelled] {
        Running = false;
        if (OnRunEnd)
            OnRunEnd(visited, cancelled);
    });
    TellUndoable();
}

void TStampRun::TellUndoable()
{
    const TLastRun last = FindLastRun(RunsFolder());
    const bool undoable = last.Path && *last.Path != UndoneJournal;
    Post([this, undoable] {
        if (OnUndoable)
            OnUndoable(undoable);
    });
}

void TStampRun::LookForLastRun()
{
    Pool.start([this] { TellUndoable(); });
}

void TStampRun::Preview(std::vector<std::string> paths, const TStampJob& job)
{
    const TToken cancel = NewJob();
    Pool.start([this, cancel, job, paths = std::move(paths)] {
        TLineBatch progress(*this, paths.size());
        TStampPreviewer previewer(job);
        for (const std::string& path : paths) {
            if (cancel->load())
                break;
            previewer.Add(path);
            progress.FileDone(previewer.Counts().Files);
        }
        const TStampPreview preview = previewer.Counts();
        const bool cancelled = cancel->load();
        Post([this, preview, cancelled] {
            Running = false;
            if (OnPreviewEnd)
                OnPreviewEnd(preview, cancelled);
        });
    });
}

void TStampRun::Stamp(std::vector<std::string> paths, const TStampJob& job)
{
    const TToken cancel = NewJob();
    const std::function<void(std::size_t)> hook = FileHook;
    Pool.start([this, cancel, job, hook, paths = std::move(paths)] {
        const std::size_t total = paths.size();
        TLineBatch report(*this, total);
        report.Add(QStringLiteral("Processing..."));
        TStampEngine run(job, RunsFolder(), [&](const TStampEvent& e) {
            report.Add(QString::number(e.Number) + QStringLiteral(": \t") + DisplayPath(e.Path) + Utf8(e.Mark));
            report.FileDone(e.Number);
            if (hook)
                hook(e.Number);
        });
        if (!run.StartNote().empty())
            report.Add(Utf8(run.StartNote()));
        report.Add(QString());
        // The heading shows at once, however long the first file takes.
        report.Flush();

        std::size_t added = 0;
        while (added < total && !cancel->load() && !run.Halted())
            run.Add(paths[added++]);
        const TStampResult result = run.Finish(added < total);
        if (result.Cancelled)
            report.Add(RunCancelledLine(result.Visited, total));
        for (const std::string& note : result.Notes)
            report.Add(Utf8(note));
        report.Add(QString());
        report.Add(Utf8(std::string(ProductInfo::CreditLine)));
        report.Add(Utf8(std::string(ProductInfo::WebSiteLine)));
        report.Flush();
        JobEnded(result.Visited, result.Cancelled);
    });
}

void TStampRun::Undo()
{
    const TToken cancel = NewJob();
    const std::function<void(std::size_t)> hook = FileHook;
    Pool.start([this, cancel, hook] {
        TLineBatch report(*this, 0);
        std::size_t visited = 0;
        TUndoEvents events;
        events.Note = [&](const std::string& line) { report.Add(Utf8(line)); };
        events.Line = events.Note;
        events.File = [&](const TUndoEvent& e) {
            visited = e.Number;
            report.Add(QString::number(e.Number) + QStringLiteral(": \t") + DisplayPath(e.Change.Path) + Utf8(e.Mark));
            report.FileDone(visited);
            if (hook)
                hook(visited);
            return !cancel->load();
        };
        const TUndoResult result = UndoLastRun(RunsFolder(), false, events);
        if (result.Ok())
            UndoneJournal = result.JournalPath;
        report.Flush();
        JobEnded(visited, result.Counts.Stopped);
    });
}
