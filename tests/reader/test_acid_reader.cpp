// SPDX-License-Identifier: GPL-3.0-or-later
// The reader: what a file carries, and that its forecast is what the writer
// then does.

#include "acid/AcidChunkApi.h"
#include "acid/AcidReader.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <optional>
#ifndef _WIN32
#include "support/Sox.h"
#include "support/Spawn.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Writes small WAV files into a temporary folder, reads them with ReadAcidProperties, and then
// stamps the same file to see that the plan made by the reading comes true. ReadCases drives two
// tests: the parameterised one, which compares status, body and plan with the real outcome, and
// one that counts file calls through TWatchIo. Later tests change what the system allows
// (permissions, mounts, file attributes) and compare forecast and outcome as two lines. The rest
// checks format and length, against soxi or worked numbers, and the texts made from them. The
// reading must come before the stamp in each comparison, as a stamp changes the file being judged.
const TBytes LoopA8 = AcidBody(AcidFlagsLoop, 69, 8, 0.0f);
const TBytes Disk140 = AcidBody(AcidFlagsDiskBasedTempo, 0, 0, 140.0f);
const TBytes OneShot = AcidBody(AcidFlagsOneShot, 0, 0, 0.0f);

// The default of 4 bytes is even, so no pad byte comes into play unless a case asks for an odd
// length.
TBytes Audio(std::size_t n = 4)
{
    return Chunk("data", Bytes(n, 0x11));
}

// One file and all that is expected of it. The same row serves the reader's result, the reader's
// forecast and the writer's outcome, so the two sides cannot drift apart unnoticed.
struct TReadCase {
    const char* Name;
    TBytes File;
    TAcidReadStatus Status;
    std::optional<TBytes> BodyRead; // the body the reader must return
    // Compared only for Found and TooSmall; in other rows the false is a filler.
    bool BeforeData;
    // Also decides the writer's expected status: Update gives Updated, Leave gives NotChanged, and
    // both Append and Adopt give Appended.
    TPlannedAction Action;
    // Used three times: as the plan's text, as the writer's text and, for an Unusable file, as the
    // reader's reason.
    const char* PlanText;
};

