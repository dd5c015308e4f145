// SPDX-License-Identifier: GPL-3.0-or-later
// The in-place writer on small files built byte by byte.

#include "acid/AcidChunkApi.h"
#include "support/FaultIo.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <ostream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

TAcidChunkData LoopBody()
{
    TAcidChunkData d{};
    d.FlagsLow = AcidFlagsLoop;
    d.RootNote = 69;
    d.BeatsLow = 8;
    return d;
}

TBytes AcidChunk(const TAcidChunkData& d)
{
    return Chunk("acid", BodyBytes(d));
}

// The 48-byte file: form type, a 16-byte "fmt " and a 4-byte "data" chunk.
TBytes SmallPcm()
{
    return RiffWave({FmtChunk(), Chunk("data", {1, 2, 3, 4})});
}

class Writer : public ::testing::Test {
protected:
    TWriteOutcome Stamp(const TBytes& bytes, const std::string& name = "a.wav")
    {
        Path = Dir.File(name);
        WriteBytes(Path, bytes);
        return StampPath(Path);
    }
    TWriteOutcome StampPath(const std::string& path)
    {
        TAcidRiffChunk chunk(Io);
        chunk.AcidData = Body;
        TWriteOutcome out = chunk.WriteToFile(path);
        EXPECT_EQ(Io.Count(TIoCall::OpenReadWrite) - OpenFailures(), Io.Count(TIoCall::Close))
            << "every opened file is closed";
        return out;
    }
    int OpenFailures() const { return OpenFailed; }
    TBytes After() const { return ReadBytes(Path); }

    TTempDir Dir;
    TFaultIo Io;
    std::string Path;
    TAcidChunkData Body = LoopBody();
    int OpenFailed = 0;
};

TEST_F(Writer, AppendsToTheSmallestPcmFile)
{
    const TBytes before = SmallPcm();
    ASSERT_EQ(before.size(), 48u);
    const TWriteOutcome out = Stamp(before);
    EXPECT_EQ(out.Status, TWriteStatus::Appended);
    EXPECT_EQ(out.Text, "appended");
    EXPECT_FALSE(out.CompletedInterrupted);
    EXPECT_EQ(OutcomeMark(out), "");

    const TBytes after = After();
    ASSERT_EQ(after.size(), 80u);
    EXPECT_EQ(Hex(TBytes(after.begin() + 8, after.begin() + 48)), Hex(TBytes(before.begin() + 8, before.end())));
    EXPECT_EQ(Hex(TBytes(after.begin() + 4, after.begin() + 8)), "48 00 00 00");
    EXPECT_EQ(Hex(TBytes(after.begin() + 48, after.begin() + 56)), "61 63 69 64 18 00 00 00");
    EXPECT_EQ(Hex(TBytes(after.begin() + 56, after.end())), Hex(BodyBytes(Body)));
    // Two writes: the chunk at the end, then the size.
    EXPECT_EQ(Io.Count(TIoCall::Pwrite), 2);
}

struct TAppendCase {
    const char* Name;
    std::vector<TBytes> Chunks;
};

class WriterAppendTable : public Writer, public ::testing::WithParamInterface<TAppendCase> {};

// Files that must get a new chunk at the end: every earlier byte stays, the
// size grows by 32.
TEST_P(WriterAppendTable, AppendsAtTheEnd)
{
    const TBytes before = RiffWave(GetParam().Chunks);
    const TWriteOutcome out = Stamp(before);
    ASSERT_EQ(out.Status, TWriteStatus::Appended) << out.Text;
    const TBytes after = After();
    ASSERT_EQ(after.size(), before.size() + 32);
    TBytes expected = Concat({before, AcidChunk(Body)});
    SetLe32(expected, 4, Le32At(before, 4) + 32);
    EXPECT_EQ(Hex(after), Hex(expected));
}

