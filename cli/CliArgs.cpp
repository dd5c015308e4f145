// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliArgs.h"

#include "engine/SoundSource.h"

#include <array>
#include <charconv>
#include <utility>

namespace {

// Turns a list of command-line arguments into either a filled TCliArgs or one refusal message, and
// builds the help text. ParseCliArgs looks for help and version requests first, then picks the
// command, then walks the other arguments, collecting paths and flags but keeping option values as
// plain text. Those texts are converted only after the walk, because what a value may be depends
// on the mode, which can stand later on the line. The number parsers, this note table and
// SourcesOf do the converting, and report failure by their return value alone. CliHelp stands
// apart from parsing and fills the braces of the help text.
constexpr std::array<std::pair<const char*, int>, 17> NoteNames = {{
    {"C", 1},
    {"C#", 2},
    {"Db", 2},
    {"D", 3},
    {"D#", 4},
    {"Eb", 4},
    {"E", 5},
    {"F", 6},
    {"F#", 7},
    {"Gb", 7},
    {"G", 8},
    {"G#", 9},
    {"Ab", 9},
    {"A", 10},
    {"A#", 11},
    {"Bb", 11},
    {"B", 12},
}};

// The quotes keep an empty value visible in a message: it shows as "" and not as a gap.
std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// Where a value comes from: "name", "audio" or "name,audio" (the name
// first: it costs nothing, and the sound is read only for files whose name
// says nothing).
struct TSources {
    bool Given = false; // the text is a list of sources
    bool Name = false;
    bool Audio = false;
};
// The match is exact, in case and in order: "audio,name" is no list of sources, so it goes on to
// be read as a note or a tempo and is refused there. A missing option compares unequal to every
// text and also comes out as not given.
TSources SourcesOf(const std::optional<std::string>& text)
{
    if (text == "name")
        return {true, true, false};
    if (text == "audio")
        return {true, false, true};
    if (text == "name,audio")
        return {true, true, true};
    // All false covers two cases, an option that was not given and one with a plain value such as
    // "A" or "120". Callers therefore test Given first and then the option itself to tell them
    // apart.
    return {};
}

} // namespace

// Spelling and case must match the table: "Bb" gives 11, while "bb" and "Cb" give -1. The table
// starts at 1 because index 0 is "Don't Transpose", so a found note is never 0.
int RootNoteIndexOf(const std::string& name)
{
    for (const auto& [text, index] : NoteNames)
        if (name == text)
            return index;
    return -1;
}

// Signs, spaces and points are refused along with everything else that is no digit; leading zeros
// are accepted, so "008" gives 8. The caller gets no reason for a refusal and words its own
// message.
std::optional<int> ParseWholeNumber(const std::string& text, int min, int max)
{
    // Without this test an empty text would skip the loop and count as 0, which would pass
    // wherever min is 0 or less.
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Before each step the value is at most max, an int, so ten times it plus 9 still fits a
        // long long. With max 64, "640" goes 6, 64, 640 and is refused at the last digit, however
        // many more follow.
        value = value * 10 + (c - '0');
        // Past the range already; stop before the sum can overflow.
        if (value > max)
            return std::nullopt;
    }
    // The lower bound can be tested only once all digits are in: with min 60, "120" passes through
    // 1 and 12 on its way to a good value.
    if (value < min)
        return std::nullopt;
    // The cast loses nothing, since the loop has kept the value at or below max.
    return static_cast<int>(value);
}