// Two rules run through the table. The last acid chunk decides, so a full body followed by a
// 20-byte one is TooSmall and the stamp leaves the file alone. A chunk before the audio is read
// but not updated: such a file is forecast as Append, even where that early chunk is too small.
std::vector<TReadCase> ReadCases()
{
    // Three audio bytes call for a pad byte, which the false leaves out.
    TBytes missingPad = RiffWave({FmtChunk(), Chunk("data", Bytes(3, 1), false)});
    // The form is made to end exactly at the last audio byte, so the lacking pad is the one oddity
    // and the file does not count as truncated.
    SetLe32(missingPad, 4, static_cast<std::uint32_t>(missingPad.size() - 8));
    // A stamp stopped between appending its chunk and raising the size.
    const TBytes stranded = Concat({RiffWave({FmtChunk(), Audio()}), Chunk("acid", LoopA8)});
    TBytes sizeAhead = RiffWave({FmtChunk(), Audio()});
    // 32 is one whole acid chunk, 8 bytes of header and 24 of body, so the form claims exactly
    // what a stamp would have added.
    SetLe32(sizeAhead, 4, Le32At(sizeAhead, 4) + 32);
    TBytes damagedFmt = RiffWave({FmtChunk(), Audio(), Chunk("acid", LoopA8)});
    // 12 bytes of form header, 8 of chunk header, then offset 12 in the fmt body, which is the low
    // byte of the block align.
    damagedFmt[8 + 12 + 12] = 0; // block align 0
    TBytes truncated = RiffWave({FmtChunk(), Audio(100)});
    // The sizes in the headers still promise 100 bytes of audio, of which 90 are left.
    truncated.resize(truncated.size() - 10);
    return {
        {"NoAcid", RiffWave({FmtChunk(), Audio()}), TAcidReadStatus::None, std::nullopt, false, TPlannedAction::Append,
         "appended"},
        {"AfterData", RiffWave({FmtChunk(), Audio(), Chunk("acid", LoopA8)}), TAcidReadStatus::Found, LoopA8, false,
         TPlannedAction::Update, "updated in place"},
        {"OnlyBeforeData", RiffWave({FmtChunk(), Chunk("acid", Disk140), Audio()}), TAcidReadStatus::Found, Disk140,
         true, TPlannedAction::Append, "appended"},
        {"BeforeFmt", RiffWave({Chunk("acid", OneShot), FmtChunk(), Audio()}), TAcidReadStatus::Found, OneShot, true,
         TPlannedAction::Append, "appended"},
        // Loop software reads the last chunk, and the writer updates it.
        {"BeforeAndAfterData", RiffWave({FmtChunk(), Chunk("acid", Disk140), Audio(), Chunk("acid", LoopA8)}),
         TAcidReadStatus::Found, LoopA8, false, TPlannedAction::Update, "updated in place"},
        {"TwoAfterData", RiffWave({FmtChunk(), Audio(), Chunk("acid", OneShot), Chunk("acid", LoopA8)}),
         TAcidReadStatus::Found, LoopA8, false, TPlannedAction::Update, "updated in place"},
        {"LargerChunkReadsFirst24", RiffWave({FmtChunk(), Audio(), Chunk("acid", Concat({LoopA8, Bytes(7, 0xEE)}))}),
         TAcidReadStatus::Found, LoopA8, false, TPlannedAction::Update, "updated in place"},
        {"SmallAfterData", RiffWave({FmtChunk(), Audio(), Chunk("acid", Bytes(20, 0))}), TAcidReadStatus::TooSmall,
         std::nullopt, false, TPlannedAction::Leave, "acid chunk too small"},
        {"SmallThenFullAfterData", RiffWave({FmtChunk(), Audio(), Chunk("acid", Bytes(20, 0)), Chunk("acid", Disk140)}),
         TAcidReadStatus::Found, Disk140, false, TPlannedAction::Update, "updated in place"},
        {"FullThenSmallAfterData", RiffWave({FmtChunk(), Audio(), Chunk("acid", Disk140), Chunk("acid", Bytes(20, 0))}),
         TAcidReadStatus::TooSmall, std::nullopt, false, TPlannedAction::Leave, "acid chunk too small"},
        {"SmallBeforeData", RiffWave({FmtChunk(), Chunk("acid", Bytes(8, 0)), Audio()}), TAcidReadStatus::TooSmall,
         std::nullopt, true, TPlannedAction::Append, "appended"},
        {"OddDataPadMissing", missingPad, TAcidReadStatus::None, std::nullopt, false, TPlannedAction::Append,
         "appended"},
        // Outside the form the chunk does not count yet; a stamp finishes it.
        {"StrandedAfterForm", stranded, TAcidReadStatus::None, std::nullopt, false, TPlannedAction::Adopt,
         "appended (completed an interrupted stamp)"},
        // The size reached the disk before the chunk did; a stamp writes it.
        {"SizeWithoutChunk", sizeAhead, TAcidReadStatus::None, std::nullopt, false, TPlannedAction::Append,
         "appended (completed an interrupted stamp)"},
        {"DamagedFmt", damagedFmt, TAcidReadStatus::Unusable, std::nullopt, false, TPlannedAction::Leave,
         "damaged fmt chunk"},
        {"NotRiff", Concat({Bytes(4, 'X'), Bytes(40, 0)}), TAcidReadStatus::Unusable, std::nullopt, false,
         TPlannedAction::Leave, "not a RIFF WAVE file"},
        {"Rifx", RiffForm("RIFX", "WAVE", {FmtChunk(), Audio()}), TAcidReadStatus::Unusable, std::nullopt, false,
         TPlannedAction::Leave, "not a RIFF WAVE file"},
        {"Empty", TBytes{}, TAcidReadStatus::Unusable, std::nullopt, false, TPlannedAction::Leave,
         "not a RIFF WAVE file"},
        {"Truncated", truncated, TAcidReadStatus::Unusable, std::nullopt, false, TPlannedAction::Leave, "truncated"},
        {"ExtraAfterForm", Concat({RiffWave({FmtChunk(), Audio(), Chunk("acid", LoopA8)}), Bytes(6, 0)}),
         TAcidReadStatus::Unusable, std::nullopt, false, TPlannedAction::Leave, "extra data after the form"},
        {"NoData", RiffWave({FmtChunk(), Chunk("acid", LoopA8)}), TAcidReadStatus::Unusable, std::nullopt, false,
         TPlannedAction::Leave, "no data chunk"},
    };
}

