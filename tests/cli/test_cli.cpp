// SPDX-License-Identifier: GPL-3.0-or-later
// beatstamp-cli as a user runs it: the built program, real files, exit codes
// and output.

#include "acid/AcidReader.h"
#include "support/Sox.h"
#include "support/Spawn.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include "../search/SearchTestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What show adds for the test files' audio: a few 16-bit mono frames at 8 kHz.
const std::string TinyAudio = "; 0:00.000, 8 kHz 16-bit mono";

using TRun = TSpawnResult;

// Takes the bytes over one for one, zero bytes included, so that a file's content can be split
// into lines.
std::string Text(const TBytes& b)
{
    return std::string(b.begin(), b.end());
}

// The program's name goes first in argv, as a program expects it, and the arguments follow as
// separate elements. Spaces, quotes and newlines in them therefore need no quoting.
TRun RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(argv);
}

TRun Cli(const std::vector<std::string>& args)
{
    return RunProgram(BEATSTAMP_CLI, args);
}

// The CLI run as an ordinary user, for whom folder permissions hold; empty
// when this process cannot become one.
std::optional<TRun> CliAsNobody(const std::vector<std::string>& args)
{
    TSpawnOptions options;
    // Gives up the groups before the user, because a process that has stopped being root may no
    // longer change its groups. A process that is not root to begin with is left as it is, since
    // folder permissions already apply to it. A failed step returns ChildCannotRun, which is
    // looked for in the exit code below.
    options.BeforeExec = [] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return ChildCannotRun;
        return 0;
    };
    std::vector<std::string> argv{BEATSTAMP_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    const TRun run = Spawn(argv, options);
    // Both a child that did not start and one that could not change its user end up here as an
    // empty result, so that a caller can skip its test instead of failing it.
    if (!run.Started || run.ExitedWith(ChildCannotRun))
        return std::nullopt;
    return run;
}

// Six data bytes are three 16-bit mono frames. At 8 kHz that is less than half a millisecond,
// which is why the length in TinyAudio reads 0:00.000.
TBytes Wave()
{
    return RiffWave({FmtChunk(), Chunk("data", Bytes(6, 0x22))});
}

// The acid chunk comes after the data, the place where stamp appends it. A file stamped by the
// program can therefore be compared with this one byte for byte.
TBytes StampedWave(const TBytes& body)
{
    return RiffWave({FmtChunk(), Chunk("data", Bytes(6, 0x22)), Chunk("acid", body)});
}

void ReadOnly(const std::string& path)
{
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
}

// --- Refused command lines ---------------------------------------------------

struct TRefusal {
    std::vector<std::string> Args; // "F" stands for a WAV file that must stay as it is
    // Looked for anywhere in standard error. Where the full wording is checked by one case, its
    // neighbours name just the end that quotes the refused value.
    const char* Message;
};

// Runs one bad command line after another against the same file. Each must exit with 2, print
// nothing on standard output, explain itself on standard error and leave the file's bytes alone.
TEST(CliArguments, RefusedWithExitTwoAndNothingTouched)
{
    // The numbers sit just outside the ranges, such as 0 and 10001 for beats or 59 and 241 for
    // tempo. The one with twenty digits does not fit 64 bits, so it would slip through if it
    // wrapped round. The note names are exact: \"a\" and \"Cb\" are refused although \"A\" and
    // \"B\" are taken.
    const TRefusal cases[] = {
        {{}, "no command"},
        {{"list", "F"}, "unknown command \"list\""},
        {{"stamp", "F"}, "stamp needs a mode"},
        {{"stamp", "--one-shot", "--loop", "--beats", "4", "F"}, "one mode only"},
        {{"stamp", "--loop", "F"}, "--loop needs --beats"},
        {{"stamp", "--loop", "--beats", "0", "F"},
         "--beats must be a whole number from 1 to 10000 or \"auto\", not \"0\""},
        {{"stamp", "--loop", "--beats", "10001", "F"}, "not \"10001\""},
        {{"stamp", "--loop", "--beats", "99999999999999999999", "F"}, "not \"99999999999999999999\""},
        {{"stamp", "--loop", "--beats", "-4", "F"}, "not \"-4\""},
        {{"stamp", "--loop", "--beats=abc", "F"}, "not \"abc\""},
        {{"stamp", "--loop", "--beats=", "F"}, "not \"\""},
        {{"stamp", "--loop", "--beats", "4.0", "F"}, "not \"4.0\""},
        {{"stamp", "--loop", "--beats", " 4", "F"}, "not \" 4\""},
        {{"stamp", "--loop", "--beats", "4", "--beats", "8", "F"}, "--beats is given twice"},
        {{"stamp", "--loop", "--beats", "4", "--note", "H", "F"}, "--note must be one of"},
        {{"stamp", "--loop", "--beats", "4", "--note", "Cb", "F"}, "not \"Cb\""},
        {{"stamp", "--loop", "--beats", "4", "--note", "a", "F"}, "not \"a\""},
        {{"stamp", "--disk-based", "--tempo", "59", "F"},
         "--tempo must be a whole number of beats per minute from 60 to 240, \"name\", \"audio\" or \"name,audio\", "
         "not \"59\""},
        {{"stamp", "--disk-based", "--tempo", "241", "F"}, "not \"241\""},
        {{"stamp", "--disk-based", "--tempo", "120.5", "F"}, "not \"120.5\""},
        {{"stamp", "--disk-based", "F", "--tempo"}, "--tempo needs a value"},
        {{"stamp", "--loop", "--beats", "4", "--tempo", "120", "F"}, "--tempo belongs to --disk-based"},
        {{"stamp", "--one-shot", "--beats", "4", "F"}, "--beats belongs to --loop"},
        {{"stamp", "--disk-based", "--note", "A", "F"}, "--note belongs to --loop"},
        {{"stamp", "--json", "--one-shot", "F"}, "--json belongs to show"},
        {{"stamp", "--one-shot", "--frobnicate", "F"}, "unknown option \"--frobnicate\""},
        {{"stamp", "--one-shot"}, "no PATH"},
        {{"show", "--dry-run", "F"}, "--dry-run belongs to stamp"},
        {{"show", "--sync", "F"}, "--sync belongs to stamp"},
        {{"show", "--loop", "F"}, "--loop belongs to stamp"},
        {{"show", "--beats", "4", "F"}, "--beats belongs to stamp"},
        {{"show", "-j", "0", "F"}, "-j must be a whole number from 1 to 64, not \"0\""},
        {{"undo", "-j", "4"}, "undo takes only --dry-run, not \"-j\""},
        {{"stamp", "--one-shot", "-j", "0", "F"}, "-j must be a whole number from 1 to 64, not \"0\""},
        {{"stamp", "--one-shot", "--jobs=65", "F"}, "not \"65\""},
        {{"stamp", "--one-shot", "-j", "many", "F"}, "not \"many\""},
        {{"stamp", "--one-shot", "F", "-j"}, "--jobs needs a value"},
        {{"show"}, "no PATH"},
    };
    TTempDir dir;
    const std::string file = dir.File("f.wav");
    const TBytes before = Wave();
    // Written once for all cases. A case that changed the file would fail its own comparison and
    // also those after it.
    WriteBytes(file, before);
    for (const TRefusal& c : cases) {
        // A copy, so that the message built from c.Args still shows \"F\" in place of the
        // temporary path.
        std::vector<std::string> args = c.Args;
        for (std::string& a : args)
            if (a == "F")
                a = file;
        const TRun run = Cli(args);
        std::string shown;
        for (const std::string& a : c.Args)
            shown += " " + a;
        EXPECT_EQ(run.Exit, 2) << shown;
        EXPECT_EQ(run.Out, "") << shown;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << shown << "\nstderr: " << run.Err;
        EXPECT_EQ(ReadBytes(file), before) << shown;
    }
}

