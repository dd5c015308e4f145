// SPDX-License-Identifier: GPL-3.0-or-later
// The writer and the reader on Windows files: attribute bits, device names,
// long paths, sharing with other programs, and the file calls themselves.

#include "acid/AcidChunkApi.h"
#include "acid/AcidReader.h"
#include "platform/Win32Text.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include "Win32TestTree.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The 48-byte file: form type, a 16-byte "fmt " and a 4-byte "data" chunk.
TBytes SmallPcm()
{
    // The sizes add up as 12 for the RIFF header, 8 + 16 for "fmt " and 8 + 4 for "data", which
    // makes 48.
    return RiffWave({FmtChunk(), Chunk("data", {1, 2, 3, 4})});
}

// StampFile writes this body and SmallPcmStamped expects it, so a change here moves both sides of
// the comparisons together.
TAcidChunkData LoopBody()
{
    TAcidChunkData d{};
    d.FlagsLow = AcidFlagsLoop;
    d.RootNote = 69;
    d.BeatsLow = 8;
    return d;
}

// SmallPcm stamped: the chunk appended and the RIFF size raised by 32.
TBytes SmallPcmStamped()
{
    // The 48 bytes are followed by an 8-byte chunk header and a 24-byte body, which gives 80.
    TBytes b = Concat({SmallPcm(), Chunk("acid", BodyBytes(LoopBody()))});
    // The size field at offset 4 leaves out the first 8 bytes of the file, so 80 bytes are
    // recorded as 72.
    SetLe32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
    return b;
}

// A path that does not convert is reported as a non-fatal failure, and the caller goes on with
// whatever W holds.
std::wstring Wide(const std::string& Path)
{
    std::wstring W;
    EXPECT_TRUE(Win32LongPath(Path, W)) << Path;
    return W;
}

// When the call fails it returns INVALID_FILE_ATTRIBUTES, which has all bits set, so a mask on the
// result proves something only for a file known to exist.
DWORD AttributesOf(const std::string& Path)
{
    return ::GetFileAttributesW(Wide(Path).c_str());
}

// Io is the seam for tests that watch the writer: TProbingIo goes in there, while the other tests
// take the system's own calls.
TWriteOutcome StampFile(const std::string& Path, TFileIo& Io = TFileIo::System())
{
    TAcidRiffChunk Chunk(Io);
    Chunk.AcidData = LoopBody();
    return Chunk.WriteToFile(Path);
}

// An open handle of another program, closed at the end of the test.
class TOtherProgram {
public:
    // OPEN_EXISTING keeps a mistyped path from creating a file. A refused open does not throw; it
    // leaves INVALID_HANDLE_VALUE, which Holds reports. Windows applies share modes per handle and
    // not per process, so a handle of the test's own process stands in for another program's.
    TOtherProgram(const std::string& Path, DWORD Access, DWORD Share)
        : H(::CreateFileW(Wide(Path).c_str(), Access, Share, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~TOtherProgram()
    {
        if (H != INVALID_HANDLE_VALUE)
            ::CloseHandle(H);
    }
    bool Holds() const { return H != INVALID_HANDLE_VALUE; }

private:
    HANDLE H;
};

// The three cases are 2, 4 and 38 (2 + 4 + 32), and the number goes into the file name so that
// each round works on a file of its own.
TEST(Win32Files, HiddenSystemAndArchiveFilesAreStampedAndKeepTheirBits)
{
    TTempDir Dir;
    for (const DWORD Bits : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_SYSTEM),
                             DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE)}) {
        const std::string Path = Dir.File("bits" + std::to_string(Bits) + ".wav");
        WriteBytes(Path, SmallPcm());
        // The bits are set after the bytes are written, so the helper's own write meets a plain
        // file.
        SetAttributes(Path, Bits);
        SCOPED_TRACE(Bits);
        const TWriteOutcome Out = StampFile(Path);
        EXPECT_EQ(Out.Status, TWriteStatus::Appended) << Out.Text;
        EXPECT_EQ(ReadBytes(Path), SmallPcmStamped());
        // The archive bit is left out of the comparison because Windows sets it when a file is
        // written: a hidden file may come back as 0x22, and 0x22 & 6 is still 2.
        const DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        EXPECT_EQ(AttributesOf(Path) & Kept, Bits & Kept);
    }
}

