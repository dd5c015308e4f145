// SPDX-License-Identifier: GPL-3.0-or-later
// Failing system calls: whatever fails, the file is what it was, or fully
// stamped when an interrupted call was retried, and the outcome says which.

#include "acid/AcidChunkApi.h"
#include "support/FaultIo.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct TFaultCase {
    const char* Name;
    bool Update; // the file already carries an "acid" chunk after the data
    std::vector<TFault> Faults;
    TWriteStatus Status;
    TSkipReason Reason;
    // Audio past the first block read, so that the chunks after it, or the
    // file's end, take a read of their own.
    bool LongAudio = false;
};

TBytes Original(bool update, bool longAudio)
{
    std::vector<TBytes> chunks = {FmtChunk(), Chunk("data", Bytes(longAudio ? 9001 : 11, 0x55))};
    if (update)
        chunks.push_back(Chunk("acid", Bytes(24, 0x33)));
    return RiffWave(chunks);
}

TBytes Expected(bool update, bool longAudio, const TAcidBodyBytes& body)
{
    TBytes out = Original(update, longAudio);
    if (update) {
        std::copy(body.begin(), body.end(), out.end() - 24);
        return out;
    }
    out = Concat({out, Chunk("acid", TBytes(body.begin(), body.end()))});
    SetLe32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

constexpr TIoCall W = TIoCall::Pwrite;
constexpr TIoCall R = TIoCall::Pread;

const TFaultCase FaultCases[] = {
    // Appending: the first write is the chunk, the second the size.
    {"ChunkWriteDiskFull", false, {{W, 1, ENOSPC}}, TWriteStatus::NotChanged, TSkipReason::WriteFailed},
    {"ChunkWriteIoError", false, {{W, 1, EIO}}, TWriteStatus::NotChanged, TSkipReason::WriteFailed},
    {"ChunkWriteShortThenFull",
     false,
     {{W, 1, ENOSPC, false, true}},
     TWriteStatus::NotChanged,
     TSkipReason::WriteFailed},
    {"ChunkWriteShortThenNothing",
     false,
     {{W, 1, 0, true}, {W, 2, ENOSPC}},
     TWriteStatus::NotChanged,
     TSkipReason::WriteFailed},
    {"ChunkWriteInterrupted", false, {{W, 1, EINTR}}, TWriteStatus::Appended, TSkipReason::None},
    {"ChunkWriteShortOnce", false, {{W, 1, 0}}, TWriteStatus::Appended, TSkipReason::None},
    {"SizeWriteDiskFull", false, {{W, 2, ENOSPC}}, TWriteStatus::NotChanged, TSkipReason::WriteFailed},
    {"SizeWriteIoError", false, {{W, 2, EIO}}, TWriteStatus::NotChanged, TSkipReason::WriteFailed},
    {"SizeWriteShortThenError",
     false,
     {{W, 2, 0, true}, {W, 3, EIO}},
     TWriteStatus::NotChanged,
     TSkipReason::WriteFailed},
    {"SizeWriteInterrupted", false, {{W, 2, EINTR}}, TWriteStatus::Appended, TSkipReason::None},
    // Reading the headers: the form header comes with every chunk header
    // in one read of a block.
    {"BlockReadError", false, {{R, 1, EIO}}, TWriteStatus::NotChanged, TSkipReason::ReadFailed},
    {"BlockReadInterrupted", false, {{R, 1, EINTR}}, TWriteStatus::Appended, TSkipReason::None},
    {"BlockReadShort", false, {{R, 1, 0}}, TWriteStatus::Appended, TSkipReason::None},
    {"BlockReadShortThenError", false, {{R, 1, 0}, {R, 2, EIO}}, TWriteStatus::NotChanged, TSkipReason::ReadFailed},
    // Past the block: the look across the file's last byte, made where no
    // lease holds the file, and the block with the headers after the audio.
    {"EndReadError",
     false,
     {{R, 2, EIO}, {TIoCall::TakeLease, 1, EINVAL}},
     TWriteStatus::NotChanged,
     TSkipReason::ReadFailed,
     true},
    {"EndReadInterrupted",
     false,
     {{R, 2, EINTR}, {TIoCall::TakeLease, 1, EINVAL}},
     TWriteStatus::Appended,
     TSkipReason::None,
     true},
    {"AcidHeaderReadError", true, {{R, 2, EIO}}, TWriteStatus::NotChanged, TSkipReason::ReadFailed, true},
    {"AcidHeaderReadShort", true, {{R, 2, 0}}, TWriteStatus::Updated, TSkipReason::None, true},
    {"FstatFails", false, {{TIoCall::Fstat, 1, EIO}}, TWriteStatus::NotChanged, TSkipReason::OpenFailed},
    {"OpenNoAccess", false, {{TIoCall::OpenReadWrite, 1, EACCES}}, TWriteStatus::NotChanged, TSkipReason::NoAccess},
    {"OpenTooManyFiles",
     false,
     {{TIoCall::OpenReadWrite, 1, EMFILE}},
     TWriteStatus::NotChanged,
     TSkipReason::OpenFailed},
    // Updating in place: one write, and the old body comes back if it fails.
    {"BodyWriteIoError", true, {{W, 1, EIO}}, TWriteStatus::NotChanged, TSkipReason::WriteFailed},
    {"BodyWriteShortThenError",
     true,
     {{W, 1, 0, true}, {W, 2, EIO}},
     TWriteStatus::NotChanged,
     TSkipReason::WriteFailed},
    {"BodyWriteInterrupted", true, {{W, 1, EINTR}}, TWriteStatus::Updated, TSkipReason::None},
    // The undo fails too: the outcome must not claim the file is unchanged.
    {"ChunkWriteFullAndTruncateFails",
     false,
     {{W, 1, ENOSPC, false, true}, {TIoCall::Ftruncate, 1, EIO}},
     TWriteStatus::Failed,
     TSkipReason::WriteFailed},
    {"BodyWriteHalfThenLastingError", true, {{W, 1, EIO, false, true}}, TWriteStatus::Failed, TSkipReason::WriteFailed},
};

class WriterFaults : public ::testing::TestWithParam<TFaultCase> {};

TEST_P(WriterFaults, FileIsIntactOrFullyStamped)
{
    const TFaultCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir.File("f.wav");
    const TBytes before = Original(c.Update, c.LongAudio);
    WriteBytes(path, before);

    TFaultIo io;
    for (const TFault& f : c.Faults)
        io.Inject(f);
    TAcidRiffChunk chunk(io);
    chunk.AcidData.FlagsLow = AcidFlagsDiskBasedTempo;
    chunk.AcidData.Tempo = 128.0f;
    const TWriteOutcome out = chunk.WriteToFile(path);

    EXPECT_EQ(out.Status, c.Status) << out.Text;
    EXPECT_EQ(out.Reason, c.Reason) << out.Text;
    const TBytes after = ReadBytes(path);
    if (out.Status == TWriteStatus::Failed) {
        EXPECT_NE(out.Text.find("could not be undone"), std::string::npos) << out.Text;
    } else if (out.Changed()) {
        EXPECT_EQ(Hex(after), Hex(Expected(c.Update, c.LongAudio, EncodeAcidChunkData(chunk.AcidData))));
    } else {
        EXPECT_EQ(Hex(after), Hex(before));
        if (c.Reason == TSkipReason::WriteFailed) {
            EXPECT_NE(out.Text.find("undone"), std::string::npos) << out.Text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, WriterFaults, ::testing::ValuesIn(FaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
