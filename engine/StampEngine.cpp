// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/StampEngine.h"

#include "engine/SoundSource.h"
#include "search/PathProbe.h"

// Runs a stamp job over files in three ways: a preview that tells what would change, the stamp
// itself, and the undo of the last run. Preview and stamp pass paths through a queue whose
// callback adds up the totals and reports each file, and both resolve values with FileJobFor and
// ResolveFileValues. The stamp also ties a journal to the writer, and the undo later reads a run
// back from the runs folder. Finish drains the queue before the result is settled.
TAcidReading NotRegularReading()
{
    TAcidReading r;
    r.Status = TAcidReadStatus::Unusable;
    r.Reason = TSkipReason::NotRegular;
    r.ReasonText = SkipReasonText(TSkipReason::NotRegular);
    r.Plan = LeavePlan(TSkipReason::NotRegular);
    return r;
}

unsigned DefaultJobsFor(const std::string& folder)
{
    return OnNetworkFileSystem(folder) ? NetworkJobs : 1;
}

TFileJob FileJobFor(const TStampJob& job, const std::string& path)
{
    // Starts from copies of the job's settings, so one file's own values never leak into the next.
    TFileJob file{job.Settings, job.Choices};
    if (job.OwnValues && !job.OwnValues->empty()) {
        const auto own = job.OwnValues->find(path);
        if (own != job.OwnValues->end())
            ApplyOwnValues(file.Settings, file.Choices, own->second);
    }
    return file;
}

bool JobValuesPerFile(const TStampJob& job)
{
    // Own values for even one path make the whole job go file by file, since the shared body could
    // not hold them.
    return ValuesPerFile(job.Settings, job.Choices) || (job.OwnValues && !job.OwnValues->empty());
}

// ---- Preview ----

TFilePreview PreviewFile(const TStampJob& job, const std::string& path, bool regular, TFileIo& io)
{
    const TAcidReading r = regular ? ReadAcidProperties(path, io) : NotRegularReading();
    TFilePreview p;
    // Settled before the values, so a file that would be left alone never has its sound analysed.
    const TWritePlan plan = PlanWithChoice(r, job.KeepExisting);
    if (plan.Action == TPlannedAction::Leave) {
        p.Mark = " (would not change: " + plan.Text + ")";
        return p;
    }
    const TFileJob file = FileJobFor(job, path);
    const TFileValues values =
        ResolveFileValues(file.Settings, file.Choices, path, WaveLengthOf(r.Format), SoundSourceAt(path, io));
    // A file can still drop out here, which is why Changes and Replaces are set only below.
    if (!values.Writable()) {
        p.Mark = " (would not change: " + values.Reason + ")";
        return p;
    }
    p.Changes = true;
    p.Replaces = CarriesAcidProperties(r);
    p.Mark = NoKeyMark(values.NoKeyInName, values.NoClearPitch);
    p.Mark += plan.Action == TPlannedAction::Update ? " (would update in place: " : " (would append: ";
    p.Mark += FileValuesText(file.Settings, file.Choices, values) + ")";
    if (!values.FromSound.empty())
        p.Mark += " (" + values.FromSound + ")";
    return p;
}

// The callback captures this, so the previewer must stay in place until the queue is done.
TStampPreviewer::TStampPreviewer(const TStampJob& job, TOnFile onFile, TFileIo& io)
    : Job(job), OnFile(std::move(onFile)),
      Queue(TWorker{&Job, &io}, job.Jobs, [this](const std::string& path, const TFilePreview& p) {
          ++Totals.Files;
          Totals.WouldChange += p.Changes ? 1 : 0;
          Totals.WouldReplace += p.Replaces ? 1 : 0;
          if (OnFile)
              OnFile(path, p);
      })
{
}

void TStampPreviewer::Add(const std::string& path, bool regular)
{
    Queue.Add(path, regular);
}

void TStampPreviewer::Finish()
{
    Queue.Finish();
}

// ---- Stamp ----