TEST(CliArguments, HelpNamesEveryCommandAndOption)
{
    TTempDir dir;
    // Help can be asked for as an option, after a command, or as a command. In each form it is a
    // success and goes to standard output, so it can be piped.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"stamp", "-h"}, {"help"}}) {
        const TRun run = Cli(args);
        EXPECT_EQ(run.Exit, 0);
        EXPECT_EQ(run.Err, "");
        // Each word is searched for on its own, so the layout of the help may change freely. The
        // list is kept by hand: a new option is covered once it is added here.
        for (const char* word :
             {"show", "stamp", "-r", "--json", "--dry-run", "--sync", "--one-shot", "--loop", "--beats", "--note",
              "--disk-based", "--tempo", "-j N", "--jobs", "network share", "Exit status", "path_bytes"})
            EXPECT_NE(run.Out.find(word), std::string::npos) << word;
    }
}

TEST(CliArguments, VersionNamesProgramVersionAndLicence)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"stamp", "--version"}}) {
        const TRun run = Cli(args);
        EXPECT_EQ(run.Exit, 0);
        EXPECT_EQ(run.Err, "");
        // Just the first line is compared in full, so text may follow it. The two parts are joined
        // while compiling, which needs BEATSTAMP_VERSION to be a string literal.
        EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')), "beatstamp-cli " BEATSTAMP_VERSION);
        EXPECT_NE(run.Out.find("GPL-3.0-or-later"), std::string::npos) << run.Out;
    }
}

// --- The body each MODE writes --------------------------------------------

struct TModeCase {
    // Mode is what stands between stamp and the file on the command line. The other fields are the
    // values the acid body must then hold.
    std::vector<std::string> Mode;
    std::uint16_t Flags, Note, Beats;
    float Tempo;
};

TEST(CliStamp, ModesWriteTheWindowsBodies)
{
    // Root notes count semitones up from C at 60: Db is 61, A 69, Bb 70 and B 71. A loop without
    // --note gets the same 60 as C. A tempo given to --disk-based turns the flags from 0x001A into
    // 0x001E. The options may come in any order, with a space or an equals sign, and 007 is read
    // as the decimal 7.
    const TModeCase cases[] = {
        {{"--one-shot"}, 0x0001, 0, 0, 0.0f},
        {{"--loop", "--beats", "8", "--note", "A"}, 0x0016, 69, 8, 0.0f},
        {{"--loop", "--beats", "4"}, 0x0016, 60, 4, 0.0f}, // "Don't Transpose"
        {{"--loop", "--beats=1", "--note=C"}, 0x0016, 60, 1, 0.0f},
        {{"--note", "Bb", "--beats", "10000", "--loop"}, 0x0016, 70, 10000, 0.0f},
        {{"--loop", "--beats", "007", "--note", "Db"}, 0x0016, 61, 7, 0.0f},
        {{"--loop", "--beats", "16", "--note", "B"}, 0x0016, 71, 16, 0.0f},
        {{"--disk-based"}, 0x001A, 0, 0, 0.0f},
        {{"--disk-based", "--tempo", "140"}, 0x001E, 0, 0, 140.0f},
        {{"--disk-based", "--tempo", "60"}, 0x001E, 0, 0, 60.0f},
        {{"--disk-based", "--tempo=240"}, 0x001E, 0, 0, 240.0f},
    };
    TTempDir dir;
    const std::string file = dir.File("f.wav");
    for (const TModeCase& c : cases) {
        // Each case starts from an unstamped file, so that it tests an append and not an update of
        // the chunk left by the case before.
        WriteBytes(file, Wave());
        std::vector<std::string> args{"stamp"};
        args.insert(args.end(), c.Mode.begin(), c.Mode.end());
        args.push_back(file);
        const TRun run = Cli(args);
        EXPECT_EQ(run.Exit, 0) << c.Mode[0] << run.Err;
        const TBytes after = ReadBytes(file);
        // An append adds 32 bytes: 8 for the chunk's name and size and 24 for its body. This check
        // also has to pass before the last 24 bytes are taken as the body.
        ASSERT_EQ(after.size(), Wave().size() + 32);
        EXPECT_EQ(Hex(TBytes(after.end() - 24, after.end())), Hex(AcidBody(c.Flags, c.Note, c.Beats, c.Tempo)))
            << c.Mode[0] << " " << (c.Mode.size() > 2 ? c.Mode[2] : "");
    }
}

// --- The flush before the size ------------------------------------------------

// The fdatasync calls a stamp makes, counted by strace; empty when strace
// cannot run here.
std::optional<std::size_t> SyncCalls(const std::vector<std::string>& args, const TTempDir& scratch)
{
    // strace writes here and not to standard error, which keeps its lines apart from the program's
    // own output.
    const std::string trace = scratch.File("trace");
    // The leak check of a sanitized build refuses to run under a tracer.
    std::vector<std::string> all{"ASAN_OPTIONS=detect_leaks=0", "strace", "-f",  "-qq",        "-e",
                                 "trace=fdatasync,fsync",       "-o",     trace, BEATSTAMP_CLI};
    all.insert(all.end(), args.begin(), args.end());
    // env sets the variable, then runs strace, which runs the program. With -f the program's
    // threads are followed too, so calls made by files in flight are counted.
    const TRun run = RunProgram("env", all);
    // strace passes on the exit code of the program it ran. A count is therefore given for runs in
    // which each file could be stamped.
    if (run.Exit != 0)
        return std::nullopt;
    std::size_t calls = 0;
    // Each line adds at most one. The opening bracket is part of the search because strace may
    // split a call in two when threads overlap, and the second half, marked as resumed, has no
    // bracket right after the name.
    for (const std::string& line : SplitLines(Text(ReadBytes(trace))))
        calls += line.find("fdatasync(") != std::string::npos || line.find("fsync(") != std::string::npos;
    return calls;
}

