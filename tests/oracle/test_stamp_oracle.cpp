// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzzers' oracle: its results for layouts worked out by hand, its
// acceptance of the real writer on every seed layout, clean and under faults,
// and its rejection of two writers broken on purpose.

#include "acid/AcidChunkApi.h"
#include "fuzz/SeedLayouts.h"
#include "fuzz/StampOracle.h"
#include "support/FaultIo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace {

const TAcidBodyBytes Body = EncodeAcidChunkData(FuzzBody());

const TBytes& Layout(const std::string& name)
{
    static const std::map<std::string, TBytes> all = [] {
        std::map<std::string, TBytes> m;
        for (const auto& [n, bytes] : SeedLayouts())
            m[n] = bytes;
        return m;
    }();
    return all.at(name);
}

// --- What the oracle expects, against sums done by hand ----------------------

struct THandWorked {
    const char* Layout;
    TExpectedKind Kind;
    std::size_t Length;     // of the file afterwards
    std::uint32_t RiffSize; // bytes 4 to 7 afterwards
    std::size_t BodyAt;     // where our 24 bytes start; 0 when unchanged
    const char* Reason;     // one true reason when unchanged
};

void PrintTo(const THandWorked& c, std::ostream* os)
{
    *os << c.Layout;
}

class OracleExpects : public testing::TestWithParam<THandWorked> {};

TEST_P(OracleExpects, TheResultWorkedOutByHand)
{
    const THandWorked& c = GetParam();
    const TBytes& before = Layout(c.Layout);
    const TExpectedStamp e = ExpectStamp(before, Body);
    ASSERT_EQ(e.Kind, c.Kind);
    ASSERT_EQ(e.Bytes.size(), c.Length);
    EXPECT_EQ(Le32At(e.Bytes, 4), c.RiffSize);
    if (c.Kind == TExpectedKind::Unchanged) {
        EXPECT_EQ(e.Bytes, before);
        EXPECT_NE(std::find(e.Reasons.begin(), e.Reasons.end(), c.Reason), e.Reasons.end())
            << "reasons given: " << testing::PrintToString(e.Reasons);
        return;
    }
    EXPECT_TRUE(std::equal(Body.begin(), Body.end(), e.Bytes.begin() + static_cast<std::ptrdiff_t>(c.BodyAt)));
    // Nothing else moved: the bytes before the body are the old ones, size aside.
    const std::size_t kept = std::min(before.size(), c.BodyAt);
    for (std::size_t i = 0; i < kept; ++i) {
        if (i < 4 || i >= 8) {
            ASSERT_EQ(e.Bytes[i], before[i]) << "byte " << i;
        }
    }
    if (c.Kind == TExpectedKind::Appended) {
        EXPECT_EQ(std::memcmp(e.Bytes.data() + c.BodyAt - 8, "acid\x18\0\0\0", 8), 0);
    }
}