const TAppendCase AppendCases[] = {
    {"AcidBeforeData", {FmtChunk(), AcidChunk(LoopBody()), Chunk("data", Bytes(10, 1))}},
    {"AcidBeforeFmt", {AcidChunk(LoopBody()), FmtChunk(), Chunk("data", Bytes(10, 1))}},
    {"Fmt18", {FmtChunk(18), Chunk("data", Bytes(10, 1))}},
    {"Fmt20", {FmtChunk(20), Chunk("data", Bytes(10, 1))}},
    {"Fmt50", {FmtChunk(50), Chunk("data", Bytes(10, 1))}},
    {"OddDataWithPad", {FmtChunk(), Chunk("data", Bytes(7, 1))}},
    {"UpperCaseAcidIsAnotherChunk", {FmtChunk(), Chunk("data", Bytes(4, 1)), Chunk("ACID", Bytes(24, 0))}},
    {"DataBeforeFmtIsNotTheData", {Chunk("data", Bytes(4, 1)), FmtChunk(), Chunk("data", Bytes(4, 2))}},
    {"ChunksAfterData",
     {FmtChunk(), Chunk("data", Bytes(4, 1)), Chunk("LIST", Bytes(5, 2)), Chunk("cue ", Bytes(4, 3))}},
    {"EmptyData", {FmtChunk(), Chunk("data", {})}},
};