TEST(CliStamp, SyncFlushesEachAppendBeforeItsSize)
{
    // The trace goes to a folder of its own, apart from the files being stamped.
    TTempDir dir, scratch;
    const std::string a = dir.File("a.wav"), b = dir.File("b.wav"), stamped = dir.File("c.wav");
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "--sync" : "no --sync");
        // Both files are put back to their unstamped state for each round. Otherwise the second
        // round would update them in place and have no append to flush.
        WriteBytes(a, Wave());
        WriteBytes(b, Wave());
        WriteBytes(stamped, StampedWave(AcidBody(0x0001, 0, 0, 0.0f)));
        std::vector<std::string> args{"stamp", "--one-shot", a, b, stamped};
        // The option goes in right after the command, which leaves the rest of the line the same
        // in both rounds.
        if (sync)
            args.insert(args.begin() + 1, "--sync");
        const std::optional<std::size_t> calls = SyncCalls(args, scratch);
        if (!calls)
            GTEST_SKIP() << "strace cannot trace the command line here";
        // Two appends flushed; an update in place has no size to order. The
        // undo journal is as lasting as the changes: synced once, at the end
        // of the run, with --sync only.
        EXPECT_EQ(*calls, sync ? 3u : 0u);
        // The flush affects when bytes reach the disk, not which bytes: with and without --sync
        // the files must end up the same.
        EXPECT_EQ(ReadBytes(a), StampedWave(AcidBody(0x0001, 0, 0, 0.0f)));
        EXPECT_EQ(ReadBytes(b), StampedWave(AcidBody(0x0001, 0, 0, 0.0f)));
    }
}

// --- Report lines and exit codes -----------------------------------------------

TEST(CliStamp, ReportLinesAndExitCodes)
{
    TTempDir dir;
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    // The upper-case extension must be found as well. In the report B.WAV stands between a.wav and
    // c.wav, so the order ignores case; by plain byte values it would come first.
    const std::string a = dir.File("a.wav"), b = dir.File("B.WAV"), junk = dir.File("c.wav"), ro = dir.File("d.wav"),
                      nested = dir.File("sub/e.wav");
    for (const std::string& p : {a, b, ro, nested})
        WriteBytes(p, Wave());
    WriteBytes(junk, Bytes(40, 'x'));
    ReadOnly(ro);
    const TBytes junkBefore = ReadBytes(junk), roBefore = ReadBytes(ro);

    const std::string base = dir.Path() + "/";
    TRun run = Cli({"stamp", "--one-shot", dir.Path()});
    // Two of the four files could not be changed, which is enough for exit code 1. The reasons
    // belong to the report on standard output, so standard error stays empty.
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(SplitLines(run.Out), (std::vector<std::string>{
                                       "1: \t" + a,
                                       "2: \t" + b,
                                       "3: \t" + junk + " (not changed: not a RIFF WAVE file)",
                                       "4: \t" + ro + " (not changed: read-only)",
                                   }));
    EXPECT_EQ(ReadBytes(junk), junkBefore);
    EXPECT_EQ(ReadBytes(ro), roBefore);
    // The nested file is checked here, while it is still untouched, because the next run goes into
    // the subfolder and stamps it.
    EXPECT_EQ(ReadBytes(nested), Wave()) << "without -r the subfolder is not searched";

    // Files and folders mixed; numbering runs on across the PATHs.
    run = Cli({"stamp", "-r", "--one-shot", a, dir.File("sub"), dir.File("missing.wav")});
    // One missing path makes the run fail, yet the files before it are stamped. The line for
    // a.wav, stamped already by the first run, looks the same as for a new file.
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(SplitLines(run.Out), (std::vector<std::string>{
                                       "1: \t" + a,
                                       "2: \t" + nested,
                                       "3: \t" + dir.File("missing.wav") + " (not changed: missing)",
                                   }));

    // Every file changed: 0, also for the second stamp, which updates in place.
    for (int round = 0; round < 2; ++round) {
        run = Cli({"stamp", "-r", "--loop", "--beats", "2", a, b, dir.File("sub")});
        EXPECT_EQ(run.Exit, 0) << round << run.Out;
        // Still 32 bytes more than the unstamped file, after three or more stamps: an existing
        // chunk is overwritten and not joined by a second one.
        EXPECT_EQ(ReadBytes(a).size(), Wave().size() + 32);
        EXPECT_EQ(SplitLines(run.Out).size(), 3u);
    }
    // The loop was stamped without --note, and its 60 is shown as C.
    EXPECT_EQ(Cli({"show", a}).Out, a + ": loop, 2 beats, root note C, no tempo" + TinyAudio + "\n");

    // A folder without WAV files is told on standard error, and is no failure.
    ASSERT_EQ(::mkdir(dir.File("empty").c_str(), 0755), 0);
    run = Cli({"stamp", "--one-shot", dir.File("empty")});
    // Nothing to do counts as success, and the notice stays out of standard output so that a
    // script reading the report sees no stray line.
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "beatstamp-cli: no WAV files in " + dir.File("empty") + "\n");
    run = Cli({"show", "-r", dir.File("empty"), a});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Out, a + ": loop, 2 beats, root note C, no tempo" + TinyAudio + "\n");
    // With -r the notice also speaks of the subfolders, since they were searched as well. The
    // other PATH is still shown.
    EXPECT_EQ(run.Err, "beatstamp-cli: no WAV files in " + dir.File("empty") + " or its subfolders\n");
}

TEST(CliStamp, CompletingAnInterruptedStampIsSaid)
{
    // A chunk past the form that the size does not count, and a size that
    // counts a chunk the file lacks: what a stopped stamp leaves, and what a
    // copy cut off by exactly its last chunk looks like.
    TTempDir dir;
    const std::string stranded = dir.File("a.wav"), sizeAhead = dir.File("b.wav"), plain = dir.File("c.wav");
    // The first broken form: 32 bytes of chunk follow the file while its size field still
    // describes the file without them.
    WriteBytes(stranded, Concat({Wave(), Chunk("acid", Bytes(24, 0))}));
    TBytes cut = Wave();
    // The second form: the RIFF size at offset 4 is raised by 32, the length of an acid chunk with
    // its header, but nothing is added behind it.
    SetLe32(cut, 4, Le32At(cut, 4) + 32);
    WriteBytes(sizeAhead, cut);
    WriteBytes(plain, Wave());

    const TRun run = Cli({"stamp", "--one-shot", dir.Path()});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(SplitLines(run.Out), (std::vector<std::string>{
                                       "1: \t" + stranded + " (completed an interrupted stamp)",
                                       "2: \t" + sizeAhead + " (completed an interrupted stamp)",
                                       "3: \t" + plain,
                                   }));
    // However each file began, the result must equal an ordinary stamp in every byte, so neither a
    // doubled chunk nor a wrong size can be left behind.
    for (const std::string& path : {stranded, sizeAhead, plain})
        EXPECT_EQ(ReadBytes(path), ReadBytes(plain)) << path;
}