TEST(Win32Files, ReadOnlyAttributeIsNeverWritten)
{
    // Windows refuses the open for writing even to an administrator; wine
    // running as root does not, and the writer's own look at the attribute
    // must then refuse.
    TTempDir Dir;
    const std::string Path = Dir.File("ro.wav");
    WriteBytes(Path, SmallPcm());
    SetAttributes(Path, FILE_ATTRIBUTE_READONLY);
    const TWriteOutcome Out = StampFile(Path);
    // The status alone would also fit a file skipped for another reason, so the reason is checked
    // too, and then that the bytes stayed as they were.
    EXPECT_EQ(Out.Status, TWriteStatus::NotChanged);
    EXPECT_EQ(Out.Reason, TSkipReason::ReadOnly) << Out.Text;
    EXPECT_EQ(ReadBytes(Path), SmallPcm());
    // The reader has to announce the refusal beforehand, with the same text the writer's reason
    // gives, so that a preview and a run agree.
    const TAcidReading R = ReadAcidProperties(Path);
    EXPECT_EQ(R.Plan.Action, TPlannedAction::Leave);
    EXPECT_EQ(R.Plan.Text, SkipReasonText(TSkipReason::ReadOnly));
}

TEST(Win32Files, DeviceNamesAreFilesOfThatName)
{
    // Reached without "\\?\", each of these would be the device: a write to
    // NUL vanishes, one to CON lands on the console.
    TTempDir Dir;
    for (const char* Name : {"NUL.wav", "com1.wav", "CON.wav", "aux.wav", "LPT1.wav", "prn.WAV"}) {
        SCOPED_TRACE(Name);
        const std::string Path = Dir.File(Name);
        WriteBytes(Path, SmallPcm());
        const TWriteOutcome Out = StampFile(Path);
        EXPECT_EQ(Out.Status, TWriteStatus::Appended) << Out.Text;
        // Reading the bytes back is what tells a file from a device: data written to NUL would not
        // be there to read.
        EXPECT_EQ(ReadBytes(Path), SmallPcmStamped());
        const TAcidReading R = ReadAcidProperties(Path);
        EXPECT_EQ(R.Status, TAcidReadStatus::Found);
    }
}

TEST(Win32Files, PathLongerThan260Characters)
{
    TTempDir Dir;
    // Each level adds a separator and 70 letters, so four levels make 284 characters before the
    // temporary folder's own path is counted. A single name stays well under the 255 characters
    // NTFS allows, so it is the whole path that is long.
    std::string Deep = Dir.Path();
    for (int I = 0; I < 4; ++I) {
        Deep += "\\" + std::string(70, static_cast<char>('a' + I));
        MakeDir(Deep);
    }
    const std::string Path = Deep + "\\\xf0\x9f\xa5\x81 Schlagzeug \xc3\xa4.wav";
    // Guards the fixture: with a shorter path the test would pass without touching the limit. The
    // size counts UTF-8 bytes, a few more than the UTF-16 units Windows counts, and the margin
    // above 260 covers the difference.
    ASSERT_GT(Path.size(), 300u);
    WriteBytes(Path, SmallPcm());
    const TWriteOutcome Out = StampFile(Path);
    EXPECT_EQ(Out.Status, TWriteStatus::Appended) << Out.Text;
    EXPECT_EQ(ReadBytes(Path), SmallPcmStamped());
    // A second stamp finds the chunk and overwrites it in place.
    EXPECT_EQ(StampFile(Path).Status, TWriteStatus::Updated);
    // The second body equals the first, so an update in place leaves the same 80 bytes; a second
    // chunk appended would show here.
    EXPECT_EQ(ReadBytes(Path), SmallPcmStamped());
}