// Carries no state; each case makes its own temporary folder in the test body, so the stamp in one
// case cannot reach another's file.
class ReaderTable : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ReaderTable, ReadsAndForecastsTheWriter)
{
    const TReadCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir.File("a.wav");
    WriteBytes(path, c.File);

    // Read before anything is stamped: the writer below changes this very file, and after an
    // append the forecast would be a different one.
    const TAcidReading r = ReadAcidProperties(path);
    EXPECT_EQ(ReadBytes(path), c.File) << "reading changed the file";
    EXPECT_EQ(r.Status, c.Status);
    if (c.BodyRead) {
        // Stops the case here if there is no body, as the next line dereferences it.
        ASSERT_TRUE(r.Data.has_value());
        // Encoding the decoded fields again must give back the same 24 bytes, so a field that is
        // lost or misplaced in decoding shows up. Hex makes a difference readable in the failure
        // message.
        const TAcidBodyBytes got = EncodeAcidChunkData(*r.Data);
        EXPECT_EQ(Hex(TBytes(got.begin(), got.end())), Hex(*c.BodyRead));
    } else {
        EXPECT_FALSE(r.Data.has_value());
    }
    // These files are writable, so the content is the first obstacle and the reason and the plan
    // agree. ReadOnlyFileIsReadButWouldNotChange covers the case where they differ.
    if (c.Status == TAcidReadStatus::Unusable) {
        EXPECT_EQ(r.ReasonText, c.PlanText);
    } else {
        EXPECT_EQ(r.ReasonText, "");
        // The length is that of the whole file, not of the form: for StrandedAfterForm it includes
        // the 32 bytes behind the form.
        EXPECT_EQ(r.Length, c.File.size());
    }
    if (c.Status == TAcidReadStatus::Found || c.Status == TAcidReadStatus::TooSmall) {
        EXPECT_EQ(r.BeforeData, c.BeforeData);
    }
    EXPECT_EQ(r.Plan.Action, c.Action);
    EXPECT_EQ(r.Plan.Text, c.PlanText);

    // The forecast is what the writer then does, word for word.
    TAcidRiffChunk writer;
    // The decoder gets a pointer and no length, so the array must hold a full body. Some rows
    // already carry this same body, and Updated is still expected of them: the outcome tells which
    // way was taken, not whether bytes differ.
    writer.AcidData = DecodeAcidChunkData(LoopA8.data());
    const TWriteOutcome out = writer.WriteToFile(path);
    EXPECT_EQ(out.Text, r.Plan.Text);
    // Append and Adopt fall together here; only the text tells an interrupted stamp that was
    // completed from a plain append.
    const TWriteStatus expected = c.Action == TPlannedAction::Update  ? TWriteStatus::Updated
                                  : c.Action == TPlannedAction::Leave ? TWriteStatus::NotChanged
                                                                      : TWriteStatus::Appended;
    EXPECT_EQ(out.Status, expected);
}