// The plain layout: form header 12, "fmt " 8 + 16, "data" 8 + 10: 54 bytes,
// RIFF size 46. Its odd twin has 9 bytes of audio and no pad byte: 53 bytes.
INSTANTIATE_TEST_SUITE_P(
    Layouts, OracleExpects,
    testing::Values(THandWorked{"plain", TExpectedKind::Appended, 86, 78, 62, ""},
                    THandWorked{"pad-missing", TExpectedKind::Appended, 86, 78, 62, ""},
                    THandWorked{"pad-uncounted", TExpectedKind::Appended, 86, 78, 62, ""},
                    THandWorked{"list-after", TExpectedKind::Appended, 108, 100, 84, ""},
                    THandWorked{"acid-before", TExpectedKind::Appended, 118, 110, 94, ""},
                    THandWorked{"acid-after", TExpectedKind::Updated, 86, 78, 62, ""},
                    THandWorked{"acid-larger", TExpectedKind::Updated, 92, 84, 62, ""},
                    THandWorked{"two-acids", TExpectedKind::Updated, 118, 110, 94, ""},
                    THandWorked{"stranded", TExpectedKind::Appended, 86, 78, 62, ""},
                    THandWorked{"stranded-after-pad", TExpectedKind::Appended, 86, 78, 62, ""},
                    THandWorked{"size-without-chunk", TExpectedKind::Appended, 86, 78, 62, ""},
                    THandWorked{"size-without-chunk-after-list", TExpectedKind::Appended, 108, 100, 84, ""},
                    THandWorked{"size-without-chunk-pad-owed", TExpectedKind::Appended, 86, 78, 62, ""},
                    THandWorked{"size-without-chunk-pad-there", TExpectedKind::Appended, 86, 78, 62, ""},
                    THandWorked{"size-31-past-the-end", TExpectedKind::Unchanged, 54, 77, 0, "truncated"},
                    THandWorked{"size-without-chunk-acid-there", TExpectedKind::Unchanged, 86, 110, 0, "truncated"},
                    THandWorked{"fmt-14", TExpectedKind::Unchanged, 52, 44, 0, "damaged fmt chunk"},
                    THandWorked{"fmt-rate-0", TExpectedKind::Unchanged, 54, 46, 0, "damaged fmt chunk"},
                    THandWorked{"fmt-align-0", TExpectedKind::Unchanged, 54, 46, 0, "damaged fmt chunk"},
                    THandWorked{"acid-small", TExpectedKind::Unchanged, 82, 74, 0, "acid chunk too small"},
                    THandWorked{"stray-byte", TExpectedKind::Unchanged, 55, 46, 0, "stray bytes at the end"},
                    THandWorked{"extra-data", TExpectedKind::Unchanged, 61, 46, 0, "extra data after the form"},
                    THandWorked{"damaged-chunk", TExpectedKind::Unchanged, 54, 46, 0, "damaged chunk"},
                    THandWorked{"truncated", TExpectedKind::Unchanged, 51, 46, 0, "truncated"},
                    THandWorked{"no-data", TExpectedKind::Unchanged, 36, 28, 0, "no data chunk"},
                    THandWorked{"data-before-fmt", TExpectedKind::Unchanged, 54, 46, 0, "no data chunk"}));

// --- The oracle and the real writer agree --------------------------------------

// One stamp through io, judged by the oracle; an empty result is agreement.
std::string Judge(const std::string& path, TFileIo& io, const std::vector<TFault>& faults, bool sync = false)
{
    const TBytes before = ReadBytes(path);
    TAcidRiffChunk chunk(io);
    chunk.AcidData = FuzzBody();
    chunk.SyncBeforeSize = sync;
    const TWriteOutcome out = chunk.WriteToFile(path);
    const TBytes after = ReadBytes(path);
    return faults.empty() ? CheckStamp(before, after, out, Body) : CheckFaultedStamp(before, after, out, Body, faults);
}

std::string JudgeFaulted(const std::string& path, const std::vector<TFault>& faults)
{
    TFaultIo io;
    for (const TFault& f : faults)
        io.Inject(f);
    // A flush between the chunk and the size only when that is what fails.
    return Judge(path, io, faults, !faults.empty() && faults.front().Call == TIoCall::SyncData);
}

TEST(OracleAndWriter, AgreeOnEverySeedLayoutStampedTwice)
{
    TTempDir dir;
    const std::string path = dir.File("f.wav");
    for (const auto& [name, bytes] : SeedLayouts()) {
        WriteBytes(path, bytes);
        EXPECT_EQ(Judge(path, TFileIo::System(), {}), "") << name << ", first stamp";
        EXPECT_EQ(Judge(path, TFileIo::System(), {}), "") << name << ", second stamp";
    }
}

TEST(OracleAndWriter, AgreeOnEverySeedLayoutUnderEachFault)
{
    TTempDir dir;
    const std::string path = dir.File("f.wav");
    const TIoCall calls[] = {TIoCall::OpenReadWrite, TIoCall::Fstat,    TIoCall::Pread, TIoCall::Pwrite,
                             TIoCall::Ftruncate,     TIoCall::SyncData, TIoCall::Close};
    for (const auto& [name, bytes] : SeedLayouts())
        for (const TIoCall call : calls)
            for (int nth = 1; nth <= 4; ++nth) {
                const std::vector<std::vector<TFault>> kinds = {
                    {{call, nth, EIO}},
                    {{call, nth, EINTR}},
                    {{call, nth, 0}},
                    {{call, nth, 0}, {call, nth + 1, ENOSPC}},
                    {{call, nth, ENOSPC, false, true}},
                };
                for (const std::vector<TFault>& faults : kinds) {
                    WriteBytes(path, bytes);
                    const std::string problem = JudgeFaulted(path, faults);
                    EXPECT_EQ(problem, "") << name << ": " << IoCallName(call) << " #" << nth << " fails with "
                                           << faults.back().Errno << (faults.size() > 1 ? " after a short one" : "");
                    // Whatever the fault left, a clean stamp afterwards meets the rules too.
                    EXPECT_EQ(Judge(path, TFileIo::System(), {}), "") << name << ", the stamp after the fault";
                }
            }
}