TStampEngine::TStampEngine(const TStampJob& job, const std::string& runsFolder, TOnFile onFile, TFileIo& io)
    : Job(job), OnFile(std::move(onFile)), Journal(std::make_unique<TRunJournal>(io))
{
    // The chunk is set up in full before the queue is built from it; Clear comes first so that it
    // cannot wipe what follows.
    TAcidRiffChunk chunk(io);
    chunk.Clear();
    chunk.SyncBeforeSize = Job.Sync;
    chunk.KeepExisting = Job.KeepExisting;
    BuildAcidChunkData(Job.Settings, chunk.AcidData);
    // The hook reads only the job, so every file in flight may call it.
    if (JobValuesPerFile(Job))
        chunk.BodyForFile = [job = Job](const std::string& path, const TWaveLayout& layout, TRiffFile& file) {
            // Works on the lambda's own copy of the job, and takes the sound from the file already
            // open for writing instead of opening it again.
            const TFileJob values = FileJobFor(job, path);
            return ResolveFileValues(values.Settings, values.Choices, path, WaveLengthOf(layout.Format),
                                     SoundSourceFor(file));
        };
    // Without a journal the run still goes ahead, but with no observer, and Start carries the
    // warning. The observer is a plain pointer, so Journal must outlive the queue's work.
    if (Journal->Prepare(runsFolder))
        chunk.Observer = Journal.get();
    else
        Start = "No journal for undo, this run cannot be undone: " + Journal->ErrorText();

    Queue =
        std::make_unique<TStampQueue>(chunk, Job.Jobs, [this](const std::string& path, const TWriteOutcome& outcome) {
            // Counted before the event is built, so the first file is number 1. One unchanged file
            // is enough to clear AllChanged for the whole run.
            ++Result.Visited;
            if (outcome.Changed())
                ++Result.Changed;
            else
                Result.AllChanged = false;
            if (OnFile)
                OnFile(TStampEvent{Result.Visited, path, outcome,
                                   NoKeyMark(outcome.NoKeyInName, outcome.NoClearPitch) + OutcomeMark(outcome)});
        });
}

TStampEngine::~TStampEngine()
{
    // An engine dropped without Finish ends its run as cancelled, so the queue is still drained
    // and the journal closed.
    if (!Finished)
        Finish(true);
}

bool TStampEngine::Halted() const
{
    // A journal that could not be prepared does not halt the run; only one that failed after a
    // good start does.
    return Journal->Prepared() && Journal->Failed();
}

void TStampEngine::Add(const std::string& path, bool regular)
{
    Queue->Add(path, regular);
}

TStampResult TStampEngine::Finish(bool cancelled)
{
    // Later calls return the first result, whatever they pass for cancelled.
    if (Finished)
        return Result;
    Finished = true;
    // Must come before the lines below: files still in flight can change Result and can make the
    // journal fail.
    Queue->Finish();
    const bool halted = Halted();
    // A halt outranks a cancel: when both happen, the result says JournalFailed and not Cancelled.
    Result.Cancelled = cancelled && !halted;
    Result.JournalFailed = halted;
    // Taken before the journal is finished, so the note names the error that halted the run.
    const std::string haltText = Journal->ErrorText();
    const TRunEnd end = halted ? TRunEnd::Halted : cancelled ? TRunEnd::Cancelled : TRunEnd::Finished;
    const bool finished = Journal->Finish(end, Job.Sync);
    if (halted) {
        // Every change made before the failure is in the journal: its record
        // went in before the change.
        Result.Notes.push_back("Stopped: the journal for undo could not be written (" + haltText +
                               "). No file was changed without its record" +
                               (Result.Changed > 0 ? "; undo takes back what this run changed." : "."));
    } else if (!finished) {
        Result.Notes.push_back("The journal for undo could not be finished (" + Journal->ErrorText() +
                               "): undo may not take back every change of this run.");
    }
    // Three files changed and then a halt is undoable, as their records went in first; three
    // changed with a journal that merely failed to finish is not.
    Result.Undoable = Journal->Prepared() && Result.Changed > 0 && (finished || halted);
    return Result;
}

// ---- Undo ----

TUndoResult UndoLastRun(const std::string& runsFolder, bool dryRun, const TUndoEvents& events, TFileIo& io)
{
    TUndoResult result;
    TLastRun last = FindLastRun(runsFolder, io);
    // Runs that were passed over are reported even when no run is found.
    for (const std::string& line : last.PassedOver)
        events.Note(line);
    if (!last.Path) {
        events.Note(runsFolder.empty() ? std::string("No run to undo.") : "No run to undo in " + runsFolder + ".");
        return result;
    }
    result.Found = true;
    result.JournalPath = *last.Path;
    if (events.Found)
        events.Found(last.Run);
    events.Line(UndoHeading(last.Run, dryRun));
    events.Line("");
    std::size_t number = 0;
    // UndoRun goes from the last change to the first, so number 1 is the file changed last. A
    // false answer from events.File stops the undo after that file.
    result.Counts = UndoRun(last.Run, io, dryRun, [&](const TFileChange& change, const TUndoOutcome& outcome) {
        return events.File(TUndoEvent{++number, change, outcome, UndoMark(outcome)});
    });
    events.Line("");
    events.Line(UndoSummary(result.Counts, dryRun));
    return result;
}