// The row's Name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ReaderTable, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Reader, ReadsWhatTheWriterWrote)
{
    TTempDir dir;
    const std::string path = dir.File("a.wav");
    // Five bytes of audio are odd, so the new chunk has to come after a pad byte and the reader
    // has to step over that byte to find it.
    WriteBytes(path, RiffWave({FmtChunk(), Audio(5)}));

    TAcidRiffChunk writer;
    writer.AcidData = DecodeAcidChunkData(Disk140.data());
    // An assertion that ends the test, since the checks below mean nothing without a stamped file.
    ASSERT_EQ(writer.WriteToFile(path).Status, TWriteStatus::Appended);

    const TAcidReading r = ReadAcidProperties(path);
    ASSERT_EQ(r.Status, TAcidReadStatus::Found);
    EXPECT_EQ(r.Data->FlagsLow, AcidFlagsDiskBasedTempo);
    EXPECT_EQ(r.Data->Tempo, 140.0f);
    // The size is that of the body alone, without the 8 bytes of chunk header.
    EXPECT_EQ(r.Chunk.Size, AcidBodySize);
    // The file that was appended to now has its chunk after the audio, so a second stamp would
    // update it.
    EXPECT_EQ(r.Plan.Action, TPlannedAction::Update);
}

// A file that cannot be opened has to give one and the same text in three places: the reader's
// reason, its plan and the writer's outcome.
TEST(Reader, OpenFailuresAreTheWritersReasons)
{
    TTempDir dir;
    MakeFolder(dir.File("folder.wav"));
    for (const auto& [name, text] :
         {std::pair{"missing.wav", "missing"}, std::pair{"folder.wav", "not a regular file"}}) {
        const TAcidReading r = ReadAcidProperties(dir.File(name));
        EXPECT_EQ(r.Status, TAcidReadStatus::Unusable) << name;
        EXPECT_EQ(r.ReasonText, text);
        EXPECT_EQ(r.Plan.Action, TPlannedAction::Leave);
        EXPECT_EQ(r.Plan.Text, text);
        // No body is set on this writer, because it has to give up before there is anything to
        // write.
        EXPECT_EQ(TAcidRiffChunk().WriteToFile(dir.File(name)).Text, text);
    }
}

// Status and plan are separate answers: what the file holds can be Found while the plan is Leave.
TEST(Reader, ReadOnlyFileIsReadButWouldNotChange)
{
    TTempDir dir;
    const std::string wav = dir.File("ro.wav");
    const std::string junk = dir.File("ro-junk.wav");
    WriteBytes(wav, RiffWave({FmtChunk(), Audio(), Chunk("acid", LoopA8)}));
    WriteBytes(junk, Bytes(30, 'j'));
    MakeReadOnly(wav);
    MakeReadOnly(junk);

    const TAcidReading r = ReadAcidProperties(wav);
    EXPECT_EQ(r.Status, TAcidReadStatus::Found);
    EXPECT_EQ(r.Plan.Action, TPlannedAction::Leave);
    EXPECT_EQ(r.Plan.Text, "read-only");
    EXPECT_EQ(TAcidRiffChunk().WriteToFile(wav).Text, "read-only");

    // Read-only comes first for the writer, before it looks inside.
    const TAcidReading j = ReadAcidProperties(junk);
    EXPECT_EQ(j.Status, TAcidReadStatus::Unusable);
    // ReasonText speaks of the content and Plan.Text of what stops the writer first, so for this
    // file the two differ.
    EXPECT_EQ(j.ReasonText, "not a RIFF WAVE file");
    EXPECT_EQ(j.Plan.Text, "read-only");
}

// Passes everything to the system and counts what could change a file.
class TWatchIo final : public TForwardingIo {
public:
    // The request is counted before it is passed on, so an attempt to open for writing counts even
    // when the system refuses it.
    TIoError Open(const char* path, TOpenMode mode, TFileHandle& h) override
    {
        // The comparison adds 1 for ReadWrite and 0 otherwise; opening for reading leaves the
        // count alone.
        Changes += mode == TOpenMode::ReadWrite;
        return TForwardingIo::Open(path, mode, h);
    }
    TIoError Write(TFileHandle h, const void* buf, std::size_t n, std::uint64_t off, std::size_t& done) override
    {
        ++Changes;
        return TForwardingIo::Write(h, buf, n, off, done);
    }
    TIoError Truncate(TFileHandle h, std::uint64_t len) override
    {
        ++Changes;
        return TForwardingIo::Truncate(h, len);
    }
    // Counted without regard to the result, since the test asks whether the handle was given back.
    TIoError Close(TFileHandle h) override
    {
        ++Closes;
        return TForwardingIo::Close(h);
    }
    // Opens for writing, writes and truncations together; a reader must leave it at 0.
    int Changes = 0;
    int Closes = 0;
};