TEST(CliStamp, FilesInFlightGiveTheSameLinesAndFiles)
{
    // The same mixed files in several folders, previewed and stamped one at
    // a time and with files in flight: the same lines in the same order, the
    // same bytes.
    TTempDir dir;
    // The names run from f100.wav to f139.wav. With the same number of digits in each, their order
    // as text is also their order as numbers.
    std::vector<std::string> names;
    // Appended, not put in front of a string: GCC 12 at -O3 reads the
    // latter as a copy that may overlap (-Wrestrict).
    for (int i = 0; i < 40; ++i)
        names.push_back(std::string("f").append(std::to_string(100 + i)).append(".wav"));
    std::map<std::string, std::string> outs, dryOuts;
    std::map<std::string, std::vector<TBytes>> after;
    // One job comes first and is the reference for the others. 64 is the largest number -j
    // accepts, and more than there are files.
    for (const std::string jobs : {"1", "4", "64"}) {
        const std::string folder = dir.File("j" + jobs);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string path = folder + "/" + names[i];
            // By the remainder of i / 5, one file in five is no WAV file, one is read-only and the
            // rest are good. Failures and successes are thereby mixed all along the list, where a
            // slip in the order would show.
            WriteBytes(path, i % 5 == 1 ? Bytes(40, 'x') : Wave());
            if (i % 5 == 2)
                ReadOnly(path);
        }
        // A second pass over some of the files updates them in place.
        Cli({"stamp", "--one-shot", folder + "/" + names[3], folder + "/" + names[8]});
        // The three rounds use different folders, so their output cannot be compared as it is.
        // Each occurrence of the folder is replaced by the same word, and the search starts over
        // until none is left.
        const auto shown = [&](std::string out) {
            for (std::size_t at; (at = out.find(folder)) != std::string::npos;)
                out.replace(at, folder.size(), "FOLDER");
            return out;
        };
        const TRun dry =
            Cli({"stamp", "--dry-run", "-j", jobs, "--loop", "--beats", "4", folder, folder + "/missing.wav"});
        // The preview runs before the stamp, on files still in their first state. It fails for the
        // same files as the real run: the junk, the read-only ones and the missing path.
        EXPECT_EQ(dry.Exit, 1) << jobs;
        dryOuts[jobs] = shown(dry.Out);
        const TRun run = Cli({"stamp", "-j", jobs, "--loop", "--beats", "4", folder, folder + "/missing.wav"});
        EXPECT_EQ(run.Exit, 1) << jobs;
        outs[jobs] = shown(run.Out);
        for (const std::string& name : names)
            after[jobs].push_back(ReadBytes(folder + "/" + name));
    }
    // One line for each of the 40 files and one for the missing path. Without this, three equally
    // empty outputs would pass the comparisons below.
    EXPECT_EQ(SplitLines(outs["1"]).size(), names.size() + 1);
    EXPECT_NE(outs["1"].find("(not changed: read-only)"), std::string::npos);
    EXPECT_NE(outs["1"].find("(not changed: missing)"), std::string::npos);
    EXPECT_NE(dryOuts["1"].find("(would not change: read-only)"), std::string::npos);
    for (const char* jobs : {"4", "64"}) {
        EXPECT_EQ(dryOuts[jobs], dryOuts["1"]) << jobs;
        EXPECT_EQ(outs[jobs], outs["1"]) << jobs;
        // The files' bytes are compared too, in the order of names, because equal reports alone
        // would not show what was written.
        EXPECT_EQ(after[jobs], after["1"]) << jobs;
    }
}