// The text is checked by its shape first and converted second, because the conversion alone would
// also take forms such as "1e2", "-5" or "inf".
std::optional<double> ParseDecimalNumber(const std::string& text, double min, double max)
{
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string("0") : text.substr(point + 1);
    // Each part needs 1 to 9 digits. The split is at the first point, so a second one lands in the
    // fraction and fails here: "1.2.3" gives "1" and "2.3".
    const auto digitsOnly = [](const std::string& s) {
        return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digitsOnly(whole) || !digitsOnly(fraction))
        return std::nullopt;
    double value = 0;
    // from_chars reads the point the same way in every locale, and it works on the full text, not
    // on the two parts.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer must reach the end of the text, so a number with anything left over after it
    // is refused. Both bounds are inclusive.
    if (ec != std::errc() || ptr != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

// The list starts at the command, without the program's name. The first fault found ends the
// reading, so a refused line gives one message even when several things are wrong with it.
TCliParse ParseCliArgs(const std::vector<std::string>& args)
{
    TCliParse result;
    // Gives back a copy of result with the message set. It is called only while result.Args is
    // still empty, which keeps the rule that a result holds either arguments or an error.
    auto fail = [&result](std::string message) {
        result.Error = std::move(message);
        return result;
    };

    // This pass comes before all other checks, so "stamp --loop --help" shows the help and not a
    // complaint about missing beats. It even finds --help where an option's value would stand. It
    // stops at "--", so that a file named "--help" can still be given after it.
    for (const std::string& a : args) {
        if (a == "--")
            break;
        if (a == "--help" || a == "-h") {
            // A default TCliArgs already has the command Help, so nothing else needs to be set.
            result.Args = TCliArgs{};
            return result;
        }
        if (a == "--version") {
            result.Args = TCliArgs{};
            result.Args->Command = TCliCommand::Version;
            return result;
        }
    }
    // This must come before args[0] is read below.
    if (args.empty())
        return fail("no command given; use \"show\", \"stamp\" or \"undo\"");

    // Filled step by step and moved into result only at a successful end, so a refusal never hands
    // out half-read arguments.
    TCliArgs out;
    const std::string& command = args[0];
    // Here "help" counts only in first place, and whatever follows it is ignored. Further along
    // the line it is an ordinary path.
    if (command == "help") {
        result.Args = out;
        return result;
    }
    if (command == "show")
        out.Command = TCliCommand::Show;
    else if (command == "stamp")
        out.Command = TCliCommand::Stamp;
    else if (command == "undo")
        out.Command = TCliCommand::Undo;
    else
        return fail("unknown command " + Quoted(command) + "; use \"show\", \"stamp\" or \"undo\"");
    const bool stamp = out.Command == TCliCommand::Stamp;
    // Undo is finished here, before the general loop, so that loop and the checks after it deal
    // with show and stamp only.
    if (out.Command == TCliCommand::Undo) {
        // Undo takes back the last run as a whole: no paths, no settings.
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] != "--dry-run")
                return fail("undo takes only --dry-run, not " + Quoted(args[i]));
            // Giving --dry-run twice does no harm.
            out.DryRun = true;
        }
        result.Args = std::move(out);
        return result;
    }

    // 0 means that no mode has been given yet. This and the test of newMode below hold only as
    // long as none of the three AcidMode constants is 0.
    int mode = 0;
    // Optional texts tell an option that is missing from one given with an empty value: "--note="
    // leaves an empty string here, which is refused later as a note, while no --note at all takes
    // the default.
    std::optional<std::string> beats, note, tempo, jobs;
    bool pathsOnly = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Paths and options may be mixed in any order. A lone "-" and an empty argument count as
        // paths, and the test for empty must stand before a[0] is looked at.
        if (pathsOnly || a == "-" || a.empty() || a[0] != '-') {
            out.Paths.push_back(a);
            continue;
        }
        // Only the first "--" is swallowed. Once pathsOnly is set the branch above takes
        // everything, so in "show -- -- -x" the paths are "--" and "-x".
        if (a == "--") {
            pathsOnly = true;
            continue;
        }
        if (a == "-r" || a == "--recursive") {
            out.Recurse = true;
            continue;
        }
        if (a == "--json") {
            // With undo already returned, stamp being false means show here and in the checks
            // below.
            if (stamp)
                return fail("--json belongs to show");
            out.Json = true;
            continue;
        }
        if (a == "--dry-run") {
            if (!stamp)
                return fail("--dry-run belongs to stamp and undo");
            out.DryRun = true;
            continue;
        }
        if (a == "--keep-existing") {
            if (!stamp)
                return fail("--keep-existing belongs to stamp");
            out.KeepExisting = true;
            continue;
        }
        if (a == "--sync") {
            if (!stamp)
                return fail("--sync belongs to stamp");
            out.Sync = true;
            continue;
        }
        const int newMode = a == "--one-shot"     ? AcidModeOneShot
                            : a == "--loop"       ? AcidModeLoop
                            : a == "--disk-based" ? AcidModeDiskBased
                                                  : 0;
        if (newMode) {
            if (!stamp)
                return fail(a + " belongs to stamp; show changes nothing");
            // The same mode given twice is accepted; only two different ones contradict each
            // other.
            if (mode && mode != newMode)
                return fail("give one mode only: --one-shot, --loop or --disk-based");
            mode = newMode;
            continue;
        }
        // Options with a value: "--beats 8" or "--beats=8".
        const std::string name = a == "-j" ? "--jobs" : a.substr(0, a.find('='));
        // The pointer picks the variable the value goes to, so the checks for the wrong command, a
        // repeated option and a missing value are written once for all four. Only "-j" standing
        // alone is turned into "--jobs", so "-j4" and "-j=4" end up as unknown options.
        std::optional<std::string>* slot = name == "--beats"   ? &beats
                                           : name == "--note"  ? &note
                                           : name == "--tempo" ? &tempo
                                           : name == "--jobs"  ? &jobs
                                                               : nullptr;
        if (!slot)
            return fail("unknown option " + Quoted(a));
        // The number of jobs is the one valued option that show shares with stamp.
        if (!stamp && name != "--jobs")
            return fail(name + " belongs to stamp");
        if (*slot)
            return fail(name + " is given twice");
        // A name shorter than the argument means there was a "=": in "--beats=8" the name has 7
        // characters, so the value starts at position 8 and is "8". For "-j" the name has become
        // the longer "--jobs", which rightly leads to the other branch.
        if (name.size() < a.size()) {
            *slot = a.substr(name.size() + 1);
        } else {
            // The next argument becomes the value whatever it looks like, and i moves past it so
            // that it is not read again. In "--beats -r" the text for the beats is "-r", and
            // recursion is not switched on.
            if (i + 1 >= args.size())
                return fail(name + " needs a value");
            *slot = args[++i];
        }
    }

    if (jobs) {
        // A typed 0 is refused, which keeps 0 in out.Jobs for the case where the option was not
        // given.
        const auto n = ParseWholeNumber(*jobs, 1, JobsMax);
        if (!n)
            return fail("-j must be a whole number from 1 to " + std::to_string(JobsMax) + ", not " + Quoted(*jobs));
        out.Jobs = static_cast<unsigned>(*n);
    }

    if (stamp) {
        // From here on the options are checked against each other before any value is converted,
        // so a wrong combination is reported ahead of a wrong number.
        if (!mode)
            return fail("stamp needs a mode: --one-shot, --loop --beats N, or --disk-based");
        // When both are given without --loop, the message names --beats.
        if ((beats || note) && mode != AcidModeLoop)
            return fail(std::string(beats ? "--beats" : "--note") + " belongs to --loop");
        if (mode == AcidModeLoop && !beats)
            return fail("--loop needs --beats N (1 to 10000) or --beats auto");
        // Since --beats was refused above for the other modes, this can be true only with --loop.
        const bool beatsAuto = beats && *beats == "auto";
        // With --loop, the tempo only counts the beats; nothing else is stored from it.
        if (tempo && mode != AcidModeDiskBased && !(mode == AcidModeLoop && beatsAuto))
            return fail("--tempo belongs to --disk-based, or to --loop with --beats auto");

        // Both references point into out, so every write through them has to happen before out is
        // moved into result at the end.
        TAcidSettings& s = out.Settings;
        TValueChoices& c = out.Choices;
        s.AcidMode = mode;
        // The file's name is the source of the counting tempo unless --tempo says otherwise, so
        // these defaults must be set before the tempo is handled further down, where they may be
        // overwritten.
        if (beatsAuto) {
            c.BeatsFromLength = true;
            c.CountTempoFromName = true;
        } else if (beats) {
            const auto n = ParseWholeNumber(*beats, BeatsMin, BeatsMax);
            // The message spells the limits out, so a change to BeatsMin or BeatsMax has to be
            // made in the text as well.
            if (!n)
                return fail("--beats must be a whole number from 1 to 10000 or \"auto\", not " + Quoted(*beats));
            s.Beats = *n;
        }
        const TSources noteFrom = SourcesOf(note);
        const TSources tempoFrom = SourcesOf(tempo);
        // Asked once for both options, and before any value is stored, so a build without sound
        // analysis refuses the whole command and not file after file.
        if ((noteFrom.Audio || tempoFrom.Audio) && !SoundAnalysisBuilt())
            return fail("\"audio\": this build of beatstamp-cli works out no values from the sound");
        // Without --note the root-note box's first item, "Don't Transpose".
        s.RootNoteIndex = 0;
        // With a list of sources the index stays 0 and only the choices are set. "name,audio" sets
        // both of them, "audio" just the second.
        if (noteFrom.Given) {
            c.RootNoteFromName = noteFrom.Name;
            c.RootNoteFromSound = noteFrom.Audio;
        } else if (note) {
            // The -1 for an unknown name is stored only until the next test, which drops out with
            // it, so no caller sees a negative index.
            s.RootNoteIndex = RootNoteIndexOf(*note);
            if (s.RootNoteIndex < 0)
                return fail("--note must be one of C C# Db D D# Eb E F F# Gb G G# Ab A A# Bb B, \"name\", "
                            "\"audio\" or \"name,audio\", not " +
                            Quoted(*note));
        }
        // A tempo with --loop has passed the check above only together with --beats auto, so it
        // goes to the counting fields of the choices and never to the stored tempo. For "audio"
        // this also turns off the name default set earlier.
        if (tempoFrom.Given && mode == AcidModeLoop) {
            c.CountTempoFromName = tempoFrom.Name;
            c.CountTempoFromSound = tempoFrom.Audio;
        } else if (tempo && mode == AcidModeLoop) {
            {
                // Counting takes decimals, since a loop's length seldom fits a rounded tempo: 8
                // beats at 92.5 bpm last about 5.19 seconds, at 92 bpm about 5.22.
                const auto bpm = ParseDecimalNumber(*tempo, TempoMin, TempoMax);
                if (!bpm)
                    return fail("--tempo must be a number of beats per minute from 60 to 240 (such as 92.5), "
                                "\"name\", \"audio\" or \"name,audio\", not " +
                                Quoted(*tempo));
                // A number on the command line replaces the default source, so reading the tempo
                // from the name has to be switched off.
                c.CountTempoFromName = false;
                c.CountTempo = *bpm;
            }
        } else if (tempo) {
            // What remains is --disk-based, where the tempo is stored. The flag is set for a
            // number and for a source alike; without --tempo it is left at its default.
            s.UseTempo = true;
            if (tempoFrom.Given) {
                c.TempoFromName = tempoFrom.Name;
                c.TempoFromSound = tempoFrom.Audio;
            } else {
                // The stored tempo must be whole when typed, unlike the one for counting: "92.5"
                // is refused here but accepted with --beats auto.
                const auto bpm = ParseWholeNumber(*tempo, TempoMin, TempoMax);
                if (!bpm)
                    return fail("--tempo must be a whole number of beats per minute from 60 to 240, \"name\", "
                                "\"audio\" or \"name,audio\", not " +
                                Quoted(*tempo));
                s.Tempo = *bpm;
            }
        }
    }
    // This applies to show and stamp alike and comes last, so faults in the options are reported
    // first.
    if (out.Paths.empty())
        return fail("no PATH given");
    result.Args = std::move(out);
    return result;
}