TEST(Reader, NeverOpensForWritingAndAlwaysCloses)
{
    TTempDir dir;
    // Counts readings, one for each file. All files in the table exist, so each reading has a
    // handle to close, the unusable ones included.
    int opened = 0;
    // One object for the whole table, so its counts are totals over all files.
    TWatchIo io;
    for (const TReadCase& c : ReadCases()) {
        const std::string path = dir.File(std::string(c.Name) + ".wav");
        WriteBytes(path, c.File);
        // The result is dropped on purpose: only the calls made on the way matter here.
        ReadAcidProperties(path, io);
        ++opened;
    }
    EXPECT_EQ(io.Changes, 0);
    EXPECT_EQ(io.Closes, opened);
}

// The one-shot name wins where several low bits are set (0x0003), and a word with no known mode,
// even 0, is called a loop. A high word of 1 leaves one-shot as it is, while 0x8000 turns
// "disk-based with tempo" into plain "disk-based".
TEST(Reader, ModeNames)
{
    struct {
        std::uint16_t Low, High;
        const char* Name;
    } const cases[] = {
        {AcidFlagsOneShot, 0, "one-shot"},
        {AcidFlagsLoop, 0, "loop"},
        {AcidFlagsDiskBased, 0, "disk-based"},
        {AcidFlagsDiskBasedTempo, 0, "disk-based with tempo"},
        // Words other software writes.
        {0x0003, 0, "one-shot"},
        {0x000A, 0, "disk-based"},
        {0x0002, 0, "loop"},
        {0x0000, 0, "loop"},
        {AcidFlagsOneShot, 1, "one-shot"},
        {AcidFlagsDiskBasedTempo, 0x8000, "disk-based"},
    };
    for (const auto& c : cases) {
        // All other fields are zero, so the name can come from the two flag words alone.
        TAcidChunkData d{};
        d.FlagsLow = c.Low;
        d.FlagsHigh = c.High;
        EXPECT_STREQ(AcidModeName(d), c.Name) << std::hex << c.Low << " " << c.High;
    }
}

// 0 means no note and gives an empty text. Notes in the octave from 60 to 71 come without a
// number, others with note / 12 - 1: for 57 that is 4 - 1, so A3, and for 127 it is 10 - 1 with a
// remainder of 7, so G9.
TEST(Reader, RootNoteNames)
{
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0, ""}, {60, "C"}, {61, "C#"}, {69, "A"}, {71, "B"}, {57, "A3"}, {72, "C5"}, {12, "C0"}, {127, "G9"},
    };
    for (const auto& [note, name] : cases)
        EXPECT_EQ(RootNoteName(note), name) << note;
}

#ifndef _WIN32
// The forecast and what the writer then meets, for one file, as two lines.
std::vector<std::string> ForecastAndOutcome(const std::string& path)
{
    // The forecast has to be taken first: once the stamp has appended a chunk, the same file would
    // be foretold as "updated in place".
    const TAcidReading r = ReadAcidProperties(path);
    TAcidRiffChunk writer;
    writer.AcidData = DecodeAcidChunkData(LoopA8.data());
    return {r.Plan.Text, writer.WriteToFile(path).Text};
}

#endif