// --- Writers broken on purpose -------------------------------------------------

// The real writer over a file I/O that breaks its undo of a failed append.
class TBrokenUndo final : public TForwardingIo {
public:
    enum TBreak {
        EmptiesAudio,        // cuts the file back to where the audio starts, then to the old length
        CutsAtTheAudio,      // cuts the file back to where the audio starts
        KeepsWhatWasWritten, // reports the cut done without making it
    };
    TBrokenUndo(TFileIo& real, TBreak how, std::uint64_t audioStart)
        : TForwardingIo(real), How(how), AudioStart(audioStart)
    {
    }

    TIoError Truncate(TFileHandle handle, std::uint64_t length) override
    {
        switch (How) {
        case EmptiesAudio:
            if (const TIoError error = Inner.Truncate(handle, AudioStart))
                return error;
            return Inner.Truncate(handle, length);
        case CutsAtTheAudio: return Inner.Truncate(handle, AudioStart);
        case KeepsWhatWasWritten: return {};
        }
        return {TIoErrc::Other, 0};
    }

private:
    TBreak How;
    std::uint64_t AudioStart;
};

struct TMutant {
    const char* Name;
    TBrokenUndo::TBreak How;
    std::vector<TFault> Faults;
};

void PrintTo(const TMutant& m, std::ostream* os)
{
    *os << m.Name;
}

class OracleCatches : public testing::TestWithParam<TMutant> {};

TEST_P(OracleCatches, TheBrokenWriter)
{
    const TMutant& m = GetParam();
    TTempDir dir;
    const std::string path = dir.File("f.wav");
    // The plain layout's audio starts after 12 + 24 + 8 bytes of headers.
    const std::uint64_t audioStart = 44;

    // The real writer meets the same fault and passes.
    WriteBytes(path, Layout("plain"));
    ASSERT_EQ(JudgeFaulted(path, m.Faults), "");

    WriteBytes(path, Layout("plain"));
    TFaultIo faulty;
    for (const TFault& f : m.Faults)
        faulty.Inject(f);
    TBrokenUndo broken(faulty, m.How, audioStart);
    const TBytes before = ReadBytes(path);
    TAcidRiffChunk chunk(broken);
    chunk.AcidData = FuzzBody();
    const TWriteOutcome out = chunk.WriteToFile(path);
    const TBytes after = ReadBytes(path);
    ASSERT_NE(after, before) << "the broken writer did no harm here, so this case proves nothing";
    const std::string verdict = CheckFaultedStamp(before, after, out, Body, m.Faults);
    EXPECT_NE(verdict, "") << "the oracle let the broken writer pass: " << out.Text;
    std::printf("%s, reported \"%s\": %s\n", m.Name, out.Text.c_str(), verdict.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Mutants, OracleCatches,
    testing::Values(
        // The chunk write fails at once; the undo wipes the audio instead.
        TMutant{"empties the audio", TBrokenUndo::EmptiesAudio, {{TIoCall::Pwrite, 1, ENOSPC}}},
        TMutant{"cuts the file at the audio", TBrokenUndo::CutsAtTheAudio, {{TIoCall::Pwrite, 1, EIO}}},
        // The disk fills up halfway through the chunk; the undo leaves the half.
        TMutant{"leaves half a chunk", TBrokenUndo::KeepsWhatWasWritten, {{TIoCall::Pwrite, 1, ENOSPC, false, true}}},
        // The size write fails after the chunk went out; the chunk stays.
        TMutant{"leaves the chunk without its size", TBrokenUndo::KeepsWhatWasWritten, {{TIoCall::Pwrite, 2, EIO}}}));

} // namespace
