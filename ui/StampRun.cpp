#include "ui/StampRun.h"

#include "ui/NativePath.h"
#include "windowlogic/ReportText.h"

#include "acid/AcidChunkApi.h"
#include "acid/AcidReader.h"
#include "acid/RunJournal.h"

#include <chrono>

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
        if (!Lines.isEmpty())
            emit Run.Lines(Lines);
        emit Run.Progress(Done, Total);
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
    emit JobEnded(visited, cancelled);
    TellUndoable();
}

void TStampRun::TellUndoable()
{
    const std::string folder = RunsFolder();
    const auto last = folder.empty() ? std::nullopt : LastRunJournal(folder);
    emit Undoable(last && *last != UndoneJournal);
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
        TStampPreview preview;
        const bool perFile = ValuesPerFile(job.Settings, job.Choices);
        for (const std::string& path : paths) {
            if (cancel->load())
                break;
            const TAcidReading reading = ReadAcidProperties(path, Io);
            // A file whose own values cannot be written ("no tempo in the
            // name") is left by the run: the question must not count it.
            if (perFile && PlanWithChoice(reading, job.KeepExisting).Action != TPlannedAction::Leave &&
                !ResolveFileValues(job.Settings, job.Choices, path, WaveLengthOf(reading.Format)).Writable())
                ++preview.Files;
            else
                preview.Add(reading, job.KeepExisting);
            progress.FileDone(preview.Files);
        }
        emit PreviewEnded(preview, cancel->load());
    });
}

void TStampRun::Stamp(std::vector<std::string> paths, const TStampJob& job)
{
    const TToken cancel = NewJob();
    const std::function<void(std::size_t)> hook = FileHook;
    Pool.start([this, cancel, job, hook, paths = std::move(paths)] {
        TAcidRiffChunk chunk(Io);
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
        // Without a journal the run still goes, as it did before there was
        // undo, but says first that it cannot be taken back.
        TRunJournal journal(Io);
        std::string startNote;
        if (journal.Begin(RunsFolder()))
            chunk.Observer = &journal;
        else
            startNote = "No journal for undo, this run cannot be undone: " + journal.ErrorText();
        report.Add(ReportText::RunHead(startNote));
        // The heading shows at once, however long the first file takes.
        report.Flush();

        std::size_t visited = 0;
        while (visited < total && !cancel->load()) {
            const std::string& path = paths[visited];
            noKeyInName = false;
            const TWriteOutcome outcome = chunk.WriteToFile(path);
            ++visited;
            std::string mark = OutcomeMark(outcome);
            if (noKeyInName && outcome.Changed())
                mark = " " + std::string(NoKeyInNameText) + mark;
            report.Add(ReportText::FileLine(visited, Shown(path), mark));
            report.FileDone(visited);
            if (hook)
                hook(visited);
        }
        const bool cancelled = visited < total;
        std::vector<std::string> notes;
        if (journal.IsOpen() && !journal.Finish(cancelled ? TRunEnd::Cancelled : TRunEnd::Finished)) {
            std::string text = journal.ErrorText();
            if (journal.Lost() > 0)
                text += "; " + std::to_string(journal.Lost()) + " changes made before that cannot be undone";
            notes.push_back("Journal for undo: " + text);
        }
        report.Add(ReportText::RunTail(cancelled, visited, total, notes));
        report.Flush();
        Ended(visited, cancelled);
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
            report.Add(ReportText::NothingToUndo(folder));
        } else if (!run.Ok) {
            report.Add(run.Error);
        } else {
            report.Add(ReportText::UndoHead(UndoHeading(run, false)));
            const TUndoCounts counts =
                UndoRun(run, Io, false, [&](const TFileChange& change, const TUndoOutcome& outcome) {
                    ++visited;
                    report.Add(ReportText::FileLine(visited, Shown(change.Path), UndoMark(outcome)));
                    report.FileDone(visited);
                    if (hook)
                        hook(visited);
                    return !cancel->load();
                });
            cancelled = counts.Stopped;
            report.Add(ReportText::UndoTail(UndoSummary(counts, false)));
            if (counts.AllOk())
                UndoneJournal = *last;
        }
        report.Flush();
        Ended(visited, cancelled);
    });
}