// Two files that differ only in their mode are tried by a user who does not own them: the closed
// one must be refused in both lines, and the open one shows that the child is able to stamp at
// all.
TEST(ReaderForecast, FileOfAnotherUserIsNoAccessAsTheWriterFindsIt)
{
#ifdef _WIN32
    GTEST_SKIP() << "becoming another user takes fork and setuid; on Windows the forecast asks the file's access "
                    "list with AccessCheck, which wine does not enforce";
#else
    TTempDir dir;
    // The other user must be able to enter the folder, or both files would fail for the wrong
    // reason.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string theirs = dir.File("theirs.wav");
    const std::string open = dir.File("open.wav");
    const TBytes wav = RiffWave({FmtChunk(), Audio()});
    WriteBytes(theirs, wav);
    WriteBytes(open, wav);
    // Set explicitly, so that the umask has no say in the permissions under test.
    ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0666), 0);

    // Root may write anything, so the forecast is made as an ordinary user
    // for whom the file's permissions hold.
    std::vector<std::string> got;
    // Giving up root cannot be undone in the process, so it happens in a child whose lines come
    // back through got.
    const bool ran = RunInChild(
        [&] {
            // The group goes first: after setuid the process would no longer have the right to
            // change it.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(ChildCannotRun);
            // Makes sure the permissions really bind this user. An ordinary user running the tests
            // owns theirs.wav and may write it, so the child gives up and the test is skipped.
            if (::geteuid() == 0 || ::access(theirs.c_str(), W_OK) == 0 || ::access(open.c_str(), W_OK) != 0)
                ::_exit(ChildCannotRun);
            // The order, theirs and then open, is the order of the four lines expected below.
            std::vector<std::string> out = ForecastAndOutcome(theirs);
            for (const std::string& line : ForecastAndOutcome(open))
                out.push_back(line);
            return out;
        },
        got);
    if (!ran)
        GTEST_SKIP() << "cannot run as a user the files' permissions apply to";
    EXPECT_EQ(got, (std::vector<std::string>{"no access", "no access", "appended", "appended"}));
    EXPECT_EQ(ReadBytes(theirs), wav);
#endif
}

TEST(ReaderForecast, FileOnAReadOnlyMountIsReadOnlyAsTheWriterFindsIt)
{
#ifdef _WIN32
    GTEST_SKIP() << "a read-only bind mount is a Linux means; a test cannot make a read-only volume on Windows";
#else
    TTempDir dir;
    ASSERT_EQ(::mkdir(dir.File("ro").c_str(), 0755), 0);
    // The file already has a chunk after its audio, so without the mount it would be updated in
    // place; only the mount can make the answer "read-only".
    const TBytes wav = RiffWave({FmtChunk(), Audio(), Chunk("acid", LoopA8)});
    // Written before the mount is made, as nothing can be written through it afterwards.
    WriteBytes(dir.File("ro/a.wav"), wav);
    const std::string mounted = dir.File("ro");

    std::vector<std::string> got;
    // The mounts are first made private so that nothing spreads to the parent. The folder is then
    // bound onto itself, and a second call makes it read-only, because Linux ignores MS_RDONLY in
    // the call that creates a bind mount.
    const bool ran = RunInChild(
        [&] {
            // A mount namespace of its own takes the mount down with the child.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(mounted.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, mounted.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                ::_exit(ChildCannotRun);
            return ForecastAndOutcome(mounted + "/a.wav");
        },
        got);
    if (!ran)
        GTEST_SKIP() << "read-only bind mounts not permitted here";
    EXPECT_EQ(got, (std::vector<std::string>{"read-only", "read-only"}));
    // Read in the parent, whose view of the folder has no such mount.
    EXPECT_EQ(ReadBytes(dir.File("ro/a.wav")), wav);
#endif
}

// A file whose owner may write it by its mode, but that is marked immutable
// or append-only: no open for writing is granted, to root neither.
TEST(ReaderForecast, ImmutableAndAppendOnlyFilesAreForetoldAsTheWriterFindsThem)
{
#ifdef _WIN32
    GTEST_SKIP() << "these marks are Linux file attributes";
#else
    // Each mark gets a folder and a file of its own, so the second round starts from an unmarked
    // file.
    for (const int mark : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        TTempDir dir;
        const std::string path = dir.File("a.wav");
        const TBytes wav = RiffWave({FmtChunk(), Audio()});
        WriteBytes(path, wav);
        // Opening for reading is enough to set the attributes, and the descriptor is kept because
        // the mark has to be taken off through it later.
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        int flags = 0;
        // The present flags are fetched first and the mark is added to them, so attributes the
        // file system set itself are kept.
        const bool marked =
            ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= mark, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        // Setting these marks needs a privilege and a file system that supports them. The skip
        // leaves the function, so the descriptor is closed before it.
        if (!marked) {
            ::close(fd);
            GTEST_SKIP() << "cannot mark a file immutable or append-only here";
        }
        const std::vector<std::string> got = ForecastAndOutcome(path);
        // The mark comes off before any check: a failed assertion would leave the test early, and
        // a file with either mark cannot be deleted.
        flags &= ~mark;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
        ASSERT_EQ(got.size(), 2u);
        // The two texts are compared with each other rather than with a fixed one; the next check
        // rules out that they agree on a stamp.
        EXPECT_EQ(got[0], got[1]) << mark;
        EXPECT_NE(got[1], "appended") << mark;
        EXPECT_EQ(ReadBytes(path), wav) << mark;
    }
#endif
}

