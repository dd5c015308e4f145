// beatstamp-cli: shows or stamps the ACID properties of WAV files from the
// command line, with the window's body rule, writer and search.

#include "acid/AcidChunkApi.h"
#include "acid/AcidReader.h"
#include "acid/AcidSettings.h"
#include "acid/RunJournal.h"
#include "acid/StampPreview.h"
#include "cli/CliArgs.h"
#include "cli/JsonText.h"
#include "cli/StampQueue.h"
#include "cli/Terminal.h"
#include "cli/TextEscape.h"
#include "search/FindWaveFiles.h"
#include "search/PathProbe.h"

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* Program = "beatstamp-cli";

void Out(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// A line on standard error. Standard output goes first, so that where both
// reach one file or terminal the lines keep their order.
void Err(const std::string& message)
{
    std::fflush(stdout);
    std::string line = std::string(Program) + ": " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Set by Ctrl+C or a polite kill during a stamp: the run stops after the
// file at hand, and its journal is finished as a cancelled run's.
volatile std::sig_atomic_t StopRequested = 0;

extern "C" void RequestStop(int)
{
    StopRequested = 1;
}

// Calls visit(path, kind) for every file the PATH arguments stand for, in
// order. Each argument is looked at before anything opens it: a FIFO or a
// device is passed on as TPathKind::Other, never to be opened. Files from a
// folder are regular by the listing. Folders that cannot be read are told on
// standard error; the result is false when there was one.
template <typename Visit>
bool ForEachFile(const TCliArgs& args, Visit visit)
{
    bool allFoldersRead = true;
    for (const std::string& path : args.Paths) {
        if (StopRequested)
            break;
        const TPathProbe probe = ProbePath(path);
        if (probe.Kind != TPathKind::Folder) {
            // Missing or not to be looked at: the reader or writer meets the
            // same failure at its open and words it as for any file.
            visit(path, probe.Kind);
            continue;
        }
        bool found = false, failed = false;
        TSearchControl control;
        control.OnBatch = [&](std::vector<std::string>& batch) {
            found = true;
            for (const std::string& file : batch) {
                if (StopRequested)
                    return false;
                visit(file, TPathKind::Regular);
            }
            return !StopRequested;
        };
        control.OnFolderError = [&](const std::string& folder, const std::string& reason) {
            failed = true;
            Err(PathText(folder) + ": cannot read folder: " + reason);
        };
        SearchWaveFiles(path, args.Recurse, control);
        if (!found && !failed)
            Err(std::string("no WAV files in ") + PathText(path) + (args.Recurse ? " or its subfolders" : ""));
        allFoldersRead = allFoldersRead && !failed;
    }
    return allFoldersRead;
}

// What the reader says of a file; for a FIFO, socket or device, what it says
// of one, without letting it open this one.
TAcidReading Read(const std::string& path, TPathKind kind)
{
    if (kind != TPathKind::Other)
        return ReadAcidProperties(path);
    TAcidReading r;
    r.Status = TAcidReadStatus::Unusable;
    r.Reason = TSkipReason::NotRegular;
    r.ReasonText = SkipReasonText(TSkipReason::NotRegular);
    r.Plan = LeavePlan(TSkipReason::NotRegular);
    return r;
}

std::string TempoText(float tempo)
{
    if (std::isnan(tempo))
        return "not a number";
    if (std::isinf(tempo))
        return "infinite";
    if (tempo == std::floor(tempo) && std::fabs(tempo) < 1e9f)
        return std::to_string(static_cast<long long>(tempo));
    return JsonFloat(tempo);
}

std::string ShowLine(const std::string& path, const TAcidReading& r)
{
    std::string line = PathText(path) + ": ";
    switch (r.Status) {
    case TAcidReadStatus::Found: {
        const TAcidChunkData& d = *r.Data;
        const std::uint32_t beats = AcidBeats32(d);
        const std::string note = RootNoteName(d.RootNote);
        line += AcidModeName(d);
        line += ", " + std::to_string(beats) + (beats == 1 ? " beat" : " beats");
        line += note.empty() ? ", no root note" : ", root note " + note;
        line += d.Tempo == 0.0f ? ", no tempo" : ", tempo " + TempoText(d.Tempo);
        if (r.BeforeData)
            line += " (before the audio)";
        break;
    }
    case TAcidReadStatus::None: line += "no acid chunk"; break;
    case TAcidReadStatus::TooSmall:
        line += "acid chunk too small (" + std::to_string(r.Chunk.Size) + " bytes)";
        break;
    case TAcidReadStatus::Unusable: line += "cannot read: " + r.ReasonText; break;
    }
    if (r.Format)
        line += "; " + LengthText(*r.Format) + ", " + FormatText(*r.Format);
    return line;
}

// Finishing an interrupted append counts as appending: the result is the
// same file, and the writer reports it as appended (saying that it completed
// an interrupted stamp).
const char* ActionName(TPlannedAction action)
{
    if (action == TPlannedAction::Leave)
        return "leave";
    return action == TPlannedAction::Update ? "update" : "append";
}

std::string ShowJson(const std::string& path, const TAcidReading& r)
{
    std::string j = "{\"path\":" + JsonString(path);
    if (!IsValidUtf8(path))
        j += ",\"path_bytes\":\"" + HexBytes(path) + "\"";
    static const char* const Status[] = {"found", "none", "too_small", "unusable"};
    j += ",\"status\":\"";
    j += Status[static_cast<int>(r.Status)];
    j += '"';
    if (r.Status == TAcidReadStatus::Unusable)
        j += ",\"reason\":" + JsonString(r.ReasonText);
    if (r.Status == TAcidReadStatus::Found || r.Status == TAcidReadStatus::TooSmall) {
        j += ",\"acid\":{\"offset\":" + std::to_string(r.Chunk.Offset);
        j += ",\"size\":" + std::to_string(r.Chunk.Size);
        j += ",\"before_data\":";
        j += r.BeforeData ? "true" : "false";
        if (r.Data) {
            const TAcidChunkData& d = *r.Data;
            j += ",\"flags\":" + std::to_string(AcidFlags32(d));
            j += ",\"mode\":" + JsonString(AcidModeName(d));
            j += ",\"root_note\":" + std::to_string(d.RootNote);
            j += ",\"root_note_name\":" + JsonString(RootNoteName(d.RootNote));
            j += ",\"beats\":" + std::to_string(AcidBeats32(d));
            j += ",\"meter_numerator\":" + std::to_string(d.MeterNumerator);
            j += ",\"meter_denominator\":" + std::to_string(d.MeterDenominator);
            j += ",\"tempo\":" + JsonFloat(d.Tempo);
        }
        j += '}';
    }
    if (r.Format) {
        const TWaveFormat& f = *r.Format;
        j += ",\"sample_rate\":" + std::to_string(f.SampleRate);
        j += ",\"channels\":" + std::to_string(f.Channels);
        j += ",\"bits_per_sample\":" + std::to_string(f.BitsPerSample);
        j += ",\"frames\":" + std::to_string(f.Frames);
        j += ",\"seconds\":" + JsonDouble(f.Seconds());
    }
    j += ",\"stamp\":{\"action\":\"";
    j += ActionName(r.Plan.Action);
    j += "\",\"text\":" + JsonString(r.Plan.Text) + "}}";
    return j;
}

int Show(const TCliArgs& args)
{
    bool allRead = true;
    const bool foldersRead = ForEachFile(args, [&](const std::string& path, TPathKind kind) {
        const TAcidReading r = Read(path, kind);
        allRead = allRead && r.Status != TAcidReadStatus::Unusable;
        Out(args.Json ? ShowJson(path, r) : ShowLine(path, r));
    });
    return allRead && foldersRead ? 0 : 1;
}

// What a stamp would do with the file, with the values it would write.
std::string DryRunMark(const TCliArgs& args, const std::string& path, const TAcidReading& r, bool& changes)
{
    changes = false;
    const TWritePlan plan = PlanWithChoice(r, args.KeepExisting);
    if (plan.Action == TPlannedAction::Leave)
        return " (would not change: " + plan.Text + ")";
    const TFileValues values = ResolveFileValues(args.Settings, args.Choices, path, WaveLengthOf(r.Format));
    if (!values.Writable())
        return " (would not change: " + values.Reason + ")";
    changes = true;
    std::string mark = values.NoKeyInName ? " " + std::string(NoKeyInNameText) : std::string();
    mark += plan.Action == TPlannedAction::Update ? " (would update in place: " : " (would append: ";
    return mark + FileValuesText(args.Settings, args.Choices, values) + ")";
}

// "N: \tPATH", the start of a stamp's line, into line (whose buffer serves
// every line of the run).
void StampLine(std::string& line, unsigned long long number, const std::string& path)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    line.assign(digits, end);
    line += ": \t";
    AppendPathText(line, path);
}

// Passes each change on to one observer, one call at a time, for the
// workers of -j.
class TSerialObserver final : public TChangeObserver {
public:
    explicit TSerialObserver(TChangeObserver& inner) : Inner(inner) {}
    bool BeforeChange(const TFileChange& change) override
    {
        const std::lock_guard<std::mutex> hold(Lock);
        return Inner.BeforeChange(change);
    }

private:
    TChangeObserver& Inner;
    std::mutex Lock;
};

int Stamp(const TCliArgs& args)
{
    TAcidRiffChunk chunk;
    chunk.Clear();
    chunk.SyncBeforeSize = args.Sync;
    chunk.KeepExisting = args.KeepExisting;
    BuildAcidChunkData(args.Settings, chunk.AcidData);
    // The hook reads only the arguments, so every worker of -j may call it.
    if (ValuesPerFile(args.Settings, args.Choices))
        chunk.BodyForFile = [&args](const std::string& path, const TWaveLayout& layout) {
            return ResolveFileValues(args.Settings, args.Choices, path, WaveLengthOf(layout.Format));
        };

    // The journal is what makes the run undoable. Without one the run still
    // goes ahead, as before there was undo, but says so first.
    TRunJournal journal;
    if (!args.DryRun) {
        if (journal.Begin(RunsFolder()))
            chunk.Observer = &journal;
        else
            Err("no journal for undo, this run cannot be undone: " + EscapedText(journal.ErrorText()));
        std::signal(SIGINT, RequestStop);
        std::signal(SIGTERM, RequestStop);
    }

    bool allChanged = true;
    unsigned long long number = 0;
    std::string line;
    if (args.DryRun) {
        TStampPreview preview;
        const bool foldersRead = ForEachFile(args, [&](const std::string& path, TPathKind kind) {
            StampLine(line, ++number, path);
            const TAcidReading r = Read(path, kind);
            bool changes = false;
            line += DryRunMark(args, path, r, changes);
            allChanged = allChanged && changes;
            ++preview.Files;
            if (changes) {
                ++preview.WouldChange;
                preview.WouldReplace += CarriesAcidProperties(r) ? 1 : 0;
            }
            Out(line);
        });
        // Only when there is something to warn of: a dry run's standard error
        // otherwise stays for folder errors alone.
        if (preview.WouldReplace > 0)
            Err(GroupedNumber(preview.WouldChange) + (preview.WouldChange == 1 ? " file" : " files") +
                " would change; " + GroupedNumber(preview.WouldReplace) +
                (preview.WouldReplace == 1 ? " of them already carries" : " of them already carry") +
                " ACID properties, which would be replaced.");
        return allChanged && foldersRead ? 0 : 1;
    }

    // Workers of -j share the one journal; its records go in one at a time.
    TSerialObserver serialJournal(journal);
    if (chunk.Observer)
        chunk.Observer = &serialJournal;

    // A file that was changed had its values resolved, so when the key was
    // to come from its name, the name alone tells whether it held one.
    const bool keyFromName = args.Settings.AcidMode == AcidModeLoop && args.Choices.RootNoteFromName;
    TStampQueue queue(chunk, args.Jobs, [&](const std::string& path, const TWriteOutcome& outcome) {
        StampLine(line, ++number, path);
        allChanged = allChanged && outcome.Changed();
        if (outcome.Changed() && keyFromName && !RootNoteFromName(path)) {
            line += ' ';
            line += NoKeyInNameText;
        }
        line += OutcomeMark(outcome);
        Out(line);
    });
    const bool foldersRead =
        ForEachFile(args, [&](const std::string& path, TPathKind kind) { queue.Add(path, kind != TPathKind::Other); });
    queue.Finish();

    const bool stopped = StopRequested != 0;
    if (journal.IsOpen() && !journal.Finish(stopped ? TRunEnd::Cancelled : TRunEnd::Finished)) {
        std::string text = EscapedText(journal.ErrorText());
        if (journal.Lost() > 0)
            text += "; " + std::to_string(journal.Lost()) + " changes made before that cannot be undone";
        Err("journal for undo: " + text);
        return stopped ? 130 : 1;
    }
    if (stopped) {
        Err(std::string("stopped before the end") +
            (journal.Failed() || !chunk.Observer ? "" : "; \"beatstamp-cli undo\" takes back what this run changed"));
        return 130;
    }
    return allChanged && foldersRead ? 0 : 1;
}

int Undo(const TCliArgs& args)
{
    const std::string folder = RunsFolder();
    const auto last = folder.empty() ? std::nullopt : LastRunJournal(folder);
    if (!last) {
        Err("no run to undo" + (folder.empty() ? std::string() : " in " + EscapedText(folder)));
        return 1;
    }
    const TJournalReading run = ReadRunJournal(*last);
    if (!run.Ok) {
        Err(EscapedText(run.Error));
        return 1;
    }
    Out(UndoHeading(run, args.DryRun));
    Out("");
    unsigned long long number = 0;
    const TUndoCounts counts =
        UndoRun(run, TFileIo::System(), args.DryRun, [&](const TFileChange& change, const TUndoOutcome& outcome) {
            Out(std::to_string(++number) + ": \t" + PathText(change.Path) + UndoMark(outcome));
            return true;
        });
    Out("");
    Out(UndoSummary(counts, args.DryRun));
    return counts.AllOk() ? 0 : 1;
}

} // namespace

#ifdef _WIN32
// Windows starts in Win32Main.cpp, which hands the arguments on in UTF-8.
int CliMain(int argc, char** argv)
#else
int main(int argc, char** argv)
#endif
{
    const std::vector<std::string> argList(argv + 1, argv + argc);
    const TCliParse parsed = ParseCliArgs(argList);
    if (!parsed.Args) {
        // The message quotes the arguments, which may hold any byte.
        std::fprintf(stderr, "%s: %s\nTry \"%s --help\".\n", Program, EscapedText(parsed.Error).c_str(), Program);
        return 2;
    }
    const TCliArgs& args = *parsed.Args;
    if (args.Command == TCliCommand::Help) {
        std::fputs(CliHelpText, stdout);
        return 0;
    }

    // A line per file: into a pipe or file they go in large blocks, not one
    // system call each.
    static char buffer[1 << 16];
    if (!StdoutIsTerminal())
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    const int status = args.Command == TCliCommand::Show   ? Show(args)
                       : args.Command == TCliCommand::Undo ? Undo(args)
                                                           : Stamp(args);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror(Program);
        return 1;
    }
    return status;
}