TEST(CliStamp, DryRunChangesNothingAndForetellsTheRun)
{
    TTempDir dir;
    // One file for each outcome: an append, an update in place, and three different reasons to
    // leave a file alone. The digits in the names fix the order of the lines.
    const std::string fresh = dir.File("1.wav"), stamped = dir.File("2.wav"), junk = dir.File("3.wav"),
                      ro = dir.File("4.wav"), tooSmall = dir.File("5.wav");
    WriteBytes(fresh, Wave());
    WriteBytes(stamped, StampedWave(AcidBody(0x0001, 0, 0, 0.0f)));
    WriteBytes(junk, Bytes(3, 'j'));
    WriteBytes(ro, Wave());
    ReadOnly(ro);
    // This acid chunk has 12 bytes where a full body has 24, so it cannot be updated in place.
    WriteBytes(tooSmall, RiffWave({FmtChunk(), Chunk("data", Bytes(6, 0)), Chunk("acid", Bytes(12, 0))}));
    const std::vector<std::string> files{fresh, stamped, junk, ro, tooSmall};
    std::map<std::string, TBytes> before;
    std::map<std::string, struct stat> statBefore;
    for (const std::string& f : files) {
        before[f] = ReadBytes(f);
        // The state is taken after the file has been read, and the access time is not among the
        // fields compared later, since reading may change it.
        ASSERT_EQ(::stat(f.c_str(), &statBefore[f]), 0);
    }
    // The folder is recorded as well: creating or removing any entry in it, even a temporary file,
    // would change its modification time.
    ASSERT_EQ(::stat(dir.Path().c_str(), &statBefore[dir.Path()]), 0);

    const std::vector<std::string> mode{"--disk-based", "--tempo", "99"};
    std::vector<std::string> args{"stamp", "--dry-run"};
    args.insert(args.end(), mode.begin(), mode.end());
    args.push_back(dir.Path());
    const TRun dry = Cli(args);
    // A dry run fails when the real one would. Three of the five files would not change.
    EXPECT_EQ(dry.Exit, 1);
    const std::vector<std::string> dryLines = SplitLines(dry.Out);
    EXPECT_EQ(dryLines, (std::vector<std::string>{
                            "1: \t" + fresh + " (would append: disk-based, 99 bpm)",
                            "2: \t" + stamped + " (would update in place: disk-based, 99 bpm)",
                            "3: \t" + junk + " (would not change: not a RIFF WAVE file)",
                            "4: \t" + ro + " (would not change: read-only)",
                            "5: \t" + tooSmall + " (would not change: acid chunk too small)",
                        }));
    // Not a byte, not a time stamp, not an entry of the folder changed.
    for (const std::string& f : files)
        EXPECT_EQ(ReadBytes(f), before[f]) << f;
    // The map holds the five files and the folder. The change time is compared besides the
    // modification time because a program can set the latter back but not the former.
    for (const auto& [path, was] : statBefore) {
        struct stat now;
        ASSERT_EQ(::stat(path.c_str(), &now), 0) << path;
        EXPECT_EQ(now.st_size, was.st_size) << path;
        EXPECT_EQ(now.st_mode, was.st_mode) << path;
        EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec) << path;
        EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec) << path;
        EXPECT_EQ(now.st_ctim.tv_sec, was.st_ctim.tv_sec) << path;
        EXPECT_EQ(now.st_ctim.tv_nsec, was.st_ctim.tv_nsec) << path;
    }

    // The real run does what the dry run said, file by file.
    args.erase(args.begin() + 1);
    const TRun real = Cli(args);
    EXPECT_EQ(real.Exit, 1);
    const std::vector<std::string> realLines = SplitLines(real.Out);
    ASSERT_EQ(realLines.size(), dryLines.size());
    // Turns each line of the preview into the one the real run must print. The remark starts at
    // the last \" (\", as a path might contain that text too. An append or update leaves the bare
    // path, and \"(would not change: missing)\" would turn into \"(not changed: missing)\"; the 20
    // is the length of the prefix that is replaced.
    for (std::size_t i = 0; i < realLines.size(); ++i) {
        std::string expected = dryLines[i];
        const std::size_t mark = expected.rfind(" (");
        const std::string said = expected.substr(mark);
        expected.erase(mark);
        if (said.starts_with(" (would not change: "))
            expected += " (not changed: " + said.substr(20);
        EXPECT_EQ(realLines[i], expected);
    }
    // The two files that could be changed differ as foretold: the new one has grown by a chunk of
    // 32 bytes, the stamped one has kept its size.
    EXPECT_EQ(ReadBytes(fresh).size(), before[fresh].size() + 32);
    EXPECT_EQ(ReadBytes(stamped).size(), before[stamped].size());
    EXPECT_EQ(ReadBytes(junk), before[junk]);
    EXPECT_EQ(ReadBytes(ro), before[ro]);

    // Only files that would all change make a dry run succeed.
    const TRun good = Cli({"stamp", "--dry-run", "--one-shot", fresh, stamped});
    EXPECT_EQ(good.Exit, 0);
    // The file was stamped by the real run above, so it has one chunk's growth and the second dry
    // run has added nothing to it.
    EXPECT_EQ(ReadBytes(fresh).size(), before[fresh].size() + 32);
}

// --- What the arguments are, and folders that cannot be read --------------------

void MakeSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path and its closing zero must both fit the fixed field of the address, hence a strict
    // comparison. The copy below takes the zero along.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Binding is what creates the entry in the folder. It stays there after the descriptor is
    // closed, so the tests meet a socket that nobody serves.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

TEST(CliArguments, FifoSocketAndDeviceAreNeverOpened)
{
    TTempDir dir;
    const std::string fifo = dir.File("pipe.wav"), sock = dir.File("sock.wav"), dev = "/dev/null";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    MakeSocket(sock);

    // Any open of the FIFO, and any read from it, shows here.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Set up before the writer starts and before any command runs, so that no open can be missed.
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE), 0);

    // A program waiting to write into the FIFO: an open for reading would
    // release it, and its bytes would be lost with the reader.
    const std::string payload = "bytes for whoever reads the pipe";
    // Opening a FIFO for writing waits until somebody opens it for reading. The child therefore
    // hangs in open during all the runs below, and puts no event on the watch. It reports through
    // its exit code whether the whole text was written.
    TRunningChild writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::write(fd, payload.data(), payload.size()) == ssize_t(payload.size());
        return ok ? 0 : 1;
    });
    ASSERT_TRUE(writer.Started());

    // The two ways to stamp and the two ways to show are run, since each of them might open a file
    // on its own path through the program.
    const struct {
        std::vector<std::string> Args;
        std::vector<std::string> Want;
    } runs[] = {
        {{"stamp", "--one-shot"},
         {"1: \t" + fifo + " (not changed: not a regular file)", "2: \t" + sock + " (not changed: not a regular file)",
          "3: \t" + dev + " (not changed: not a regular file)"}},
        {{"stamp", "--dry-run", "--one-shot"},
         {"1: \t" + fifo + " (would not change: not a regular file)",
          "2: \t" + sock + " (would not change: not a regular file)",
          "3: \t" + dev + " (would not change: not a regular file)"}},
        {{"show"},
         {fifo + ": cannot read: not a regular file", sock + ": cannot read: not a regular file",
          dev + ": cannot read: not a regular file"}},
        {{"show", "--json"},
         {"{\"path\":\"" + fifo +
              "\",\"status\":\"unusable\",\"reason\":\"not a regular file\","
              "\"stamp\":{\"action\":\"leave\",\"text\":\"not a regular file\"}}",
          "{\"path\":\"" + sock +
              "\",\"status\":\"unusable\",\"reason\":\"not a regular file\","
              "\"stamp\":{\"action\":\"leave\",\"text\":\"not a regular file\"}}",
          "{\"path\":\"" + dev +
              "\",\"status\":\"unusable\",\"reason\":\"not a regular file\","
              "\"stamp\":{\"action\":\"leave\",\"text\":\"not a regular file\"}}"}},
    };
    for (const auto& r : runs) {
        std::vector<std::string> args = r.Args;
        // The three special files are named directly as arguments, in the order in which the
        // expected lines list them.
        args.insert(args.end(), {fifo, sock, dev});
        const TRun run = Cli(args);
        EXPECT_EQ(run.Exit, 1) << r.Args[0];
        EXPECT_EQ(SplitLines(run.Out), r.Want);
        EXPECT_EQ(run.Err, "");
    }

    inotify_event events[8];
    // The watch does not block, so with no event queued the read fails at once with -1. Any event
    // would give a positive count.
    const ssize_t got = ::read(watch, events, sizeof events);
    EXPECT_EQ(got, -1) << "the FIFO was opened";
    ::close(watch);

    // The writer still waits, and its bytes reach the reader that comes.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string received;
    for (;;) {
        // Waits before reading, because a read from a FIFO that has no writer yet returns 0 like
        // an end of file and would stop the loop too soon. The wait is limited to ten seconds,
        // after which the comparison below fails instead of the test hanging.
        pollfd p{reader, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            break;
        char buf[256];
        const ssize_t n = ::read(reader, buf, sizeof buf);
        // Zero means that the writer has closed its end and everything has been read.
        if (n <= 0)
            break;
        received.append(buf, std::size_t(n));
    }
    ::close(reader);
    EXPECT_EQ(received, payload);
    // Its bytes are all read, so it has ended or is ending; a writer still
    // held after that is killed, and fails here.
    const TSpawnResult wrote = writer.Finish(10000);
    // The exit code confirms that the child wrote the full text itself and was not ended by a
    // signal.
    EXPECT_TRUE(wrote.ExitedWith(0)) << "writer exit " << wrote.Exit << ", signal " << wrote.Signal;
}

