// SPDX-License-Identifier: GPL-3.0-or-later
// beatstamp-cli: shows or stamps the ACID properties of WAV files from the
// command line, with the window's body rule, writer and search.

#include "acid/AcidChunkApi.h"
#include "acid/AcidReader.h"
#include "acid/AcidSettings.h"
#include "cli/CliArgs.h"
#include "cli/JsonText.h"
#include "cli/Terminal.h"
#include "cli/TextEscape.h"
#include "engine/StampEngine.h"
#include "search/FindWaveFiles.h"
#include "search/PathProbe.h"
#include "version/Version.h"

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* Program = "beatstamp-cli";

// Set when standard output cannot take a line (a closed pipe, a hung-up
// terminal): a stamp then stops after the file at hand, as on Ctrl+C.
bool OutputClosed = false;

void Out(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (std::ferror(stdout))
        OutputClosed = true;
}

// A line on standard error. Standard output goes first, so that where both
// reach one file or terminal the lines keep their order.
void Err(const std::string& message)
{
    std::fflush(stdout);
    std::string line = std::string(Program) + ": " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Set by Ctrl+C, a polite kill or a closed terminal during a stamp or an
// undo: the run stops after the file at hand, and its journal is finished as
// a cancelled run's.
volatile std::sig_atomic_t StopRequested = 0;

extern "C" void RequestStop(int)
{
    StopRequested = 1;
}

bool Stopping()
{
    return StopRequested || OutputClosed;
}

void CatchStopSignals()
{
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    CatchHangUp(RequestStop);
}

// Calls visit(path, kind) for every file the PATH arguments stand for, in
// order; jobs is the number of files in flight. Each argument is looked at
// before anything opens it: a FIFO or a device is passed on as
// TPathKind::Other, never to be opened. Files from a folder are regular by
// the listing. Folders that cannot be read are told on standard error; the
// result is false when there was one.
template <typename Visit, typename Stop>
bool ForEachFile(const TCliArgs& args, unsigned jobs, Visit visit, Stop stop)
{
    bool allFoldersRead = true;
    for (const std::string& path : args.Paths) {
        if (stop())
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
        // With files in flight, each file is passed on as soon as the search
        // has it, so that they never wait for a whole batch; where a listing
        // does not tell files from folders (some shares), the search looks
        // names up as many at once as there are files in flight. One file at
        // a time is worked on as it is passed on, so batches cost it nothing.
        if (jobs > 1)
            control.BatchSize = 1;
        control.Looks = jobs;
        control.OnBatch = [&](std::vector<std::string>& batch) {
            found = true;
            for (const std::string& file : batch) {
                if (stop())
                    return false;
                visit(file, TPathKind::Regular);
            }
            return !stop();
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
// Files in flight: as asked, or by the file system of the first path.
unsigned JobsFor(const TCliArgs& args)
{
    if (args.Jobs > 0)
        return args.Jobs;
    return args.Paths.empty() ? 1 : DefaultJobsFor(args.Paths.front());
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
    case TAcidReadStatus::TooSmall: line += "acid chunk too small (" + std::to_string(r.Chunk.Size) + " bytes)"; break;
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
    const unsigned jobs = JobsFor(args);
    TReadQueue reads(TReadWorker{}, jobs, [&](const std::string& path, const TAcidReading& r) {
        allRead = allRead && r.Status != TAcidReadStatus::Unusable;
        Out(args.Json ? ShowJson(path, r) : ShowLine(path, r));
    });
    const bool foldersRead = ForEachFile(
        args, jobs, [&](const std::string& path, TPathKind kind) { reads.Add(path, kind != TPathKind::Other); },
        [] { return OutputClosed; });
    reads.Finish();
    return allRead && foldersRead ? 0 : 1;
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

// The engine's sentences, after the program's name.
void ErrNote(const std::string& note)
{
    std::string text = EscapedText(note);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    Err(text);
}

int DryRun(const TCliArgs& args, const TStampJob& job)
{
    bool allChanged = true;
    unsigned long long number = 0;
    // Each file's line waits for its preview; with -j the previews of later
    // files are read meanwhile, and the lines still come in file order.
    std::deque<std::string> lines;
    TStampPreviewer preview(job, [&](const std::string&, const TFilePreview& p) {
        std::string& line = lines.front();
        line += p.Mark;
        allChanged = allChanged && p.Changes;
        Out(line);
        lines.pop_front();
    });
    const bool foldersRead = ForEachFile(
        args, job.Jobs,
        [&](const std::string& path, TPathKind kind) {
            StampLine(lines.emplace_back(), ++number, path);
            preview.Add(path, kind != TPathKind::Other);
        },
        [] { return OutputClosed; });
    preview.Finish();
    const TStampPreview& counts = preview.Counts();
    // Only when there is something to warn of: a dry run's standard error
    // otherwise stays for folder errors alone.
    if (counts.WouldReplace > 0)
        Err(GroupedNumber(counts.WouldChange) + (counts.WouldChange == 1 ? " file" : " files") + " would change; " +
            GroupedNumber(counts.WouldReplace) +
            (counts.WouldReplace == 1 ? " of them already carries" : " of them already carry") +
            " ACID properties, which would be replaced.");
    return allChanged && foldersRead ? 0 : 1;
}

int Stamp(const TCliArgs& args)
{
    const TStampJob job{args.Settings, args.Choices, args.KeepExisting, args.Sync, JobsFor(args)};
    if (args.DryRun)
        return DryRun(args, job);

    CatchStopSignals();
    std::string line;
    TStampEngine run(job, RunsFolder(), [&](const TStampEvent& e) {
        StampLine(line, e.Number, e.Path);
        line += e.Mark;
        Out(line);
    });
    if (!run.StartNote().empty())
        ErrNote(run.StartNote());
    const bool foldersRead = ForEachFile(
        args, job.Jobs, [&](const std::string& path, TPathKind kind) { run.Add(path, kind != TPathKind::Other); },
        [&] { return Stopping() || run.Halted(); });
    const TStampResult result = run.Finish(Stopping());
    for (const std::string& note : result.Notes)
        ErrNote(note);
    if (result.JournalFailed)
        return 1;
    if (result.Cancelled) {
        Err(std::string(OutputClosed ? "output closed, stopped before the end" : "stopped before the end") +
            (result.Undoable ? "; \"beatstamp-cli undo\" takes back what this run changed" : ""));
        return OutputClosed ? 1 : 130;
    }
    return result.AllChanged && foldersRead && result.Notes.empty() ? 0 : 1;
}

int Undo(const TCliArgs& args)
{
    CatchStopSignals();
    TUndoEvents events;
    events.Note = [](const std::string& note) { ErrNote(note); };
    events.Line = [](const std::string& line) { Out(EscapedText(line)); };
    events.File = [](const TUndoEvent& e) {
        Out(std::to_string(e.Number) + ": \t" + PathText(e.Change.Path) + e.Mark);
        return !Stopping();
    };
    const TUndoResult result = UndoLastRun(RunsFolder(), args.DryRun, events);
    return result.Ok() ? 0 : result.Counts.Stopped && StopRequested ? 130 : 1;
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
        std::fputs(CliHelp().c_str(), stdout);
        return 0;
    }
    if (args.Command == TCliCommand::Version) {
        std::printf("%s %s\n%s", Program, BeatstampVersion::Number, BeatstampVersion::Licence);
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