// The text of --help; words in braces are the platform's (CliHelpWords).
const char* const CliHelpText = R"HELP(Usage:
  beatstamp-cli show  [-r] [--json] [-j N] PATH...
  beatstamp-cli stamp [-r] [--dry-run] [--keep-existing] [--sync] [-j N] MODE PATH...
  beatstamp-cli undo  [--dry-run]
  beatstamp-cli --help | --version

Reads or stamps the ACID loop properties (the RIFF "acid" chunk) of WAV files.
A PATH is a WAV file or a folder. A folder stands for the WAV files in it
(names ending in .wav in any case, hidden files included); with -r also those
in its subfolders, except hidden folders and links. Files are taken in name
order, a folder's own files before its subfolders'. {not-regular}

Standard error gets "beatstamp-cli: FOLDER: cannot read folder: REASON" for
each folder that could not be read (no access, a path past the system's
length limit...), and "beatstamp-cli: no WAV files in FOLDER" for a folder
PATH without any; the latter is no error.

{escapes}

show
  One line per file: the mode, beats, root note and tempo of the "acid" chunk
  that loop software reads (the last one in the file), or "no acid chunk", or
  "cannot read: REASON" for a file that is no WAV file Beatstamp would touch.
  --json  one JSON object per line instead (see below).
  -j N, --jobs N  reads up to N files at a time, with the same default as
          stamp's; the lines are the same, in the same order.