TEST(CliFolders, FolderPastThePathLengthLimitIsToldAndFails)
{
    TTempDir dir;
    const std::string root = dir.Path(), name(250, 'd');
    std::size_t firstTooLong = 1;
    // Finds the first depth at which the path reaches PATH_MAX. Each level adds 251 bytes, a slash
    // and the name: with a limit of 4096 and a root of 20 bytes, 16 levels make 4036 and 17 make
    // 4287, so the answer is 17. The name itself, at 250 bytes, is within the usual limit of 255.
    while (root.size() + firstTooLong * (name.size() + 1) < std::size_t(PATH_MAX))
        ++firstTooLong;
    // The chain goes two levels past the first that is too long, so the folder named in the
    // message is not simply the last one.
    MakeChain(root, name, firstTooLong + 2, {1}, "w.wav");
    WriteBytes(dir.File("a.wav"), Wave());
    std::string tooLong = root;
    for (std::size_t i = 0; i < firstTooLong; ++i)
        tooLong += "/" + name;
    const std::string nested = root + "/" + name + "/w.wav";
    // The file on the first level gets real content. Its path is short enough to open, and it
    // shows that the folder is searched down to the point where the path no longer fits.
    WriteBytes(nested, Wave());

    const std::string told = "beatstamp-cli: " + tooLong + ": cannot read folder: file name too long\n";
    TRun run = Cli({"show", "-r", root});
    // A folder that could not be read makes the run fail although each file found was shown
    // without trouble. The files go to standard output and the folder to standard error.
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(SplitLines(run.Out), (std::vector<std::string>{dir.File("a.wav") + ": no acid chunk" + TinyAudio,
                                                             nested + ": no acid chunk" + TinyAudio}));
    EXPECT_EQ(run.Err, told);

    // Every file found is stamped; the run still fails.
    run = Cli({"stamp", "-r", "--one-shot", root});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(SplitLines(run.Out), (std::vector<std::string>{"1: \t" + dir.File("a.wav"), "2: \t" + nested}));
    EXPECT_EQ(run.Err, told);

    // Without -r the chain is not entered.
    run = Cli({"show", root});
    // The same folder now succeeds, so the failure above comes from going down the chain and not
    // from its presence.
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Err, "");
    // The deepest folders cannot be reached by their full path, so the chain is taken down by its
    // own helper before the temporary folder goes.
    RemoveChain(root, name, "w.wav");
}

TEST(CliFolders, UnreadableFolderIsToldAndFails)
{
    TTempDir dir;
    // The program may run here as another user than the one who made the folder, and that user has
    // to be able to enter and list it.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    for (const char* sub : {"a", "locked", "z"})
        ASSERT_EQ(::mkdir(dir.File(sub).c_str(), 0755), 0);
    for (const char* file : {"a/a.wav", "locked/l.wav", "z/z.wav"})
        WriteBytes(dir.File(file), Wave());
    // Done after the file inside has been written, since afterwards an ordinary user could not
    // create it any more.
    ASSERT_EQ(::chmod(dir.File("locked").c_str(), 0), 0);

    const std::optional<TRun> tree = CliAsNobody({"show", "-r", dir.Path()});
    if (!tree)
        GTEST_SKIP() << "cannot run as a user the folder's permissions apply to";
    const std::string told = "beatstamp-cli: " + dir.File("locked") + ": cannot read folder: permission denied\n";
    EXPECT_EQ(tree->Exit, 1);
    // Folders on both sides of the locked one are listed, which shows that the search goes on
    // after the failure.
    EXPECT_EQ(SplitLines(tree->Out), (std::vector<std::string>{dir.File("a/a.wav") + ": no acid chunk" + TinyAudio,
                                                               dir.File("z/z.wav") + ": no acid chunk" + TinyAudio}));
    EXPECT_EQ(tree->Err, told);

    // Named itself: the same line, and no claim that it holds no WAV files.
    const std::optional<TRun> named = CliAsNobody({"stamp", "--dry-run", "--one-shot", dir.File("locked")});
    // The first run has shown that the user can be changed, so an empty result now is a failure
    // and no reason to skip.
    ASSERT_TRUE(named);
    EXPECT_EQ(named->Exit, 1);
    EXPECT_EQ(named->Out, "");
    EXPECT_EQ(named->Err, told);
}

TEST(CliText, ControlCharactersInPathsAreEscaped)
{
    TTempDir dir;
    // A newline, an escape character that would start a colour code, a backslash, and a byte that
    // is not valid in UTF-8.
    const std::string names[] = {"a\nb.wav", "c\033[31m.wav", "d\\e.wav", "f\xff.wav"};
    // The newline has its short form and other bytes are written as three octal digits. The
    // backslash is doubled, so a name that really contains a backslash and an n cannot be mistaken
    // for an escaped newline.
    const std::string shown[] = {"a\\nb.wav", "c\\033[31m.wav", "d\\\\e.wav", "f\\377.wav"};
    for (const std::string& n : names)
        WriteBytes(dir.File(n), Wave());
    const std::string base = dir.Path() + "/";

    TRun run = Cli({"stamp", "--one-shot", dir.Path()});
    EXPECT_EQ(run.Exit, 0);
    // An unescaped newline would break the first entry in two, and the list would have five lines
    // instead of four.
    EXPECT_EQ(SplitLines(run.Out), (std::vector<std::string>{"1: \t" + base + shown[0], "2: \t" + base + shown[1],
                                                             "3: \t" + base + shown[2], "4: \t" + base + shown[3]}));
    run = Cli({"show", dir.File(names[0]), dir.File(names[1])});
    EXPECT_EQ(SplitLines(run.Out),
              (std::vector<std::string>{base + shown[0] + ": one-shot, 0 beats, no root note, no tempo" + TinyAudio,
                                        base + shown[1] + ": one-shot, 0 beats, no root note, no tempo" + TinyAudio}));

    // JSON keeps its own escapes.
    run = Cli({"show", "--json", dir.File(names[0])});
    EXPECT_TRUE(run.Out.starts_with("{\"path\":\"" + base + "a\\u000ab.wav\",")) << run.Out;

    // Standard error too.
    const std::string empty = dir.File("e\nmpty\033]0;");
    // This name holds a newline and the start of a terminal control sequence. The folder is empty,
    // so the name is printed on standard error.
    ASSERT_EQ(::mkdir(empty.c_str(), 0755), 0);
    run = Cli({"show", empty});
    EXPECT_EQ(run.Err, "beatstamp-cli: no WAV files in " + base + "e\\nmpty\\033]0;\n");
    // Text the user typed is echoed in the message and has to be escaped in the same way as a
    // path. Just the first line is compared.
    run = Cli({"shoe\n", empty});
    EXPECT_EQ(SplitLines(run.Err).front(),
              "beatstamp-cli: unknown command \"shoe\\n\"; use \"show\", \"stamp\" or \"undo\"");
}

