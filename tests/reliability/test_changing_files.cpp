// SPDX-License-Identifier: GPL-3.0-or-later
// The list of files is made before the batch runs, so a file can change in
// between, or while it is being stamped. Whatever it became, it gets the
// outcome that fits, nothing hangs, and nothing is written anywhere but into
// a regular file that still is what the walk saw.

#include "acid/AcidChunkApi.h"
#include "reliability/StampFixtures.h"
#include "search/FindWaveFiles.h"
#include "support/FaultIo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Audio long enough that a truncation can cut into it.
const TBytes Original = RiffWave({FmtChunk(), Chunk("data", Bytes(4000, 0x5A))});

TBytes StampedOriginal()
{
    TBytes out = Concat({Original, Chunk("acid", StampBodyBytes())});
    SetLe32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

void Truncate(const std::string& path, std::size_t length)
{
    fs::resize_file(path, length);
}

void Grow(const std::string& path, const TBytes& more)
{
    TBytes bytes = ReadBytes(path);
    bytes.insert(bytes.end(), more.begin(), more.end());
    WriteBytes(path, bytes);
}

struct TChange {
    const char* Name;
    void (*Apply)(const std::string& path);
    TSkipReason Reason;
    // The file's bytes afterwards, when it is still a regular file; empty
    // for the cases that replace it.
    TBytes (*Expected)();
};

const TChange Changes[] = {
    {"Deleted", [](const std::string& p) { fs::remove(p); }, TSkipReason::Missing, nullptr},
    {"ReplacedByFolder",
     [](const std::string& p) {
         fs::remove(p);
         fs::create_directory(p);
     },
     TSkipReason::NotRegular, nullptr},
    {"ReplacedByFifo",
     [](const std::string& p) {
         fs::remove(p);
#ifndef _WIN32
         ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
#endif
     },
     TSkipReason::NotRegular, nullptr},
    {"ReplacedByLinkToDevZero",
     [](const std::string& p) {
         fs::remove(p);
         fs::create_symlink("/dev/zero", p);
     },
     TSkipReason::NotRegular, nullptr},
    {"ReplacedByDanglingLink",
     [](const std::string& p) {
         fs::remove(p);
         fs::create_symlink(p + ".gone", p);
     },
     TSkipReason::Missing, nullptr},
    {"TruncatedToNothing", [](const std::string& p) { Truncate(p, 0); }, TSkipReason::NotRiffWave,
     [] { return TBytes{}; }},
    {"TruncatedInHeader", [](const std::string& p) { Truncate(p, 30); }, TSkipReason::Truncated,
     [] { return TBytes(Original.begin(), Original.begin() + 30); }},
    {"TruncatedInAudio", [](const std::string& p) { Truncate(p, 2000); }, TSkipReason::Truncated,
     [] { return TBytes(Original.begin(), Original.begin() + 2000); }},
    {"TruncatedByOneByte", [](const std::string& p) { Truncate(p, Original.size() - 1); }, TSkipReason::Truncated,
     [] { return TBytes(Original.begin(), Original.end() - 1); }},
    {"MadeReadOnly", [](const std::string& p) { fs::permissions(p, fs::perms::owner_write, fs::perm_options::remove); },
     TSkipReason::ReadOnly, [] { return Original; }},
    {"GrownByOneByte", [](const std::string& p) { Grow(p, Bytes(1, 0)); }, TSkipReason::StrayBytes,
     [] {
         return Concat({Original, Bytes(1, 0)});
     }},
    {"GrownByAFewBytes", [](const std::string& p) { Grow(p, Bytes(7, 0xEE)); }, TSkipReason::ExtraData,
     [] {
         return Concat({Original, Bytes(7, 0xEE)});
     }},
    {"GrownByMoreAudio", [](const std::string& p) { Grow(p, Bytes(4096, 0x11)); }, TSkipReason::ExtraData,
     [] {
         return Concat({Original, Bytes(4096, 0x11)});
     }},
    {"GrownByAChunk", [](const std::string& p) { Grow(p, Chunk("LIST", Bytes(24, 0))); }, TSkipReason::ExtraData,
     [] {
         return Concat({Original, Chunk("LIST", Bytes(24, 0))});
     }},
};

std::size_t OpenDescriptors()
{
#ifdef _WIN32
    DWORD handles = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
    return handles;
#else
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
#endif
}

// On Windows a file being stamped is open to others for reading only: the
// other program's change is refused instead of racing the stamp. Runs the
// change and tells whether it was refused; elsewhere it always goes through.
bool RefusedWhileStamped(void (*apply)(const std::string&), const std::string& path)
{
#ifdef _WIN32
    try {
        apply(path);
    } catch (const std::exception&) {
        return true;
    }
    return false;
#else
    apply(path);
    return false;
#endif
}

// The file after a whole stamp of bytes.
TBytes Stamped(const TBytes& bytes, bool update)
{
    if (update) {
        TBytes out = bytes;
        const TBytes body = StampBodyBytes();
        std::copy(body.begin(), body.end(), out.end() - static_cast<std::ptrdiff_t>(body.size()));
        return out;
    }
    TBytes out = Concat({bytes, Chunk("acid", StampBodyBytes())});
    SetLe32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

void ExpectNeighboursStamped(const TTempDir& dir)
{
    for (const char* name : {"a.wav", "c.wav"})
        EXPECT_EQ(Hex(ReadBytes(dir.File(name))), Hex(StampedOriginal())) << name;
}

class ChangedBeforeStamping : public ::testing::TestWithParam<TChange> {};

TEST_P(ChangedBeforeStamping, GetsTheRightOutcomeAndNoWrite)
{
    const TChange& c = GetParam();
#ifdef _WIN32
    const std::string name = c.Name;
    if (name == "ReplacedByFifo")
        GTEST_SKIP() << "Windows has no FIFO in a folder; a device name is a file there (test_win32_files)";
    if (name == "ReplacedByLinkToDevZero" || name == "ReplacedByDanglingLink")
        GTEST_SKIP() << "symbolic links need a privilege on Windows and do not exist under wine 8";
#else
    // A FIFO or device that blocked us would stop the whole run.
    ::alarm(60);
#endif
    TTempDir dir;
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteBytes(dir.File(name), Original);
    std::vector<std::string> list;
    SearchWaveFiles(dir.Path(), false, list);
    std::sort(list.begin(), list.end());
    ASSERT_EQ(list.size(), 3u);

    const std::string target = dir.File("b.wav");
    c.Apply(target);

    const std::size_t descriptors = OpenDescriptors();
    for (const std::string& path : list) {
        TFaultIo io;
        TAcidRiffChunk stamp(io);
        stamp.AcidData = StampBody();
        const TWriteOutcome out = stamp.WriteToFile(path);
        if (path != target) {
            EXPECT_EQ(out.Status, TWriteStatus::Appended) << path << ": " << out.Text;
            continue;
        }
        EXPECT_EQ(out.Status, TWriteStatus::NotChanged) << out.Text;
        EXPECT_EQ(out.Reason, c.Reason) << out.Text;
        EXPECT_EQ(io.Count(TIoCall::Pwrite), 0);
        EXPECT_EQ(io.Count(TIoCall::Ftruncate), 0);
    }
#ifndef _WIN32
    ::alarm(0);
#endif
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a file was left open";

    ExpectNeighboursStamped(dir);
    if (c.Expected) {
        EXPECT_EQ(Hex(ReadBytes(target)), Hex(c.Expected()));
    }
    // What took the file's place is still what it was.
    const fs::file_status st = fs::symlink_status(target);
    if (std::string(c.Name) == "Deleted") {
        EXPECT_FALSE(fs::exists(st)) << "the writer must not create files";
    } else if (std::string(c.Name) == "ReplacedByFolder") {
        EXPECT_TRUE(fs::is_directory(st));
        EXPECT_TRUE(fs::is_empty(target));
    } else if (std::string(c.Name) == "ReplacedByFifo") {
        EXPECT_TRUE(fs::is_fifo(st));
    } else if (std::string(c.Name) == "ReplacedByLinkToDevZero") {
        EXPECT_TRUE(fs::is_symlink(st));
        EXPECT_EQ(fs::read_symlink(target), "/dev/zero");
    } else if (std::string(c.Name) == "ReplacedByDanglingLink") {
        EXPECT_FALSE(fs::exists(target + ".gone")) << "the writer must not create the link's target";
    } else if (std::string(c.Name) == "MadeReadOnly") {
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
    }
    // Nothing new appeared beside the files.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, std::string(c.Name) == "Deleted" ? 2u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedBeforeStamping, ::testing::ValuesIn(Changes),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TRace {
    const char* Name;
    void (*Apply)(const std::string& path);
    TBytes (*Expected)();
    // The read before which the other program acts; with long audio, the
    // second is the one after the audio.
    int Read = 1;
    bool LongAudio = false;
};

const TBytes LongOriginal = RiffWave({FmtChunk(), Chunk("data", Bytes(9000, 0x5A))});
const TBytes LongWithAcid = RiffWave({FmtChunk(), Chunk("data", Bytes(9000, 0x5A)), Chunk("acid", Bytes(24, 0x33))});

// The tables below run the other program inside the stamp's own calls, so
// they stand for a file system that holds no lease (NFS, a file of another
// owner): there its change goes through at once, and the checks of the
// length and of the end must see it. Where a lease is held, the other
// program's open waits for the stamp instead (SavedWhileStamping).
const TFault NoLease{TIoCall::TakeLease, 1, EINVAL};

// Another program changes the file after the writer has opened it and taken
// its length, while the chunk headers are being read.
const TRace Races[] = {
    {"TruncatedInAudio", [](const std::string& p) { Truncate(p, 2000); },
     [] { return TBytes(Original.begin(), Original.begin() + 2000); }},
    {"GrownByMoreAudio", [](const std::string& p) { Grow(p, Bytes(4096, 0x11)); },
     [] {
         return Concat({Original, Bytes(4096, 0x11)});
     }},
    {"GrownByOneByte", [](const std::string& p) { Grow(p, Bytes(1, 0x11)); },
     [] {
         return Concat({Original, Bytes(1, 0x11)});
     }},
    {"LongTruncatedBeforeFirstRead", [](const std::string& p) { Truncate(p, 6000); },
     [] { return TBytes(LongOriginal.begin(), LongOriginal.begin() + 6000); }, 1, true},
    {"LongTruncatedBeforeEndRead", [](const std::string& p) { Truncate(p, 6000); },
     [] { return TBytes(LongOriginal.begin(), LongOriginal.begin() + 6000); }, 2, true},
    {"LongGrownBeforeEndRead", [](const std::string& p) { Grow(p, Bytes(1, 0x11)); },
     [] {
         return Concat({LongOriginal, Bytes(1, 0x11)});
     },
     2, true},
    {"LongCutInAcidBeforeItsRead", [](const std::string& p) { Truncate(p, LongWithAcid.size() - 10); },
     [] { return TBytes(LongWithAcid.begin(), LongWithAcid.end() - 10); }, 2, true},
    {"LongGrownAfterAcidBeforeItsRead", [](const std::string& p) { Grow(p, Bytes(2, 0x11)); },
     [] {
         return Concat({LongWithAcid, Bytes(2, 0x11)});
     },
     2, true},
};

class ChangedWhileStamping : public ::testing::TestWithParam<TRace> {};

TEST_P(ChangedWhileStamping, OtherProgramsBytesSurvive)
{
    const TRace& race = GetParam();
    TTempDir dir;
    const std::string path = dir.File("b.wav");
    const std::string name = race.Name;
    const bool withAcid = name.find("Acid") != std::string::npos;
    WriteBytes(path, !race.LongAudio ? Original : withAcid ? LongWithAcid : LongOriginal);
    TFaultIo io;
    io.Inject(NoLease);
    bool refused = false;
    io.BeforeCall = [&](TIoCall call) {
        if (call == TIoCall::Pread && io.Count(TIoCall::Pread) == race.Read)
            refused = RefusedWhileStamped(race.Apply, path);
    };
    TAcidRiffChunk stamp(io);
    stamp.AcidData = StampBody();
    const TWriteOutcome out = stamp.WriteToFile(path);
    if (refused) {
        EXPECT_TRUE(out.Changed()) << out.Text;
        if (!race.LongAudio) {
            EXPECT_EQ(Hex(ReadBytes(path)), Hex(StampedOriginal()));
        }
        return;
    }
#ifdef _WIN32
    ADD_FAILURE() << "another program could change the file while it was being stamped";
#endif
    EXPECT_EQ(out.Status, TWriteStatus::NotChanged) << out.Text;
    EXPECT_EQ(out.Text, "changed by another program while being stamped");
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(race.Expected()));
    EXPECT_EQ(io.Count(TIoCall::Pwrite), 0);
    EXPECT_GE(io.Count(TIoCall::Pread), race.Read) << "the change came before the read";
}

INSTANTIATE_TEST_SUITE_P(Races, ChangedWhileStamping, ::testing::ValuesIn(Races),
                         [](const auto& info) { return std::string(info.param.Name); });

const TBytes WithAcid = RiffWave({FmtChunk(), Chunk("data", Bytes(4000, 0x5A)), Chunk("acid", Bytes(24, 0x33))});

struct TMidWrite {
    const char* Name;
    bool Update;  // the file already has an "acid" chunk after the audio
    TIoCall Call; // the other program acts just before this call of the stamp
    int Nth;
    void (*Apply)(const std::string& path);
};

// Another program changes the file while the stamp writes, or between its
// writes and its look at the length: the stamp must not call that a success.
const TMidWrite MidWrites[] = {
    {"AppendGrownBeforeSizeWrite", false, TIoCall::Pwrite, 2, [](const std::string& p) { Grow(p, Bytes(100, 0x11)); }},
    {"AppendCutBeforeSizeWrite", false, TIoCall::Pwrite, 2, [](const std::string& p) { Truncate(p, 2000); }},
    {"AppendGrownAfterWrites", false, TIoCall::Fstat, 2, [](const std::string& p) { Grow(p, Bytes(7, 0x11)); }},
    {"AppendCutAfterWrites", false, TIoCall::Fstat, 2, [](const std::string& p) { Truncate(p, 2000); }},
    {"UpdateGrownBeforeBodyWrite", true, TIoCall::Pwrite, 1, [](const std::string& p) { Grow(p, Bytes(100, 0x11)); }},
    {"UpdateGrownAfterWrite", true, TIoCall::Fstat, 2, [](const std::string& p) { Grow(p, Bytes(3, 0x11)); }},
    {"UpdateCutAfterWrite", true, TIoCall::Fstat, 2, [](const std::string& p) { Truncate(p, 2000); }},
};

class ChangedWhileWriting : public ::testing::TestWithParam<TMidWrite> {};

TEST_P(ChangedWhileWriting, ReportedAsFailed)
{
    const TMidWrite& c = GetParam();
    TTempDir dir;
    const std::string path = dir.File("b.wav");
    WriteBytes(path, c.Update ? WithAcid : Original);
    TFaultIo io;
    io.Inject(NoLease);
    bool refused = false;
    io.BeforeCall = [&](TIoCall call) {
        if (call == c.Call && io.Count(call) == c.Nth)
            refused = RefusedWhileStamped(c.Apply, path);
    };
    TAcidRiffChunk stamp(io);
    stamp.AcidData = StampBody();
    const TWriteOutcome out = stamp.WriteToFile(path);
    if (refused) {
        EXPECT_EQ(out.Status, c.Update ? TWriteStatus::Updated : TWriteStatus::Appended) << out.Text;
        EXPECT_EQ(Hex(ReadBytes(path)), Hex(Stamped(c.Update ? WithAcid : Original, c.Update)));
        return;
    }
#ifdef _WIN32
    ADD_FAILURE() << "another program could change the file while it was being stamped";
#endif
    EXPECT_EQ(out.Status, TWriteStatus::Failed) << out.Text;
    EXPECT_EQ(OutcomeMark(out), " (failed: changed by another program while being stamped)");
    EXPECT_GE(io.Count(TIoCall::Pwrite), 1) << "the change came while writing";
}

INSTANTIATE_TEST_SUITE_P(Races, ChangedWhileWriting, ::testing::ValuesIn(MidWrites),
                         [](const auto& info) { return std::string(info.param.Name); });

// The same audio with the "acid" chunk moved before it: a save at the same
// length, which the file's length cannot tell from the original.
const TBytes MovedAcid = RiffWave({FmtChunk(), Chunk("acid", Bytes(24, 0x33)), Chunk("data", Bytes(4000, 0x5A))});
const TBytes OtherAudio = RiffWave({FmtChunk(), Chunk("data", Bytes(4000, 0x77))});

void OverwriteInPlace(const std::string& path, const TBytes& bytes)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot open " + path);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

TBytes WithListAppended()
{
    TBytes out = Concat({Original, Chunk("LIST", Bytes(24, 0x11))});
    SetLe32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

struct TOtherSave {
    const char* Name;
    bool Update; // the file carries an "acid" chunk after its audio
    void (*Apply)(const std::string& path);
    TBytes (*After)(); // the file as the other program's save leaves it
};

const TOtherSave OtherSaves[] = {
    {"SameLengthSaveMovingTheChunk", true, [](const std::string& p) { OverwriteInPlace(p, MovedAcid); },
     [] { return MovedAcid; }},
    // Exactly the length of our own chunk, so the length after our writes
    // is the one we expect.
    {"Appends32Bytes", false, [](const std::string& p) { OverwriteInPlace(p, WithListAppended()); },
     [] { return WithListAppended(); }},
    {"SavesANewFileOverIt", false,
     [](const std::string& p) {
         WriteBytes(p + ".tmp", OtherAudio);
         fs::rename(p + ".tmp", p);
     },
     [] { return OtherAudio; }},
};

// Runs another program's save from a thread of its own, as a program that
// is not us would: where the file is held for the stamp, its open waits for
// our close. Returns once that open has reached the file, or the save is
// done (a rename over the file opens another one), so the stamp goes on
// with that program waiting on it.
class TOtherProgram {
public:
    TOtherProgram(void (*apply)(const std::string&), const std::string& path, TFaultIo& io)
    {
        Thread = std::thread([=, this] {
            try {
                apply(path);
            } catch (const std::exception&) {
                Refused = true;
            }
            Done = true;
        });
#ifndef _WIN32
        // The lease the stamp holds reports the waiting open as a break.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Done && !TFileIo::System().LeaseBroken(io.LastHandle) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
#else
        (void)io;
        Thread.join();
#endif
    }
    ~TOtherProgram()
    {
        Finish();
    }
    // Waits for the save to end; true when it was refused.
    bool Finish()
    {
        if (Thread.joinable())
            Thread.join();
        return Refused;
    }

private:
    std::thread Thread;
    std::atomic<bool> Done{false};
    bool Refused = false;
};

void PrintTo(const TOtherSave& c, std::ostream* os)
{
    *os << c.Name;
}

class SavedWhileStamping : public ::testing::TestWithParam<TOtherSave> {};

// At the worst moment, after every check and right before the first write,
// another program saves the file. The stamp must not be reported where it
// does not stand at the path when the run ends, and the other program's
// bytes must all be there.
TEST_P(SavedWhileStamping, NeverReportedAsStamped)
{
    const TOtherSave& c = GetParam();
#ifndef _WIN32
    ::alarm(60);
#endif
    TTempDir dir;
    const std::string path = dir.File("b.wav");
    const TBytes before = c.Update ? WithAcid : Original;
    WriteBytes(path, before);
    TFaultIo io;
    std::unique_ptr<TOtherProgram> other;
    io.BeforeCall = [&](TIoCall call) {
        if (call == TIoCall::Pwrite && io.Count(TIoCall::Pwrite) == 1)
            other = std::make_unique<TOtherProgram>(c.Apply, path, io);
    };
    TAcidRiffChunk stamp(io);
    stamp.AcidData = StampBody();
    const TWriteOutcome out = stamp.WriteToFile(path);
    ASSERT_TRUE(other) << "the stamp never came to write: " << out.Text;
    const bool refused = other->Finish();
#ifndef _WIN32
    ::alarm(0);
#endif
    if (refused) {
        // Windows keeps others from writing, cutting or renaming over a
        // file open for the stamp.
        EXPECT_TRUE(out.Changed()) << out.Text;
        EXPECT_EQ(Hex(ReadBytes(path)), Hex(Stamped(before, c.Update)));
        return;
    }
#ifdef _WIN32
    ADD_FAILURE() << "another program could save the file while it was being stamped";
#endif
    EXPECT_EQ(out.Status, TWriteStatus::NotChanged) << out.Text;
    EXPECT_EQ(OutcomeMark(out), " (not changed: changed by another program while being stamped)");
    EXPECT_EQ(Hex(ReadBytes(path)), Hex(c.After()));
}

INSTANTIATE_TEST_SUITE_P(OtherSaves, SavedWhileStamping, ::testing::ValuesIn(OtherSaves),
                         [](const auto& info) { return std::string(info.param.Name); });

#ifndef _WIN32
// A program that already has the file open, even only to read it, may be in
// the middle of a save: the stamp leaves the file to it. (On Windows the
// share mode decides: test_win32_files.)
TEST(HeldOpen, InUseByAnotherProgram)
{
    TTempDir dir;
    const std::string path = dir.File("b.wav");
    WriteBytes(path, Original);
    for (const int mode : {O_RDONLY, O_RDWR}) {
        const int fd = ::open(path.c_str(), mode);
        ASSERT_GE(fd, 0);
        TAcidRiffChunk stamp;
        stamp.AcidData = StampBody();
        const TWriteOutcome out = stamp.WriteToFile(path);
        ::close(fd);
        EXPECT_EQ(OutcomeMark(out), " (not changed: in use by another program)") << mode;
        EXPECT_EQ(Hex(ReadBytes(path)), Hex(Original));
    }
}
#endif

// Two stamps of one file at once, as two Beatstamp processes: the second
// finds the file held and says it is in use, and the first, whose hold the
// second's attempt broke, takes its writes back. Neither may report a stamp the
// other could spoil.
TEST(TwoWriters, NeitherReportsAStampTheOtherCouldSpoil)
{
    for (const bool update : {false, true}) {
        TTempDir dir;
        const std::string path = dir.File("b.wav");
        WriteBytes(path, update ? WithAcid : Original);
        TWriteOutcome other;
        TFaultIo io;
        io.BeforeCall = [&](TIoCall call) {
            // The other stamp runs whole after ours has taken the length.
            if (call == TIoCall::Pread && io.Count(TIoCall::Pread) == 1) {
                TAcidRiffChunk second;
                second.AcidData = StampBody();
                second.AcidData.BeatsLow = 7;
                other = second.WriteToFile(path);
            }
        };
        TAcidRiffChunk first(io);
        first.AcidData = StampBody();
        const TWriteOutcome out = first.WriteToFile(path);
        // The second stamp cannot open the file the first holds for writing.
        EXPECT_EQ(OutcomeMark(other), " (not changed: in use by another program)");
#ifdef _WIN32
        EXPECT_EQ(out.Status, update ? TWriteStatus::Updated : TWriteStatus::Appended) << out.Text;
        EXPECT_EQ(Hex(ReadBytes(path)), Hex(Stamped(update ? WithAcid : Original, update)));
#else
        EXPECT_EQ(OutcomeMark(out), " (not changed: changed by another program while being stamped)");
        EXPECT_EQ(Hex(ReadBytes(path)), Hex(update ? WithAcid : Original));
#endif
    }
}

} // namespace