stamp
  Writes one "acid" chunk body into every file: the body of an "acid" chunk
  that follows the audio is overwritten in place, otherwise a new 32-byte
  chunk is appended. The audio is never read or moved. Files Beatstamp cannot
  change safely (read-only, damaged, not WAV...) are left as they were.
  Prints one line per file: its number, ": ", a tab and the path, followed by
  " (not changed: REASON)" when the file was left as it was.
  Before each file is changed, what the change replaces is recorded in the
  journal of this run, for undo (see below). A change that cannot be
  recorded is not made: " (not changed: cannot record it for undo)".
  --dry-run  changes nothing; each line ends with what would be written, as
             " (would append: loop, 8 beats, A)" or " (would update in
             place: disk-based, 124 bpm)", or " (would not change: REASON)";
             when some files already carry ACID properties that a stamp
             would replace, standard error gets "N files would change; M
             of them already carry ACID properties, which would be
             replaced."
  --keep-existing  leaves every file that already carries an "acid" chunk:
             " (not changed: already has ACID properties)".
  --sync     flushes each appended chunk to the disk ({flush}) before the
             RIFF size is raised, at the cost of a disk round trip per
             appended file. Without it a power loss during an append can
             leave the raised size counting bytes that are not the chunk;
             with it the size is raised only over a chunk on the disk. The
             audio is untouched either way.
  -j N, --jobs N
             stamps up to N files at a time (1 to 64). Worth it where every
             file call waits on a round trip: a network share (SMB, NFS,
             sshfs and other FUSE file systems), where 8 files in flight run
             several times faster. The default is 8 when the first PATH lies
             on such a file system, else 1: on a local disk more gains
             little, except with values from the sound, whose work it shares
             among the processors. Lines and outcomes are the same as with
             -j 1, in the same order, and --dry-run reads the same number
             of files at a time.