TEST(CliText, NamesThatReadAsMarksAreQuotedAndFormatCharactersEscaped)
{
    TTempDir dir;
    // The name ends, before its extension, in the very words the report uses for a file left
    // alone.
    const std::string forged = dir.File("x (not changed: read-only).wav");
    // The three bytes are the UTF-8 form of U+202E, which makes a terminal show the text after it
    // from right to left. They are valid UTF-8, so they are escaped by code point and not as octal
    // bytes.
    const std::string reversed = dir.File("y\xe2\x80\xae"
                                          "vaw.exe.wav");
    WriteBytes(forged, Wave());
    WriteBytes(reversed, Wave());
    const std::string base = dir.Path() + "/";

    // Both are stamped, and neither line says otherwise.
    TRun run = Cli({"stamp", "--one-shot", dir.Path()});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // The whole path is put in quotes when it contains something that reads like a remark. Words
    // inside the quotes then belong to the name, and those after them to the program.
    EXPECT_EQ(SplitLines(run.Out),
              (std::vector<std::string>{"1: \t\"" + forged + "\"", "2: \t" + base + "y\\u202Evaw.exe.wav"}));
    EXPECT_EQ(ReadBytes(forged).size(), Wave().size() + 32);
    EXPECT_EQ(ReadBytes(reversed).size(), Wave().size() + 32);
    run = Cli({"show", forged});
    EXPECT_EQ(run.Out, "\"" + forged + "\": one-shot, 0 beats, no root note, no tempo" + TinyAudio + "\n");

    // JSON keeps its own form: the path as it is.
    for (const std::string& path : {forged, reversed}) {
        // Quotes round a JSON string already mark where the name ends, so neither the added quotes
        // nor the escape for the format character appears here.
        run = Cli({"show", "--json", path});
        EXPECT_TRUE(run.Out.starts_with("{\"path\":\"" + path + "\",\"status\":\"found\"")) << run.Out;
    }
}

// --- show ------------------------------------------------------------------------

TEST(CliShow, OneReadableLinePerFile)
{
    TTempDir dir;
    const std::string loop = dir.File("a.wav"), disk = dir.File("b.wav"), none = dir.File("c.wav"),
                      junk = dir.File("d.wav"), oneShot = dir.File("e.wav"), early = dir.File("f.wav");
    // The arguments of AcidBody are the flags, the root note, the beats and the tempo. Note 69 is
    // shown as a plain A, while the 57 further down, an octave lower, is shown with its octave as
    // A3.
    WriteBytes(loop, StampedWave(AcidBody(0x0016, 69, 8, 0.0f)));
    WriteBytes(disk, StampedWave(AcidBody(0x001E, 0, 0, 140.0f)));
    WriteBytes(none, Wave());
    WriteBytes(junk, Bytes(20, 'z'));
    WriteBytes(oneShot, StampedWave(AcidBody(0x0001, 0, 1, 0.0f)));
    // Here the acid chunk stands in front of the audio, which show has to find as well and point
    // out in its line.
    WriteBytes(early, RiffWave({FmtChunk(), Chunk("acid", AcidBody(0x0016, 57, 3, 0.0f)), Chunk("data", Bytes(2, 0))}));

    // Files read in flight give the same lines, in the same order.
    for (const char* jobs : {"1", "8"}) {
        const TRun run = Cli({"show", "-j", jobs, dir.Path()});
        // The one unreadable file decides the exit code. The file without an acid chunk is no
        // failure, as the run after the loop confirms.
        EXPECT_EQ(run.Exit, 1) << jobs;
        EXPECT_EQ(SplitLines(run.Out),
                  (std::vector<std::string>{
                      loop + ": loop, 8 beats, root note A, no tempo" + TinyAudio,
                      disk + ": disk-based with tempo, 0 beats, no root note, tempo 140" + TinyAudio,
                      none + ": no acid chunk" + TinyAudio,
                      junk + ": cannot read: not a RIFF WAVE file",
                      oneShot + ": one-shot, 1 beat, no root note, no tempo" + TinyAudio,
                      early + ": loop, 3 beats, root note A3, no tempo (before the audio)" + TinyAudio,
                  }))
            << jobs;
    }
    TRun run = Cli({"show", loop, none});
    EXPECT_EQ(run.Exit, 0) << "a file without an acid chunk was read all right";
}

// Parses every line with Python's json module and prints each field as
// "key=value", nested keys joined with dots; a line that does not parse makes
// the script fail.
const char* const FlattenJson = R"PY(
import json, sys
for n, line in enumerate(sys.stdin.buffer.read().split(b"\n")[:-1]):
    obj = json.loads(line.decode("utf-8"))
    def walk(prefix, v):
        if isinstance(v, dict):
            for k, x in v.items():
                walk(prefix + k + ".", x)
        else:
            print("%d.%s=%s" % (n, prefix[:-1], json.dumps(v, ensure_ascii=True)))
    walk("", obj)
)PY";