// Sharing is checked in both directions: a new open must be allowed by the holder's share mode,
// and its own share mode must allow the access the holder already has. The first holder shares
// everything, so it tests the second direction; the other two refuse a writer by their own share
// modes.
TEST(Win32Files, FileAnotherProgramWritesIsInUse)
{
    TTempDir Dir;
    struct {
        const char* Label;
        DWORD Access;
        DWORD Share;
    } const Holders[] = {
        {"writer sharing everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {"writer sharing reads", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
        {"reader sharing nothing", GENERIC_READ, 0},
    };
    for (const auto& H : Holders) {
        SCOPED_TRACE(H.Label);
        const std::string Path = Dir.File(std::string(H.Label) + ".wav");
        WriteBytes(Path, SmallPcm());
        {
            // The holder lives in this inner block so that its handle is closed before ReadBytes
            // below; the reader that shares nothing would otherwise keep the test itself out.
            TOtherProgram Other(Path, H.Access, H.Share);
            ASSERT_TRUE(Other.Holds());
            const TWriteOutcome Out = StampFile(Path);
            EXPECT_EQ(Out.Status, TWriteStatus::NotChanged);
            EXPECT_EQ(Out.Reason, TSkipReason::InUse) << Out.Text;
            EXPECT_EQ(OutcomeMark(Out), " (not changed: in use by another program)");
        }
        EXPECT_EQ(ReadBytes(Path), SmallPcm());
    }
}

// Passes every call to the system, and before each write asks how the file
// can be opened meanwhile by another program.
class TProbingIo final : public TForwardingIo {
public:
    // The parameter hides the member of the same name, so the move takes from the parameter. The
    // path is kept because Write gets only a handle, and a probe has to open the file by name.
    explicit TProbingIo(std::string Path) : Path(std::move(Path)) {}
    TIoError Open(const char* P, TOpenMode M, TFileHandle& H) override { return Real.Open(P, M, H); }
    TIoError Fstat(TFileHandle H, TFileStat& St) override { return Real.Fstat(H, St); }
    TIoError Stat(const char* P, TFileStat& St) override { return Real.Stat(P, St); }
    TIoError CheckWritable(const char* P, TFileHandle H, const TFileStat& S) override
    {
        return Real.CheckWritable(P, H, S);
    }
    TIoError Read(TFileHandle H, void* B, std::size_t N, std::uint64_t O, std::size_t& D) override
    {
        return Real.Read(H, B, N, O, D);
    }
    TIoError Write(TFileHandle H, const void* B, std::size_t N, std::uint64_t O, std::size_t& D) override
    {
        ++Writes;
        // The flag starts true and one refusal clears it for good. The probe shares writing
        // because the stamping handle has write access; without FILE_SHARE_WRITE the probe would
        // be refused on its own account and say nothing about the writer.
        OthersMayRead = OthersMayRead && Try(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        // The reverse of the line above: it starts false, and a single successful open for writing
        // sets it for good.
        OthersMayWrite = OthersMayWrite || Try(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        // Both probe handles are closed by now, so the real write runs with the sharing it would
        // have without the probes.
        return Real.Write(H, B, N, O, D);
    }
    TIoError Truncate(TFileHandle H, std::uint64_t L) override { return Real.Truncate(H, L); }
    TIoError SyncData(TFileHandle H) override { return Real.SyncData(H); }
    TIoError Close(TFileHandle H) override { return Real.Close(H); }
    TIoError TakeLease(TFileHandle H) override { return Real.TakeLease(H); }
    bool LeaseBroken(TFileHandle H) override { return Real.LeaseBroken(H); }

    int Writes = 0;
    bool OthersMayRead = true;
    bool OthersMayWrite = false;

private:
    // The handle is closed on return, since one left open would change what the next probe finds.
    bool Try(DWORD Access, DWORD Share)
    {
        TOtherProgram Other(Path, Access, Share);
        return Other.Holds();
    }
    TFileIo& Real = TFileIo::System();
    std::string Path;
};

TEST(Win32Files, WhileStampingOthersMayReadButNotWrite)
{
    TTempDir Dir;
    const std::string Path = Dir.File("shared.wav");
    WriteBytes(Path, SmallPcm());
    TProbingIo Io(Path);
    EXPECT_EQ(StampFile(Path, Io).Status, TWriteStatus::Appended);
    // With no write there is no probe, and both flags would still hold their starting values,
    // which are the expected ones.
    ASSERT_GT(Io.Writes, 0);
    EXPECT_TRUE(Io.OthersMayRead);
    EXPECT_FALSE(Io.OthersMayWrite);
    EXPECT_EQ(ReadBytes(Path), SmallPcmStamped());
}

TEST(Win32FileIo, ErrorsSayWhatHappened)
{
    TTempDir Dir;
    MakeDir(Dir.File("folder.wav"));
    TFileIo& Io = TFileIo::System();
    // The handle is shared by all the cases and never reset, so the check in the loop also shows
    // that a failed open does not put anything into it.
    TFileHandle H = NoFileHandle;
    struct {
        std::string Path;
        TIoErrc Want;
    } const Cases[] = {
        {Dir.File("missing.wav"), TIoErrc::NotFound},
        {Dir.File("missing\\below.wav"), TIoErrc::NotFound},
        {Dir.File("folder.wav"), TIoErrc::IsFolder},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Path);
        const TIoError E = Io.Open(C.Path.c_str(), TOpenMode::ReadWrite, H);
        EXPECT_EQ(E.Code, C.Want) << IoErrorText(E);
        EXPECT_EQ(H, NoFileHandle);
        EXPECT_FALSE(IoErrorText(E).empty());
    }
}

TEST(Win32FileIo, DeviceIsOpenedButNoRegularFile)
{
    // Reached on purpose in the device namespace, NUL is the device.
    TFileIo& Io = TFileIo::System();
    TFileHandle H = NoFileHandle;
    // A TIoError tests true when there is an error, so ASSERT_FALSE here and below means that the
    // call succeeded.
    ASSERT_FALSE(Io.Open("\\\\.\\NUL", TOpenMode::Read, H));
    TFileStat St;
    // Set to the wrong answer first, so that Fstat has to clear it and a field left untouched
    // would fail the test.
    St.IsRegular = true;
    EXPECT_FALSE(Io.Fstat(H, St));
    EXPECT_FALSE(St.IsRegular);
    EXPECT_FALSE(Io.Close(H));
}

TEST(Win32FileIo, ReadsWritesAndCutsAtOffsets)
{
    TTempDir Dir;
    const std::string Path = Dir.File("io.bin");
    WriteBytes(Path, {1, 2, 3, 4, 5, 6, 7, 8});
    TFileIo& Io = TFileIo::System();
    TFileHandle H = NoFileHandle;
    ASSERT_FALSE(Io.Open(Path.c_str(), TOpenMode::ReadWrite, H));

    TFileStat St;
    ASSERT_FALSE(Io.Fstat(H, St));
    EXPECT_TRUE(St.IsRegular);
    EXPECT_FALSE(St.ReadOnly);
    EXPECT_EQ(St.Size, 8u);

    std::uint8_t Buf[8] = {};
    std::size_t Done = 0;
    // The arguments after the buffer are the count and the offset: 3 bytes from offset 5 are 6, 7
    // and 8, the last ones of the file.
    ASSERT_FALSE(Io.Read(H, Buf, 3, 5, Done));
    EXPECT_EQ(Done, 3u);
    EXPECT_EQ(TBytes(Buf, Buf + 3), (TBytes{6, 7, 8}));
    // At the end a read moves nothing and is no error.
    ASSERT_FALSE(Io.Read(H, Buf, 4, 8, Done));
    EXPECT_EQ(Done, 0u);

    const std::uint8_t More[] = {9, 10};
    // The write starts two bytes past the end of 8, so the file grows to 12 with zeros at offsets
    // 8 and 9. The cut to 11 then drops the 10 and keeps the 9.
    ASSERT_FALSE(Io.Write(H, More, 2, 10, Done));
    EXPECT_EQ(Done, 2u);
    ASSERT_FALSE(Io.Truncate(H, 11));
    ASSERT_FALSE(Io.SyncData(H));
    ASSERT_FALSE(Io.Fstat(H, St));
    EXPECT_EQ(St.Size, 11u);
    ASSERT_FALSE(Io.Close(H));
    EXPECT_EQ(ReadBytes(Path), (TBytes{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 9}));
}

TEST(Win32FileIo, StatKnowsFilesFoldersAndIdentity)
{
    TTempDir Dir;
    const std::string A = Dir.File("a.wav"), B = Dir.File("b.wav");
    WriteBytes(A, {1, 2, 3});
    WriteBytes(B, {1});
    SetAttributes(B, FILE_ATTRIBUTE_READONLY);
    TFileIo& Io = TFileIo::System();

    TFileStat SA, SB, SDir, SAgain;
    ASSERT_FALSE(Io.Stat(A.c_str(), SA));
    ASSERT_FALSE(Io.Stat(B.c_str(), SB));
    ASSERT_FALSE(Io.Stat(Dir.Path().c_str(), SDir));
    // Another spelling of the same file.
    ASSERT_FALSE(Io.Stat((Dir.Path() + "/./A.WAV").c_str(), SAgain));
    EXPECT_TRUE(SA.IsRegular);
    EXPECT_FALSE(SA.ReadOnly);
    EXPECT_EQ(SA.Size, 3u);
    EXPECT_TRUE(SB.ReadOnly);
    EXPECT_FALSE(SDir.IsRegular);
    // Device and file number together make the identity, as a file number is unique only within
    // its volume. A and B lie in the same folder, so there the file numbers alone must differ.
    EXPECT_EQ(SAgain.Device, SA.Device);
    EXPECT_EQ(SAgain.FileId, SA.FileId);
    EXPECT_NE(SB.FileId, SA.FileId);

    // A file another program holds with no sharing still tells its size.
    TOtherProgram Other(A, GENERIC_READ, 0);
    ASSERT_TRUE(Other.Holds());
    TFileStat Held;
    // Windows does not hold an open that asks only for attributes to the share mode, so a size can
    // be had even where reading the data would be refused.
    ASSERT_FALSE(Io.Stat(A.c_str(), Held));
    EXPECT_TRUE(Held.IsRegular);
    EXPECT_EQ(Held.Size, 3u);
}

} // namespace
