// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/WindowRun.h"

#include "windowlogic/ReportText.h"

namespace {

// Drives the check, the stamp and the undo for a window, turning the engine's callbacks into
// report lines and progress. Cancelling is cooperative: the flag is looked at between files, so a
// file already begun is finished first.
std::string Shown(const TWindowRunHooks& hooks, const std::string& path)
{
    return hooks.Shown ? hooks.Shown(path) : path;
}

} // namespace

TStampPreview PreviewForWindow(const TStampJob& job, const std::vector<std::string>& paths,
                               const std::atomic<bool>& cancel, TRunReport& report, TFileIo& io)
{
    std::size_t done = 0;
    TStampPreviewer previewer(
        job, [&](const std::string&, const TFilePreview&) { report.FileDone(++done); }, io);
    for (const std::string& path : paths) {
        if (cancel.load())
            break;
        previewer.Add(path);
    }
    // Runs after a cancel as well, so the counts returned then cover only the paths added so far.
    previewer.Finish();
    return previewer.Counts();
}

TStampResult StampForWindow(const TStampJob& job, const std::string& runsFolder, const std::vector<std::string>& paths,
                            const std::atomic<bool>& cancel, TRunReport& report, const TWindowRunHooks& hooks,
                            TFileIo& io)
{
    const std::size_t total = paths.size();
    TStampEngine run(
        job, runsFolder,
        [&](const TStampEvent& e) {
            report.Add(ReportText::FileLine(e.Number, Shown(hooks, e.Path), e.Mark));
            report.FileDone(e.Number);
            if (hooks.AfterFile)
                hooks.AfterFile(e.Number);
        },
        io);
    report.Add(ReportText::RunHead(run.StartNote(), hooks.Scope));
    report.Flush();
    std::size_t added = 0;
    // A halted engine ends the loop just as a cancel does.
    while (added < total && !cancel.load() && !run.Halted())
        run.Add(paths[added++]);
    // True when paths were left over. With 5 paths and a cancel seen after 3, 3 < 5 reports an
    // early stop; a cancel that comes during the fifth leaves 5 < 5, and the run counts as whole.
    const TStampResult result = run.Finish(added < total);
    report.Add(ReportText::RunTail(result.Cancelled, result.Visited, total, result.Notes));
    report.Flush();
    return result;
}

TWindowUndo UndoForWindow(const std::string& runsFolder, const std::atomic<bool>& cancel, TRunReport& report,
                          const TWindowRunHooks& hooks, TFileIo& io)
{
    TWindowUndo undo;
    TUndoEvents events;
    events.Note = [&](const std::string& line) { report.Add(line); };
    events.Line = events.Note;
    // The total comes from the journal being undone, as no path list is passed in here.
    events.Found = [&](const TJournalReading& run) { report.Total(run.Files); };
    events.File = [&](const TUndoEvent& e) {
        // Keeps the latest number, so Visited still tells how far a cancelled undo came.
        undo.Visited = e.Number;
        report.Add(ReportText::FileLine(e.Number, Shown(hooks, e.Change.Path), e.Mark));
        report.FileDone(undo.Visited);
        if (hooks.AfterFile)
            hooks.AfterFile(undo.Visited);
        // The answer tells the engine whether to go on; it is given after the file has been
        // reported, so the last file undone is still in the report.
        return !cancel.load();
    };
    undo.Result = UndoLastRun(runsFolder, false, events, io);
    report.Flush();
    return undo;
}