struct TFormatCase {
    const char* Name;
    const char* SoxFormat;
    // In sox's own notation: a trailing s means samples, a bare number seconds. "2205s" at 22050
    // Hz is 0.1 seconds, and "0.25" at 48000 Hz is 12000 samples.
    const char* Length;
    std::uint16_t Channels;
    std::uint32_t Rate;
    std::uint16_t Bits;
};

// Odd data lengths are among them: 2205 frames of one byte, and 3 frames of three bytes, which
// make 9. The pad byte behind such data must not be counted as audio.
const TFormatCase FormatCases[] = {
    {"Pcm8Mono22050", "-r 22050 -c 1 -b 8 -e unsigned-integer", "2205s", 1, 22050, 8},
    {"Pcm16Stereo44100", "-r 44100 -c 2 -b 16 -e signed-integer", "4411s", 2, 44100, 16},
    {"Pcm24Stereo48000", "-r 48000 -c 2 -b 24 -e signed-integer", "0.25", 2, 48000, 24},
    {"Pcm16Mono48000", "-r 48000 -c 1 -b 16 -e signed-integer", "1", 1, 48000, 16},
    {"Pcm24Mono22050", "-r 22050 -c 1 -b 24 -e signed-integer", "3s", 1, 22050, 24},
};

class ReaderFormat : public ::testing::TestWithParam<TFormatCase> {};

// Files made by sox, their format and length told by soxi, an independent
// reader.
TEST_P(ReaderFormat, MatchesSoxi)
{
#ifdef _WIN32
    GTEST_SKIP() << "sox and soxi are programs of the build machine, not of Windows";
#else
    const TFormatCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir.File("s.wav");
    const TSpawnResult made = SoxTone(path, c.SoxFormat, c.Length);
    // 44 bytes are the headers of a plain WAV file alone: 12 for the form, 24 for fmt and 8 for
    // the data header. A file no longer than that holds no audio to compare.
    if (ReadBytes(path).size() <= 44)
        GTEST_SKIP() << "sox could not make the file: " << made.Err;
    // soxi answers in text, which is why the numbers below are turned into strings first.
    const auto soxi = [&](const char* option) { return Soxi(path, option); };

    const TAcidReading r = ReadAcidProperties(path);
    ASSERT_TRUE(r.Format.has_value()) << r.ReasonText;
    const TWaveFormat& f = *r.Format;
    EXPECT_EQ(std::to_string(f.Channels), soxi("-c"));
    EXPECT_EQ(std::to_string(f.SampleRate), soxi("-r"));
    EXPECT_EQ(std::to_string(f.BitsPerSample), soxi("-b"));
    EXPECT_EQ(std::to_string(f.Frames), soxi("-s"));
    // soxi prints its seconds as a rounded decimal, so this comparison needs a tolerance where the
    // counts above must match exactly.
    EXPECT_NEAR(f.Seconds(), std::stod(soxi("-D")), 1e-4);
    // Also what was asked of sox, in case soxi and we share a misreading.
    EXPECT_EQ(f.Channels, c.Channels);
    EXPECT_EQ(f.SampleRate, c.Rate);
    EXPECT_EQ(f.BitsPerSample, c.Bits);
    // Bytes for one frame over all channels: 24-bit stereo gives 2 * 24 / 8 = 6.
    EXPECT_EQ(f.BlockAlign, c.Channels * c.Bits / 8);
#endif
}

