#include "ui/StampRun.h"

#include "windowlogic/ProductInfo.h"
#include "ui/RunReport.h"
#include "ui/WaveListModel.h"

#include "acid/AcidChunkApi.h"
#include "acid/AcidReader.h"
#include "acid/RunJournal.h"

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
    const std::string folder = RunsFolder();
    const auto last = folder.empty() ? std::nullopt : LastRunJournal(folder);
    const bool undoable = last && *last != UndoneJournal;
    Post([this, undoable] {
        if (OnUndoable)
            OnUndoable(undoable);
    });
}

void TStampRun::LookForLastRun()
{
    Pool.start([this] { TellUndoable(); });
}

void TStampRun::Preview(std::vector<std::string> paths, bool keepExisting)
{
    const TToken cancel = NewJob();
    Pool.start([this, cancel, keepExisting, paths = std::move(paths)] {
        TLineBatch progress(*this, paths.size());
        TStampPreview preview;
        for (const std::string& path : paths) {
            if (cancel->load())
                break;
            preview.Add(ReadAcidProperties(path), keepExisting);
            progress.FileDone(preview.Files);
        }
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
        TAcidRiffChunk chunk;
        chunk.Clear();
        chunk.KeepExisting = job.KeepExisting;
        BuildAcidChunkData(job.Settings, chunk.AcidData);
        bool noKeyInName = false;
        if (ValuesPerFile(job.Settings, job.Choices))
            chunk.BodyForFile = [&](const std::string& path, const TWaveLayout& layout) {
                TFileValues values = ResolveFileValues(job.Settings, job.Choices, path, WaveLengthOf(layout.Format));
                noKeyInName = values.NoKeyInName;
                return values;
            };

        const std::size_t total = paths.size();
        TLineBatch report(*this, total);
        report.Add(QStringLiteral("Processing..."));
        // Without a journal the run still goes, as it did before there was
        // undo, but says first that it cannot be taken back.
        TRunJournal journal;
        if (journal.Begin(RunsFolder()))
            chunk.Observer = &journal;
        else
            report.Add(QStringLiteral("No journal for undo, this run cannot be undone: ") + Utf8(journal.ErrorText()));
        report.Add(QString());
        // The heading shows at once, however long the first file takes.
        report.Flush();

        std::size_t visited = 0;
        while (visited < total && !cancel->load()) {
            const std::string& path = paths[visited];
            noKeyInName = false;
            const TWriteOutcome outcome = chunk.WriteToFile(path);
            ++visited;
            report.Add(RunFileLine(visited, path, outcome, noKeyInName));
            report.FileDone(visited);
            if (hook)
                hook(visited);
        }
        const bool cancelled = visited < total;
        if (cancelled)
            report.Add(RunCancelledLine(visited, total));
        if (journal.IsOpen() && !journal.Finish(cancelled ? TRunEnd::Cancelled : TRunEnd::Finished)) {
            QString text = Utf8(journal.ErrorText());
            if (journal.Lost() > 0)
                text += QStringLiteral("; %1 changes made before that cannot be undone").arg(journal.Lost());
            report.Add(QStringLiteral("Journal for undo: ") + text);
        }
        report.Add(QString());
        report.Add(Utf8(std::string(ProductInfo::CreditLine)));
        report.Add(Utf8(std::string(ProductInfo::WebSiteLine)));
        report.Flush();
        JobEnded(visited, cancelled);
    });
}

void TStampRun::Undo()
{
    const TToken cancel = NewJob();
    const std::function<void(std::size_t)> hook = FileHook;
    Pool.start([this, cancel, hook] {
        const std::string folder = RunsFolder();
        const auto last = folder.empty() ? std::nullopt : LastRunJournal(folder);
        TJournalReading run;
        if (last)
            run = ReadRunJournal(*last);
        TLineBatch report(*this, run.Changes.size());
        std::size_t visited = 0;
        bool cancelled = false;
        if (!last) {
            report.Add(Utf8("No run to undo" + (folder.empty() ? std::string() : " in " + folder) + "."));
        } else if (!run.Ok) {
            report.Add(Utf8(run.Error));
        } else {
            report.Add(Utf8(UndoHeading(run, false)));
            report.Add(QString());
            const TUndoCounts counts =
                UndoRun(run, TFileIo::System(), false, [&](const TFileChange& change, const TUndoOutcome& outcome) {
                    ++visited;
                    report.Add(QString::number(visited) + QStringLiteral(": \t") + DisplayPath(change.Path) +
                               Utf8(UndoMark(outcome)));
                    report.FileDone(visited);
                    if (hook)
                        hook(visited);
                    return !cancel->load();
                });
            cancelled = counts.Stopped;
            report.Add(QString());
            report.Add(Utf8(UndoSummary(counts, false)));
            if (counts.AllOk())
                UndoneJournal = *last;
        }
        report.Flush();
        JobEnded(visited, cancelled);
    });
}