INSTANTIATE_TEST_SUITE_P(Files, WriterAppendTable, ::testing::ValuesIn(AppendCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TUpdateCase {
    const char* Name;
    TBytes File;
    std::size_t BodyAt; // offset of the 24 bytes the stamp overwrites
};

TBytes WithFormSize(TBytes b)
{
    SetLe32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
    return b;
}

TAcidChunkData OneShotBody()
{
    TAcidChunkData d{};
    d.FlagsLow = AcidFlagsOneShot;
    return d;
}

// Files whose last "acid" chunk after the audio gets the body in place: the
// file keeps its length and its size fields, and only those 24 bytes change.
const TUpdateCase UpdateCases[] = {
    // What our own append leaves, stamped again with another body.
    {"SecondStampOfAnAppend",
     WithFormSize(Concat({RiffWave({FmtChunk(), Chunk("data", {1, 2, 3, 4})}), AcidChunk(OneShotBody())})), 56},
    // A larger chunk keeps its size and the bytes past the first 24.
    {"LargerChunkBeforeAList",
     RiffWave({FmtChunk(), Chunk("data", Bytes(100, 7)), Chunk("acid", Bytes(30, 0xEE)), Chunk("LIST", Bytes(6, 9))}),
     12 + 24 + 108 + 8},
    // Loop software reads the last one; the first keeps its bytes.
    {"LastOfTwo",
     RiffWave({FmtChunk(), Chunk("data", Bytes(6, 7)), Chunk("acid", Bytes(24, 0x11)), Chunk("acid", Bytes(24, 0x22))}),
     12 + 24 + 14 + 32 + 8},
    // The search for it starts after the odd data chunk's pad byte.
    {"AfterOddDataAndPad", RiffWave({FmtChunk(), Chunk("data", Bytes(5, 1)), AcidChunk(TAcidChunkData{})}),
     12 + 24 + 14 + 8},
};

class WriterUpdateTable : public Writer, public ::testing::WithParamInterface<TUpdateCase> {};

TEST_P(WriterUpdateTable, OverwritesTheBodyOnly)
{
    const TUpdateCase& c = GetParam();
    const TWriteOutcome out = Stamp(c.File);
    EXPECT_EQ(out.Status, TWriteStatus::Updated) << out.Text;
    EXPECT_EQ(out.Text, "updated in place");
    TBytes expected = c.File;
    const TBytes body = BodyBytes(Body);
    std::copy(body.begin(), body.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.BodyAt));
    EXPECT_EQ(Hex(After()), Hex(expected));
    EXPECT_EQ(Io.Count(TIoCall::Pwrite), 1) << "the body alone, in one write";
}

INSTANTIATE_TEST_SUITE_P(Files, WriterUpdateTable, ::testing::ValuesIn(UpdateCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Writer, MissingPadByteOfTheLastChunkIsWrittenFirst)
{
    // The data chunk has 5 bytes and the file ends right after them.
    TBytes before = RiffWave({FmtChunk(), Chunk("data", Bytes(5, 1), false)});
    ASSERT_EQ(before.size() % 2, 1u);
    EXPECT_EQ(Stamp(before).Status, TWriteStatus::Appended);
    const TBytes after = After();
    ASSERT_EQ(after.size(), before.size() + 33);
    TBytes expected = Concat({before, {0}, AcidChunk(Body)});
    SetLe32(expected, 4, static_cast<std::uint32_t>(expected.size() - 8));
    EXPECT_EQ(Hex(after), Hex(expected));
    EXPECT_EQ(Io.Count(TIoCall::Pwrite), 2) << "pad byte, header and body go in one write";
}

TEST_F(Writer, PadByteLeftOutOfTheFormSizeIsTolerated)
{
    // A common slip: the size counts the odd data chunk but not its pad byte.
    TBytes before = RiffWave({FmtChunk(), Chunk("data", Bytes(5, 1))});
    SetLe32(before, 4, Le32At(before, 4) - 1);
    EXPECT_EQ(Stamp(before).Status, TWriteStatus::Appended);
    const TBytes after = After();
    ASSERT_EQ(after.size(), before.size() + 32);
    EXPECT_EQ(Le32At(after, 4), after.size() - 8);
    EXPECT_EQ(Hex(TBytes(after.begin() + 8, after.begin() + before.size())),
              Hex(TBytes(before.begin() + 8, before.end())));
}

struct TRefuseCase {
    const char* Name;
    TBytes File;
    TSkipReason Reason;
    const char* Text;
};

TBytes WithSize(TBytes b, std::uint32_t size)
{
    SetLe32(b, 4, size);
    return b;
}

const TBytes Pcm = SmallPcm();

// A 16-byte PCM format chunk with one 16-bit or 32-bit field set to a value.
TBytes FmtWith(std::size_t field, std::uint32_t value)
{
    TBytes fmt = FmtChunk();
    fmt[8 + field] = static_cast<std::uint8_t>(value);
    fmt[8 + field + 1] = static_cast<std::uint8_t>(value >> 8);
    if (field == 4) {
        fmt[8 + 6] = static_cast<std::uint8_t>(value >> 16);
        fmt[8 + 7] = static_cast<std::uint8_t>(value >> 24);
    }
    return fmt;
}

const TRefuseCase RefuseCases[] = {
    {"Empty", {}, TSkipReason::NotRiffWave, "not a RIFF WAVE file"},
    {"ShorterThanHeader", TBytes(Pcm.begin(), Pcm.begin() + 11), TSkipReason::NotRiffWave, "not a RIFF WAVE file"},
    {"Rifx", RiffForm("RIFX", "WAVE", {FmtChunk(), Chunk("data", {1, 2})}), TSkipReason::NotRiffWave,
     "not a RIFF WAVE file"},
    {"Rf64", RiffForm("RF64", "WAVE", {FmtChunk(), Chunk("data", {1, 2})}), TSkipReason::NotRiffWave,
     "not a RIFF WAVE file"},
    {"Avi", RiffForm("RIFF", "AVI ", {FmtChunk(), Chunk("data", {1, 2})}), TSkipReason::NotRiffWave,
     "not a RIFF WAVE file"},
    {"LowerCaseWave", RiffForm("RIFF", "wave", {FmtChunk(), Chunk("data", {1, 2})}), TSkipReason::NotRiffWave,
     "not a RIFF WAVE file"},
    {"FormNotAtStart", Concat({Bytes(4, 0), Pcm}), TSkipReason::NotRiffWave, "not a RIFF WAVE file"},
    {"Truncated", TBytes(Pcm.begin(), Pcm.end() - 2), TSkipReason::Truncated, "truncated"},
    {"ExtraData", Concat({Pcm, Bytes(2, 0)}), TSkipReason::ExtraData, "extra data after the form"},
    {"ChunkPastForm", RiffWave({FmtChunk(), ChunkWithSize("data", 100, Bytes(4, 1))}), TSkipReason::Damaged,
     "damaged chunk"},
    {"HalfAHeaderLeft", RiffWave({FmtChunk(), Chunk("data", {1, 2}), Bytes(4, 0)}), TSkipReason::Damaged,
     "damaged chunk"},
    {"NoFmt", RiffWave({Chunk("data", {1, 2})}), TSkipReason::NoFmt, "no fmt chunk"},
    {"UpperCaseFmt", RiffWave({Chunk("FMT ", Bytes(16, 0)), Chunk("data", {1, 2})}), TSkipReason::NoFmt,
     "no fmt chunk"},
    {"NoData", RiffWave({FmtChunk()}), TSkipReason::NoData, "no data chunk"},
    {"DataOnlyBeforeFmt", RiffWave({Chunk("data", {1, 2}), FmtChunk()}), TSkipReason::NoData, "no data chunk"},
    {"SmallAcidAfterData", RiffWave({FmtChunk(), Chunk("data", {1, 2}), Chunk("acid", Bytes(20, 0))}),
     TSkipReason::AcidTooSmall, "acid chunk too small"},
    {"StrayByteAfterForm", Concat({Pcm, Bytes(1, 0)}), TSkipReason::StrayBytes, "stray bytes at the end"},
    {"NotRiffAtAll", TBytes(64, 'x'), TSkipReason::NotRiffWave, "not a RIFF WAVE file"},
    {"SizeFieldZero", WithSize(Pcm, 0), TSkipReason::ExtraData, "extra data after the form"},
    // A format no reader can play: too short for its fields, no bytes per
    // frame, or no frames per second.
    {"FmtOf14Bytes", RiffWave({FmtChunk(14), Chunk("data", {1, 2})}), TSkipReason::DamagedFmt, "damaged fmt chunk"},
    {"FmtEmpty", RiffWave({Chunk("fmt ", {}), Chunk("data", {1, 2})}), TSkipReason::DamagedFmt, "damaged fmt chunk"},
    {"BlockAlignZero", RiffWave({FmtWith(12, 0), Chunk("data", {1, 2})}), TSkipReason::DamagedFmt, "damaged fmt chunk"},
    {"SampleRateZero", RiffWave({FmtWith(4, 0), Chunk("data", {1, 2})}), TSkipReason::DamagedFmt, "damaged fmt chunk"},
    {"DamagedFmtAndAcidAfterData", RiffWave({FmtWith(12, 0), Chunk("data", {1, 2}), Chunk("acid", Bytes(24, 0))}),
     TSkipReason::DamagedFmt, "damaged fmt chunk"},
    // The form ends past the file by other than one chunk of ours, or the
    // chunks do not walk cleanly to the file's end.
    {"SizeAheadBy31", WithSize(Pcm, 40 + 31), TSkipReason::Truncated, "truncated"},
    {"SizeAheadBy34", WithSize(Pcm, 40 + 34), TSkipReason::Truncated, "truncated"},
    {"SizeAheadBy33WithoutOddChunk", WithSize(Pcm, 40 + 33), TSkipReason::Truncated, "truncated"},
    {"SizeAheadBy32AfterAcid",
     WithSize(RiffWave({FmtChunk(), Chunk("data", {1, 2}), Chunk("acid", Bytes(24, 0))}), 72 + 32),
     TSkipReason::Truncated, "truncated"},
    {"SizeAheadBy32DataCut", WithSize(TBytes(Pcm.begin(), Pcm.end() - 2), 38 + 32), TSkipReason::Truncated,
     "truncated"},
    {"SizeAheadBy32NoData", WithSize(RiffWave({FmtChunk()}), 28 + 32), TSkipReason::Truncated, "truncated"},
};

class WriterRefuseTable : public Writer, public ::testing::WithParamInterface<TRefuseCase> {};

TEST_P(WriterRefuseTable, LeavesTheFileAsItWas)
{
    const TRefuseCase& c = GetParam();
    const TWriteOutcome out = Stamp(c.File);
    EXPECT_EQ(out.Status, TWriteStatus::NotChanged);
    EXPECT_EQ(out.Reason, c.Reason);
    EXPECT_EQ(out.Text, c.Text);
    EXPECT_EQ(Hex(After()), Hex(c.File));
    EXPECT_EQ(Io.Count(TIoCall::Pwrite), 0);
    EXPECT_EQ(Io.Count(TIoCall::Ftruncate), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, WriterRefuseTable, ::testing::ValuesIn(RefuseCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Writer, ReadOnlyFileIsLeftAloneEvenForRoot)
{
    Path = Dir.File("ro.wav");
    WriteBytes(Path, Pcm);
    MakeReadOnly(Path);
    const TWriteOutcome out = StampPath(Path);
    EXPECT_EQ(out.Status, TWriteStatus::NotChanged);
    EXPECT_EQ(out.Text, "read-only");
    EXPECT_EQ(Hex(After()), Hex(Pcm));
}

TEST_F(Writer, ThingsThatAreNotRegularFilesAreNotOpenedForReading)
{
#ifdef _WIN32
    // Windows has no FIFO in a folder; a device is its thing that is no file.
    const std::string fifo = "\\\\.\\NUL";
#else
    const std::string fifo = Dir.File("x.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
#endif
    const std::string dir = Dir.File("y.wav");
    MakeFolder(dir);

    // A FIFO opened for reading would block; this returns at once.
    TWriteOutcome out = StampPath(fifo);
    EXPECT_EQ(out.Text, "not a regular file");
    EXPECT_EQ(Io.Count(TIoCall::Pread), 0);

    OpenFailed = 1; // a directory cannot be opened for writing
    out = StampPath(dir);
    EXPECT_EQ(out.Text, "not a regular file");

    OpenFailed = 2;
    out = StampPath(Dir.File("missing.wav"));
    EXPECT_EQ(out.Status, TWriteStatus::NotChanged);
    EXPECT_EQ(out.Text, "missing");
}

TEST_F(Writer, LinkToAFileStampsTheFile)
{
    const std::string target = Dir.File("target.wav");
    WriteBytes(target, Pcm);
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows and do not exist under wine 8; "
                    "test_win32_search follows them where they can be made";
#else
    const std::string link = Dir.File("link.wav");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(StampPath(link).Status, TWriteStatus::Appended);
    EXPECT_EQ(ReadBytes(target).size(), Pcm.size() + 32);
#endif
}

TEST_F(Writer, PathsOfAnyLengthAndAnyBytes)
{
    // Over 255 bytes, and a name that is not valid UTF-8.
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16, never arbitrary bytes; test_win32_files stamps a path past "
                    "260 characters";
#else
    std::string folder = Dir.Path();
    while (folder.size() < 300) {
        folder += "/abcdefghijklmnopqrstuvwxyz0123456789";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    const std::string path = folder + "/\xff\xfe loop \xe9.wav";
    WriteBytes(path, Pcm);
    EXPECT_EQ(StampPath(path).Status, TWriteStatus::Appended);
    EXPECT_EQ(ReadBytes(path).size(), Pcm.size() + 32);
#endif
}

TEST_F(Writer, SizeThatWouldPassFourGigabytesIsRefused)
{
    // A sparse file whose form already uses nearly all of the 32-bit size.
    Path = Dir.File("huge.wav");
    const std::uint64_t length = 0xFFFFFFF0ull;
    TBytes head = RiffWave({FmtChunk(), ChunkWithSize("data", static_cast<std::uint32_t>(length - 44), {})});
    SetLe32(head, 4, static_cast<std::uint32_t>(length - 8));
    WriteBytes(Path, head);
    ResizeFile(Path, length);
    const TWriteOutcome out = StampPath(Path);
    EXPECT_EQ(out.Text, "too large");
    EXPECT_EQ(FileSize(Path), length);
    EXPECT_EQ(Io.Count(TIoCall::Pwrite), 0);
}

// Bytes at an offset that may lie past 4 GiB, through the system's own file
// calls.
void WriteAt(const std::string& path, std::uint64_t offset, const TBytes& bytes)
{
    TFileIo& io = TFileIo::System();
    TFileHandle handle = NoFileHandle;
    std::size_t done = 0;
    ASSERT_FALSE(io.Open(path.c_str(), TOpenMode::ReadWrite, handle));
    EXPECT_FALSE(io.Write(handle, bytes.data(), bytes.size(), offset, done));
    EXPECT_EQ(done, bytes.size());
    io.Close(handle);
}

TBytes ReadAt(const std::string& path, std::uint64_t offset, std::size_t count)
{
    TFileIo& io = TFileIo::System();
    TFileHandle handle = NoFileHandle;
    TBytes bytes(count);
    std::size_t done = 0;
    if (io.Open(path.c_str(), TOpenMode::Read, handle))
        return {};
    if (io.Read(handle, bytes.data(), count, offset, done))
        done = 0;
    io.Close(handle);
    bytes.resize(done);
    return bytes;
}

// How the form's last chunk meets End, the offset where the walk of the
// chunks ends and an appended chunk would start.
enum class TEdge {
    Plain,        // the audio runs to End, which is the file's end
    PadMissing,   // odd audio whose pad byte the file lacks: the file ends at End - 1
    PadUncounted, // odd audio whose pad byte the form's size leaves out
    Stranded,     // a 32-byte chunk of a stopped stamp past the form, up to End + 32
    AcidLast,     // an "acid" chunk ends the form at End, to be updated
};

struct TLimitCase {
    const char* Name;
    TEdge Edge;
    std::uint64_t End;
    TWriteStatus Status;
    std::uint32_t SizeAfter; // the RIFF size the file is left with
    TSkipReason Reason = TSkipReason::None;
};

// Sparse files at the 32-bit RIFF size's end. Chunks start at even offsets,
// so the steps are two bytes: an append (or the completion of one) may
// leave a size of 0xFFFFFFFE at most, an update keeps one of up to that;
// a chunk ending two bytes further would need 0x100000000, which wraps to 0.
const TLimitCase LimitCases[] = {
    {"AppendBelow", TEdge::Plain, 0xFFFFFFE4, TWriteStatus::Appended, 0xFFFFFFFC},
    {"AppendLargest", TEdge::Plain, 0xFFFFFFE6, TWriteStatus::Appended, 0xFFFFFFFE},
    {"AppendPast", TEdge::Plain, 0xFFFFFFE8, TWriteStatus::NotChanged, 0xFFFFFFE0, TSkipReason::TooLarge},
    {"AppendAfterMissingPadLargest", TEdge::PadMissing, 0xFFFFFFE6, TWriteStatus::Appended, 0xFFFFFFFE},
    {"AppendAfterMissingPadPast", TEdge::PadMissing, 0xFFFFFFE8, TWriteStatus::NotChanged, 0xFFFFFFDF,
     TSkipReason::TooLarge},
    {"AppendAfterUncountedPadLargest", TEdge::PadUncounted, 0xFFFFFFE6, TWriteStatus::Appended, 0xFFFFFFFE},
    {"AppendAfterUncountedPadPast", TEdge::PadUncounted, 0xFFFFFFE8, TWriteStatus::NotChanged, 0xFFFFFFDF,
     TSkipReason::TooLarge},
    {"CompleteBelow", TEdge::Stranded, 0xFFFFFFE4, TWriteStatus::Appended, 0xFFFFFFFC},
    {"CompleteLargest", TEdge::Stranded, 0xFFFFFFE6, TWriteStatus::Appended, 0xFFFFFFFE},
    {"CompletePast", TEdge::Stranded, 0xFFFFFFE8, TWriteStatus::NotChanged, 0xFFFFFFE0, TSkipReason::TooLarge},
    {"UpdateBelow", TEdge::AcidLast, 0x100000004, TWriteStatus::Updated, 0xFFFFFFFC},
    {"UpdateLargest", TEdge::AcidLast, 0x100000006, TWriteStatus::Updated, 0xFFFFFFFE},
    // The size this form would need wrapped to 0 when it was written: the
    // form holds nothing, and the file's bytes lie past it.
    {"UpdatePast", TEdge::AcidLast, 0x100000008, TWriteStatus::NotChanged, 0, TSkipReason::ExtraData},
};

void PrintTo(const TLimitCase& c, std::ostream* os)
{
    *os << c.Name;
}

class WriterAtTheLimit : public ::testing::TestWithParam<TLimitCase> {};

TEST_P(WriterAtTheLimit, SizeNeverWraps)
{
    const TLimitCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir.File("huge.wav");
    const bool oddAudio = c.Edge == TEdge::PadMissing || c.Edge == TEdge::PadUncounted;
    const std::uint64_t audioEnd = c.Edge == TEdge::AcidLast ? c.End - 32 : c.End - (oddAudio ? 1 : 0);
    const std::uint64_t formEnd = oddAudio ? c.End - 1 : c.End;
    const std::uint64_t length = c.Edge == TEdge::PadMissing ? c.End - 1
                                 : c.Edge == TEdge::Stranded ? c.End + 32
                                                             : c.End;
    TBytes head = RiffWave({FmtChunk(), ChunkWithSize("data", static_cast<std::uint32_t>(audioEnd - 44), {})});
    SetLe32(head, 4, static_cast<std::uint32_t>(formEnd - 8));
    WriteBytes(path, head);
    ResizeFile(path, length);
    const TBytes oldAcid = Chunk("acid", Bytes(24, 0x5A));
    if (c.Edge == TEdge::Stranded || c.Edge == TEdge::AcidLast)
        WriteAt(path, c.Edge == TEdge::Stranded ? c.End : c.End - 32, oldAcid);

    TFaultIo io;
    TAcidRiffChunk chunk(io);
    chunk.AcidData = LoopBody();
    const TWriteOutcome out = chunk.WriteToFile(path);
    EXPECT_EQ(out.Status, c.Status) << out.Text;
    EXPECT_EQ(Le32At(ReadAt(path, 0, 8), 4), c.SizeAfter);
    const TBytes stamped = Chunk("acid", BodyBytes(LoopBody()));
    switch (c.Status) {
    case TWriteStatus::Appended:
        EXPECT_EQ(FileSize(path), c.End + 32);
        EXPECT_EQ(Hex(ReadAt(path, c.End - 1, 33)), Hex(Concat({Bytes(1, 0), stamped})));
        break;
    case TWriteStatus::Updated:
        EXPECT_EQ(FileSize(path), c.End);
        EXPECT_EQ(Hex(ReadAt(path, c.End - 32, 32)), Hex(stamped));
        break;
    default:
        EXPECT_EQ(out.Reason, c.Reason) << out.Text;
        EXPECT_EQ(FileSize(path), length);
        EXPECT_EQ(io.Count(TIoCall::Pwrite), 0);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(FourGigabytes, WriterAtTheLimit, ::testing::ValuesIn(LimitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Writer, SystemCallsPerFileStayFew)
{
    // open, the lease, fstat (under the lease, so the length holds until
    // the close), one read of a block that holds the headers, the writes, a
    // look at the lease (did anyone open the file while we wrote?), a stat
    // of the path (is it still the file we wrote?), close. Audio that reaches
    // past the block costs one read more only when chunks follow it.
    const TBytes longAudio = Bytes(3 * 4096, 0x21);
    const struct {
        const char* Name;
        TBytes Before;
        TWriteStatus Status;
        int Calls;
    } cases[] = {
        {"append", SmallPcm(), TWriteStatus::Appended, 9},
        {"update", RiffWave({FmtChunk(), Chunk("data", {1, 2, 3, 4}), AcidChunk(Body)}), TWriteStatus::Updated, 8},
        {"append after long audio", RiffWave({FmtChunk(), Chunk("data", longAudio)}), TWriteStatus::Appended, 9},
        {"append after long audio and a list",
         RiffWave({FmtChunk(), Chunk("data", longAudio), Chunk("LIST", Bytes(40, 0x4C))}), TWriteStatus::Appended, 10},
        {"update after long audio", RiffWave({FmtChunk(), Chunk("data", longAudio), AcidChunk(Body)}),
         TWriteStatus::Updated, 9},
    };
    for (const auto& c : cases) {
        Io.Reset();
        EXPECT_EQ(Stamp(c.Before).Status, c.Status) << c.Name;
        EXPECT_EQ(Io.Total(), c.Calls) << c.Name;
        EXPECT_EQ(Io.Count(TIoCall::Pwrite), c.Status == TWriteStatus::Appended ? 2 : 1) << c.Name;
    }
    // A path given again (not from a listing) costs the same.
    Stamp(SmallPcm());
    Io.Reset();
    StampPath(Path);
    EXPECT_EQ(Io.Total(), 8) << "an update of the file just stamped";
}

} // namespace