INSTANTIATE_TEST_SUITE_P(Sox, ReaderFormat, ::testing::ValuesIn(FormatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ReaderFormat, FramesAreWholeBlocksOfTheDataChunk)
{
    // A 16-bit stereo format (block align 4) over 4,001 bytes of data: the
    // last, partial frame is not a frame.
    TBytes fmt = Chunk("fmt ", {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0});
    TTempDir dir;
    const std::string path = dir.File("a.wav");
    WriteBytes(path, RiffWave({fmt, Chunk("data", Bytes(4001, 0))}));
    const TAcidReading r = ReadAcidProperties(path);
    ASSERT_TRUE(r.Format.has_value());
    // 4001 / 4 is 1000 with one byte left over.
    EXPECT_EQ(r.Format->Frames, 1000u);
    // The bytes 0x44, 0xAC in the fmt chunk are 0xAC44 with the low byte first, which is 44100.
    EXPECT_EQ(r.Format->SampleRate, 44100u);
    EXPECT_EQ(r.Format->FormatTag, 1);
    EXPECT_DOUBLE_EQ(r.Format->Seconds(), 1000.0 / 44100.0);

    // Written over the same path, with the same valid fmt chunk; the lack of audio alone must
    // leave Format empty.
    WriteBytes(path, RiffWave({fmt}));
    EXPECT_FALSE(ReadAcidProperties(path).Format.has_value()) << "no data chunk, no length";
}

} // namespace

// The length and format as the command line and the window show them.
struct TTextCase {
    const char* Name;
    TWaveFormat Format;
    const char* Length;
    const char* Text;
};

// Builds a format with a fitting block align: the bits are rounded up to whole bytes and
// multiplied by the channels, so 24-bit mono gives (24 + 7) / 8 = 3. The cast is needed because
// the product is an int, which the braces would refuse to narrow.
TWaveFormat Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint64_t frames)
{
    return {tag, channels, rate, static_cast<std::uint16_t>(channels * ((bits + 7) / 8)), bits, frames};
}

// Lengths are rounded to the nearest millisecond, and the rounding carries: 47999 / 48000 s is
// 999.98 ms and shows as 0:01.000. At 48 kHz 24 frames are exactly half a millisecond and go up,
// 23 go down. Minutes run on past 59 instead of turning into hours. Format tag 3 adds "float", and
// more than two channels are given as a number.
const TTextCase TextCases[] = {
    {"TwoSecondsCd", Fmt(1, 2, 44100, 16, 88200), "0:02.000", "44.1 kHz 16-bit stereo"},
    {"RoundsToTheNearestMs", Fmt(1, 1, 48000, 24, 47999), "0:01.000", "48 kHz 24-bit mono"},
    {"JustUnderHalfAMs", Fmt(1, 1, 48000, 24, 23), "0:00.000", "48 kHz 24-bit mono"},
    {"HalfAMsRoundsUp", Fmt(1, 1, 48000, 24, 24), "0:00.001", "48 kHz 24-bit mono"},
    {"MinutesAndSeconds", Fmt(1, 1, 22050, 8, 22050 * 75 + 11025), "1:15.500", "22.05 kHz 8-bit mono"},
    {"MinutesPastAnHour", Fmt(3, 6, 96000, 32, 96000ull * 3600 * 2), "120:00.000", "96 kHz 32-bit float 6 channels"},
    {"OddRate", Fmt(1, 2, 11025, 16, 11025), "0:01.000", "11.025 kHz 16-bit stereo"},
    {"NoFrames", Fmt(1, 2, 8000, 16, 0), "0:00.000", "8 kHz 16-bit stereo"},
};

class ReaderTexts : public ::testing::TestWithParam<TTextCase> {};

TEST_P(ReaderTexts, LengthAndFormat)
{
    const TTextCase& c = GetParam();
    EXPECT_EQ(LengthText(c.Format), c.Length);
    EXPECT_EQ(FormatText(c.Format), c.Text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderTexts, ::testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.Name); });
