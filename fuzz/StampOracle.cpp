// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/StampOracle.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

TAcidChunkData FuzzBody()
{
    TAcidChunkData d{};
    d.FlagsLow = 0x0016;
    d.FlagsHigh = 0x0302;
    d.RootNote = 0x0504;
    d.Reserved6 = 0x0706;
    d.Reserved8 = 0x0908;
    d.Reserved10 = 0x0B0A;
    d.BeatsLow = 0x0D0C;
    d.BeatsHigh = 0x0F0E;
    d.MeterDenominator = 0x1110;
    d.MeterNumerator = 0x1312;
    d.Tempo = 123.25f;
    return d;
}

namespace {

// A chunk header: 4-byte id, 32-bit size of the data that follows.
constexpr std::uint64_t HeaderBytes = 8;
// Form header: "RIFF", size, "WAVE"; the first chunk starts after it.
constexpr std::uint64_t FirstChunk = 12;
// The chunk an append adds: "acid", 24, then the body.
constexpr std::uint64_t NewChunkBytes = HeaderBytes + 24;
// The size field at offset 4 counts everything after itself.
constexpr std::uint64_t LargestRiffSize = 0xFFFFFFFFull;

const char* const NotRiffWave = "not a RIFF WAVE file";
const char* const Truncated = "truncated";
const char* const ExtraData = "extra data after the form";
const char* const DamagedChunk = "damaged chunk";
const char* const NoFmt = "no fmt chunk";
const char* const DamagedFmt = "damaged fmt chunk";
const char* const NoData = "no data chunk";
const char* const AcidTooSmall = "acid chunk too small";
const char* const StrayBytes = "stray bytes at the end";
const char* const TooLarge = "too large";

std::uint32_t Le32(const TFuzzBytes& b, std::uint64_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t Le16(const TFuzzBytes& b, std::uint64_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void PutLe32(TFuzzBytes& b, std::uint64_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool IdAt(const TFuzzBytes& b, std::uint64_t at, const char* id)
{
    return at + 4 <= b.size() && std::memcmp(b.data() + at, id, 4) == 0;
}

struct TChunk {
    std::uint64_t Offset;
    std::uint32_t Size;
};

// The chunks from the first one up to Limit, which never lies past the end of
// the bytes: the first "fmt ", the first "data" after it, and the last "acid"
// after that, which is the one loop software reads.
struct TWalk {
    std::optional<TChunk> Fmt, Data, Acid;
    // Where a chunk after the last one would start: past its pad byte, so
    // one past Limit when an odd last chunk's pad byte lies beyond it.
    std::uint64_t End = FirstChunk;
    // A header or a chunk's data crosses Limit.
    bool Broken = false;
};

TWalk WalkUpTo(const TFuzzBytes& b, std::uint64_t limit)
{
    TWalk walk;
    std::uint64_t at = FirstChunk;
    while (at < limit) {
        if (at + HeaderBytes > limit) {
            walk.Broken = true;
            break;
        }
        const std::uint32_t size = Le32(b, at + 4);
        if (at + HeaderBytes + size > limit) {
            walk.Broken = true;
            break;
        }
        const TChunk chunk{at, size};
        if (IdAt(b, at, "fmt ")) {
            if (!walk.Fmt)
                walk.Fmt = chunk;
        } else if (IdAt(b, at, "data")) {
            if (walk.Fmt && !walk.Data)
                walk.Data = chunk;
        } else if (IdAt(b, at, "acid")) {
            if (walk.Data)
                walk.Acid = chunk;
        }
        at += HeaderBytes + size + (size & 1u);
    }
    walk.End = at;
    return walk;
}

// No player can use a format without a sample rate or a block size; the
// fields sit at 4 and 12 of the chunk's data.
bool FmtDamaged(const TFuzzBytes& b, const TChunk& fmt)
{
    if (fmt.Size < 16)
        return true;
    const std::uint64_t data = fmt.Offset + HeaderBytes;
    return Le32(b, data + 4) == 0 || Le16(b, data + 12) == 0;
}

// A walk a chunk can be appended to: a sound format, the audio, and no acid
// chunk after it that would be updated instead.
bool Appendable(const TFuzzBytes& b, const TWalk& walk)
{
    return walk.Fmt && !FmtDamaged(b, *walk.Fmt) && walk.Data && !walk.Acid;
}

TExpectedStamp Unchanged(const TFuzzBytes& before, std::vector<std::string> reasons)
{
    return {TExpectedKind::Unchanged, before, std::move(reasons)};
}

TFuzzBytes WithBody(TFuzzBytes bytes, std::uint64_t at, const TAcidBodyBytes& body)
{
    std::copy(body.begin(), body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// The new chunk goes where the walk ended: the end of the file, or one byte
// past it when the last chunk's pad byte is owed, which then comes first.
TExpectedStamp AppendAt(const TFuzzBytes& before, std::uint64_t walkEnd, const TAcidBodyBytes& body)
{
    const std::uint64_t newLength = walkEnd + NewChunkBytes;
    if (newLength - HeaderBytes > LargestRiffSize)
        return Unchanged(before, {TooLarge});
    TFuzzBytes after = before;
    if (walkEnd == before.size() + 1)
        after.push_back(0);
    const std::uint8_t header[HeaderBytes] = {'a', 'c', 'i', 'd', 24, 0, 0, 0};
    after.insert(after.end(), header, header + HeaderBytes);
    after.insert(after.end(), body.begin(), body.end());
    PutLe32(after, 4, static_cast<std::uint32_t>(after.size() - HeaderBytes));
    return {TExpectedKind::Appended, std::move(after), {}};
}

std::string Describe(const TFuzzBytes& after, const TFuzzBytes& expected)
{
    if (after.size() != expected.size())
        return "the file is " + std::to_string(after.size()) + " bytes long, it should be " +
               std::to_string(expected.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != expected[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "byte %zu is 0x%02X, it should be 0x%02X", i, after[i], expected[i]);
            return text;
        }
    return "the bytes are right";
}

const char* KindName(TExpectedKind kind)
{
    switch (kind) {
    case TExpectedKind::Unchanged: return "unchanged";
    case TExpectedKind::Updated: return "updated";
    case TExpectedKind::Appended: return "appended";
    }
    return "?";
}

std::string StatusName(TWriteStatus status)
{
    switch (status) {
    case TWriteStatus::Appended: return "appended";
    case TWriteStatus::Updated: return "updated";
    case TWriteStatus::NotChanged: return "not changed";
    case TWriteStatus::Failed: return "failed";
    }
    return "?";
}

bool Matches(TWriteStatus status, TExpectedKind kind)
{
    switch (kind) {
    case TExpectedKind::Unchanged: return status == TWriteStatus::NotChanged;
    case TExpectedKind::Updated: return status == TWriteStatus::Updated;
    case TExpectedKind::Appended: return status == TWriteStatus::Appended;
    }
    return false;
}

// The writer's text is the reason, possibly followed by ": " and a detail.
bool ReasonIsTrue(const std::string& text, const std::vector<std::string>& reasons)
{
    for (const std::string& r : reasons)
        if (text == r || text.rfind(r + ":", 0) == 0)
            return true;
    return false;
}

std::string Joined(const std::vector<std::string>& reasons)
{
    std::string out;
    for (const std::string& r : reasons)
        out += (out.empty() ? "\"" : ", \"") + r + "\"";
    return out;
}

// Each byte as before or as the stamp leaves it, at one of the two lengths.
bool MixOfBoth(const TFuzzBytes& before, const TFuzzBytes& stamped, const TFuzzBytes& after)
{
    if (after.size() != before.size() && after.size() != stamped.size())
        return false;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const bool asBefore = i < before.size() && after[i] == before[i];
        const bool asStamped = i < stamped.size() && after[i] == stamped[i];
        if (!asBefore && !asStamped)
            return false;
    }
    return true;
}

// A fault the writer rides out: a short transfer, which it continues, or a
// call interrupted by a signal before it did anything, which it repeats. An
// interrupted close is no such case: the handle is gone either way.
bool RiddenOut(const TFault& f)
{
    if (f.Errno == 0)
        return true;
    if (f.Errno != EINTR || !f.Once)
        return false;
    switch (f.Call) {
    case TIoCall::OpenReadWrite:
    case TIoCall::OpenReadOnly:
    case TIoCall::Fstat:
    case TIoCall::Pread:
    case TIoCall::Pwrite:
    case TIoCall::Ftruncate:
    case TIoCall::SyncData: return true;
    default: return false;
    }
}

} // namespace

TExpectedStamp ExpectStamp(const TFuzzBytes& before, const TAcidBodyBytes& body)
{
    const std::uint64_t length = before.size();
    // The size is written back at offset 4, so only a form at offset 0 counts.
    if (length < FirstChunk || !IdAt(before, 0, "RIFF") || !IdAt(before, 8, "WAVE"))
        return Unchanged(before, {NotRiffWave});
    const std::uint64_t formEnd = HeaderBytes + Le32(before, 4);

    if (formEnd > length) {
        // Our own append cut off after its size write reached the disk and
        // before its chunk did: the size already counts the chunk (and the
        // owed pad byte), and the rest is a whole walk a chunk was being
        // appended to. Nothing wider.
        const TWalk walk = WalkUpTo(before, length);
        if (!walk.Broken && formEnd == walk.End + NewChunkBytes && Appendable(before, walk))
            return AppendAt(before, walk.End, body);
        return Unchanged(before, {Truncated});
    }

    // One byte past the form is the pad byte of an odd last chunk that the
    // form's size left out; more than that is extra data.
    const bool extra = formEnd + 1 < length;
    const TWalk walk = WalkUpTo(before, formEnd);
    if (walk.Broken) {
        std::vector<std::string> reasons{DamagedChunk};
        if (extra)
            reasons.push_back(ExtraData);
        return Unchanged(before, reasons);
    }

    // Our own append cut off after its chunk and before its size write: one
    // whole 24-byte acid chunk right after the walk, and nothing after it.
    const bool stranded = extra && walk.Data && !walk.Acid && length == walk.End + NewChunkBytes &&
                          IdAt(before, walk.End, "acid") && Le32(before, walk.End + 4) == 24;

    std::vector<std::string> reasons;
    if (extra && !stranded)
        reasons.push_back(ExtraData);
    if (!walk.Fmt)
        reasons.push_back(NoFmt);
    else if (FmtDamaged(before, *walk.Fmt))
        reasons.push_back(DamagedFmt);
    if (!walk.Data)
        reasons.push_back(NoData);
    if (walk.Acid && walk.Acid->Size < 24)
        reasons.push_back(AcidTooSmall);
    if (!extra && !walk.Acid && walk.End < length)
        reasons.push_back(StrayBytes);
    if (!reasons.empty())
        return Unchanged(before, reasons);

    if (stranded) {
        if (length - HeaderBytes > LargestRiffSize)
            return Unchanged(before, {TooLarge});
        TFuzzBytes after = WithBody(before, walk.End + HeaderBytes, body);
        PutLe32(after, 4, static_cast<std::uint32_t>(length - HeaderBytes));
        return {TExpectedKind::Appended, std::move(after), {}};
    }
    if (walk.Acid)
        return {TExpectedKind::Updated, WithBody(before, walk.Acid->Offset + HeaderBytes, body), {}};
    return AppendAt(before, walk.End, body);
}

std::string CheckStamp(const TFuzzBytes& before, const TFuzzBytes& after, const TWriteOutcome& outcome,
                       const TAcidBodyBytes& body)
{
    const TExpectedStamp expected = ExpectStamp(before, body);
    if (!Matches(outcome.Status, expected.Kind)) {
        std::string why = expected.Kind == TExpectedKind::Unchanged ? " (" + Joined(expected.Reasons) + ")" : "";
        return "the writer says " + StatusName(outcome.Status) + " (\"" + outcome.Text + "\"), the file should be " +
               KindName(expected.Kind) + why;
    }
    if (after != expected.Bytes)
        return std::string("reported ") + StatusName(outcome.Status) + ", but " + Describe(after, expected.Bytes);
    // Another program may hold the file at any moment, which no reading of
    // its bytes can tell; that the bytes are unchanged is checked above.
    const bool heldElsewhere = outcome.Reason == TSkipReason::InUse;
    if (expected.Kind == TExpectedKind::Unchanged && !heldElsewhere && !ReasonIsTrue(outcome.Text, expected.Reasons))
        return "left unchanged for \"" + outcome.Text + "\", but what is true of the file is " +
               Joined(expected.Reasons);
    return "";
}

std::string CheckFaultedStamp(const TFuzzBytes& before, const TFuzzBytes& after, const TWriteOutcome& outcome,
                              const TAcidBodyBytes& body, const std::vector<TFault>& faults)
{
    int hard = 0;
    bool persistent = false;
    for (const TFault& f : faults)
        if (!RiddenOut(f)) {
            ++hard;
            persistent = persistent || !f.Once;
        }
    if (hard == 0) {
        const std::string problem = CheckStamp(before, after, outcome, body);
        return problem.empty() ? "" : "after a fault the writer rides out, " + problem;
    }

    const TExpectedStamp expected = ExpectStamp(before, body);
    switch (outcome.Status) {
    case TWriteStatus::NotChanged:
        return after == before ? "" : "reported not changed (\"" + outcome.Text + "\"), but " + Describe(after, before);
    case TWriteStatus::Updated:
    case TWriteStatus::Appended:
        if (!Matches(outcome.Status, expected.Kind))
            return "the writer says " + StatusName(outcome.Status) + ", the file should be " + KindName(expected.Kind);
        return after == expected.Bytes
                   ? ""
                   : "reported " + StatusName(outcome.Status) + ", but " + Describe(after, expected.Bytes);
    case TWriteStatus::Failed:
        if (expected.Kind == TExpectedKind::Unchanged)
            return "reported failed (\"" + outcome.Text + "\") for a file no stamp writes to";
        if (after == before || after == expected.Bytes)
            return "";
        // Two refused writes: the change and its undo. Nothing better is possible.
        if ((persistent || hard > 1) && MixOfBoth(before, expected.Bytes, after))
            return "";
        return "reported failed, and the file is neither as it was (" + Describe(after, before) + ") nor as stamped (" +
               Describe(after, expected.Bytes) + ")";
    }
    return "unknown status";
}

std::vector<TFault> FaultsFromBytes(const std::uint8_t* pick)
{
    const auto call = static_cast<TIoCall>(pick[0] % IoCallKinds);
    const int nth = 1 + pick[1] % 8;
    switch (pick[2] % 6) {
    case 0: return {{call, nth, ENOSPC}};
    case 1: return {{call, nth, EIO}};
    case 2: return {{call, nth, EINTR}};
    case 3: return {{call, nth, 0}};
    case 4: return {{call, nth, 0}, {call, nth + 1, EIO}};
    default: return {{call, nth, ENOSPC, false, true}};
    }
}

TFuzzBytes ReadWholeFile(const std::string& path)
{
    TFuzzBytes out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string ScratchPath(const char* tag)
{
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    return std::string(base ? base : "/tmp") + "/beatstamp-fuzz-" + tag + "-" + std::to_string(::getpid()) + ".wav";
}

void Require(const std::string& problem)
{
    if (problem.empty())
        return;
    std::fprintf(stderr, "stamp check failed: %s\n", problem.c_str());
    std::abort();
}