undo
  Takes back the last stamp run, file by file, last first: the 24 bytes an
  update overwrote are written back, an appended chunk is cut off and the
  RIFF size put back, so each file is byte for byte as before the run. Only
  a file still exactly as the run left it is restored (the same file, the
  same length, the run's bytes in place); any other is left alone:
  " (not changed: changed since the run)", " (not changed: deleted since
  the run)". A file already as before the run says so; a file that could
  not be restored says " (failed: REASON)". First comes a line naming the
  run and how it ended (a run that was killed has a journal cut short: the
  files it names are restored), last a line with the counts. Undo keeps no
  journal of its own and cannot itself be undone; run again, it finds the
  files as before the run and changes nothing.
  --dry-run  changes nothing; restorable files say " (would restore)".

  The journals of the last 10 runs (fewer where they would take more than
  64 MiB together) live in {runs-folder}; they hold the paths of the files
  each run changed. Removing that folder removes them; undo then has
  nothing to take back.

MODE, exactly one of:
  --one-shot
  --loop --beats N|auto [--note NOTE|SOURCE] [--tempo BPM|SOURCE]
         N: 1 to 10000. NOTE: C C# Db D D# Eb E F F# Gb G G# Ab A A# Bb B;
         without --note the root note is "Don't Transpose" (stored as C).
         --beats auto counts each file's beats from its length:
         beats = seconds x tempo / 60, taken when within 0.05 of a whole
         number from 1 to 10000. The tempo is --tempo BPM (60 to 240,
         decimals allowed, used for counting only: a loop stores no tempo)
         or, by default, each file's name. A file that does not come out
         whole is left: "7.50 beats at 124 bpm, not a whole number"; one
         whose name has no tempo: "no tempo in the name".
         --note name takes the root note from each file's name; a file
         whose name has none gets "Don't Transpose" and its line says
         "(no key in the name)" after the path.
  --disk-based [--tempo BPM|SOURCE]
         BPM: a whole number from 60 to 240; without it no tempo is stored.
         --tempo name takes each file's tempo from its name: 60 to 240,
         decimals kept. A file without one is left ("no tempo in the
         name"), one outside the range too ("tempo 250 out of range").
  SOURCE: "name", "audio" (worked out from the sound) or "name,audio"
  (the name, and the sound for files whose name says nothing). From the
  sound, --beats auto takes the whole beat count the length spans at the
  tempo heard (60 to 200 bpm); a file with no clear tempo is left ("no
  clear tempo in the sound"), one with no clear pitch gets "Don't
  Transpose" and says "(no clear pitch in the sound)". --dry-run tells
  what was found and how sure it is: "8 beats at 97.0 bpm from the sound,
  90% sure", "root note G from the sound, 75% sure".
  Values outside these ranges are refused, never brought into range.
  Options with a value also take the form --beats=N.

Values from the file name (the name without its final ".wav"):
  tempo  the first number with "bpm" (any case) right before or after it,
         joined directly or by one space, "_" or "-", from 40 to 300:
         "Bass_124bpm", "Pad 92.5 BPM", "bpm-90". Failing that, a whole
         number standing alone (no letter or digit beside it) from 60 to
         240, when it is the only one: "Loop_128_Am" gives 128,
         "808_Bass_140" 140; "Kick_01" and "Take_90_100" give none.
  key    the name is split at every character other than a letter, a
         digit, "#", "♯" or "♭"; a part that is a note letter A to G in
         upper case, an optional "#", "♯", "b" or "♭", and an optional
         "m", "min", "minor", "maj" or "major" (any case) is a key: "Am",
         "F#min", "Bbmaj", "E♭". Only the root counts (Cb is B, B# is C);
         "am" is no key, and two different roots give none.

Other options:
  -r, --recursive  search folders' subfolders too
  --               every later argument is a PATH
  -h, --help       this text
  --version        the program's name, version and licence

Exit status:
  0  show: every file could be read; stamp: every file was changed
     (with --dry-run: every file would be); undo: every file of the run
     is as before it (with --dry-run: would be)
  1  at least one file was not (its line says why), or a folder could not
     be read, or there is no run to undo
  2  the command line was refused; nothing was read or written
  130  stamp was stopped by {stop} after the file at
     hand; its journal is finished, and undo takes back what it changed

JSON (show --json), one object per line:
  "path"       the path; bytes that are not UTF-8 appear as U+FFFD, and then
               "path_bytes" holds the exact path in hex
  "status"     "found", "none" (no acid chunk), "too_small" (an acid chunk
               shorter than 24 bytes) or "unusable" (with "reason")
  "acid"       for "found" and "too_small": "offset", "size", "before_data"
               (the chunk precedes the audio), and for "found" the raw fields
               "flags" (32-bit), "mode", "root_note" (MIDI number, 60 is C),
               "root_note_name", "beats" (32-bit), "meter_numerator",
               "meter_denominator", "tempo" (null when not a finite number)
  "stamp"      what stamp would do: {"action": "append"|"update"|"leave",
               "text": "appended"|"updated in place"|REASON}, with
               "appended (completed an interrupted stamp)" for a file as an
               append cut short leaves it

Examples:
  beatstamp-cli show {loops}
  beatstamp-cli stamp --loop --beats 8 --note A {loops}{/}drums
  beatstamp-cli stamp -r --dry-run --disk-based --tempo 120 {songs}
  beatstamp-cli stamp --loop --beats auto --note name {loops}{/}packs
  beatstamp-cli stamp --loop --beats auto --tempo 92.5 {loops}{/}slow
  beatstamp-cli stamp --disk-based --tempo name {songs}
  beatstamp-cli undo{more-examples}
)HELP";

// Works on a copy of the template, so each call starts again from the text with its braces.
std::string CliHelp()
{
    std::string text = CliHelpText;
    // The pairs are applied in order over the whole text, so a token inside words put in earlier
    // is itself replaced if its name comes later in the list. Braces that match no name stay as
    // they are.
    for (const auto& [name, words] : CliHelpWords()) {
        const std::string token = "{" + name + "}";
        // The search goes on after the inserted words, so words that contain their own token
        // cannot make it loop forever. A token found at position 10 and replaced by 4 characters
        // makes the next search start at 14.
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + words.size()))
            text.replace(at, token.size(), words);
    }
    return text;
}