TEST(CliShow, JsonLinesParseAndCarryTheRawFields)
{
    TTempDir dir;
    // Quotes, a backslash and a tab, each of which must be escaped inside a JSON string.
    const std::string loop = dir.File("a \"quoted\\ \t name.wav");
    // Byte FF cannot occur in UTF-8, and C3 opens a pair that the bracket does not complete. Each
    // of the two is replaced by its own U+FFFD, and the bracket is kept.
    const std::string badUtf8 = dir.File("b-\xff\xc3(.wav");
    const std::string none = dir.File("c.wav");
    const std::string junk = dir.File("d.wav");
    WriteBytes(loop, StampedWave(AcidBody(0x0016, 69, 8, 0.0f)));
    // Sets fields that the stamps in these tests leave at zero. With 02 in byte 2 the flags become
    // 0x0002001E, which is 131102, and with 01 in byte 14 the beats become 65536. A reader of just
    // the low halves would report 30 and 0.
    TBytes raw = AcidBody(0x001E, 0, 0, 122.5f);
    raw[2] = 0x02;  // flags high word
    raw[14] = 0x01; // beats high word
    raw[16] = 4;    // meter denominator
    raw[18] = 3;    // meter numerator
    WriteBytes(badUtf8, StampedWave(raw));
    WriteBytes(none, Wave());
    WriteBytes(junk, Bytes(5, 0));
    // Makes the planned action of this file \"leave\", although it is a good WAV file without an
    // acid chunk.
    ReadOnly(none);

    const TRun run = Cli({"show", "--json", loop, badUtf8, none, junk});
    EXPECT_EQ(run.Exit, 1);
    TSpawnOptions json;
    // The program's output becomes the script's input unchanged, so the bytes are judged by a
    // parser that shares no code with the program.
    json.Input = run.Out;
    const TRun parsed = Spawn({"python3", "-c", FlattenJson}, json);
    // Stops here if a line was not valid JSON or not UTF-8, since the script then fails and there
    // are no fields to search.
    ASSERT_EQ(parsed.Exit, 0) << parsed.Err << "\n" << run.Out;

    const std::vector<std::string> fields = SplitLines(parsed.Out);
    auto has = [&fields](const std::string& field) {
        return std::find(fields.begin(), fields.end(), field) != fields.end();
    };
    // The expected texts are in the form in which Python writes the values again: non-ASCII
    // characters as escapes and the tab as \\t, whichever escape the program chose. The number in
    // front is the line, counted from 0 in the order of the arguments.
    const std::string d = dir.Path();
    for (const std::string& f : {
             "0.path=\"" + d + "/a \\\"quoted\\\\ \\t name.wav\"",
             std::string("0.status=\"found\""),
             std::string("0.acid.flags=22"),
             std::string("0.acid.mode=\"loop\""),
             std::string("0.acid.root_note=69"),
             std::string("0.acid.root_note_name=\"A\""),
             std::string("0.acid.beats=8"),
             std::string("0.acid.meter_numerator=0"),
             std::string("0.acid.meter_denominator=0"),
             std::string("0.acid.tempo=0"),
             std::string("0.acid.before_data=false"),
             std::string("0.acid.size=24"),
             std::string("0.stamp.action=\"update\""),
             std::string("0.stamp.text=\"updated in place\""),
             "1.path=\"" + d + "/b-\\ufffd\\ufffd(.wav\"",
             std::string("1.acid.flags=131102"), // 0x0002001E
             std::string("1.acid.beats=65536"),
             std::string("1.acid.meter_numerator=3"),
             std::string("1.acid.meter_denominator=4"),
             std::string("1.acid.tempo=122.5"),
             std::string("1.acid.mode=\"disk-based\""),
             std::string("2.status=\"none\""),
             std::string("2.stamp.action=\"leave\""),
             std::string("2.stamp.text=\"read-only\""),
             std::string("3.status=\"unusable\""),
             std::string("3.reason=\"not a RIFF WAVE file\""),
         })
        EXPECT_TRUE(has(f)) << f << "\n" << parsed.Out;

    // The exact bytes of a path that is not UTF-8 come back from path_bytes.
    std::string hex;
    // The whole path is written as hex, the folder included. The cast matters where char is
    // signed: FF would otherwise be widened to a negative int and print as eight digits, too many
    // for the buffer.
    for (const char c : badUtf8) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    EXPECT_TRUE(has("1.path_bytes=\"" + hex + "\"")) << parsed.Out;
    // Paths that are valid UTF-8 come through exactly in their path field, so they must not carry
    // the extra one.
    for (const std::string& f : fields)
        EXPECT_FALSE(f.starts_with("0.path_bytes") || f.starts_with("2.path_bytes")) << f;
}

} // namespace

namespace {

// Files made by sox, an independent writer, in the formats loops come in.
struct TSoxCase {
    // Becomes the last part of the test's name, so it has to consist of letters and digits and be
    // different for each case.
    const char* Name;
    const char* SoxFormat;
    const char* Length;
    const char* Shown; // what show adds after the properties
    const char* Json;  // the fields --json adds
};

// The frames are the rate times the length: 44100 * 2 is 88200, 48000 * 0.75 is 36000 and 22050 *
// 1.5 is 33075. Each Json text ends in a comma, so a longer number such as 2.5 seconds cannot
// match the 2.
const TSoxCase SoxCases[] = {
    {"Cd", "-r 44100 -c 2 -b 16 -e signed-integer", "2", "; 0:02.000, 44.1 kHz 16-bit stereo",
     "\"sample_rate\":44100,\"channels\":2,\"bits_per_sample\":16,\"frames\":88200,\"seconds\":2,"},
    {"Mono24", "-r 48000 -c 1 -b 24 -e signed-integer", "0.75", "; 0:00.750, 48 kHz 24-bit mono",
     "\"sample_rate\":48000,\"channels\":1,\"bits_per_sample\":24,\"frames\":36000,\"seconds\":0.75,"},
    {"Low8", "-r 22050 -c 1 -b 8 -e unsigned-integer", "1.5", "; 0:01.500, 22.05 kHz 8-bit mono",
     "\"sample_rate\":22050,\"channels\":1,\"bits_per_sample\":8,\"frames\":33075,\"seconds\":1.5,"},
};

// Carries no state. It exists so that one test body can run once for each entry of SoxCases.
class CliShowAudio : public ::testing::TestWithParam<TSoxCase> {};

TEST_P(CliShowAudio, LengthAndFormatOfTheAudio)
{
    const TSoxCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir.File("loop.wav");
    const TRun made = SoxTone(path, c.SoxFormat, c.Length);
    // A machine without a working sox skips the case, as this says nothing about the program under
    // test.
    if (made.Exit != 0)
        GTEST_SKIP() << "sox could not make the file: " << made.Err;

    TRun run = Cli({"show", path});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, path + ": no acid chunk" + c.Shown + "\n");
    run = Cli({"show", "--json", path});
    // Looks for the audio fields as one run of text, which also fixes their order and the way the
    // numbers are written.
    EXPECT_NE(run.Out.find(c.Json), std::string::npos) << run.Out;
}

// The last argument names each test after its case, giving names that end in /Cd, /Mono24 and
// /Low8 instead of in a bare index.
INSTANTIATE_TEST_SUITE_P(Sox, CliShowAudio, ::testing::ValuesIn(SoxCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
