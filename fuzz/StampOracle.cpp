#include "fuzz/StampOracle.h"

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

std::uint32_t Le32(const TFuzzBytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool IdAt(const TFuzzBytes& b, std::size_t at, const char* id)
{
    return at + 4 <= b.size() && std::memcmp(b.data() + at, id, 4) == 0;
}

bool IsRiffWave(const TFuzzBytes& b)
{
    return b.size() >= 12 && IdAt(b, 0, "RIFF") && IdAt(b, 8, "WAVE");
}

struct TSeenChunk {
    std::uint64_t Offset;
    std::uint32_t Size;
};

// The form's chunks as far as they are whole: "fmt ", the first "data" after
// it and the last "acid" after that (the one loop software reads).
struct TSeenForm {
    std::optional<TSeenChunk> Fmt, Data, AcidAfterData;
};

TSeenForm Walk(const TFuzzBytes& b)
{
    TSeenForm form;
    const std::uint64_t end = std::min<std::uint64_t>(8ull + Le32(b, 4), b.size());
    std::uint64_t at = 12;
    while (at + 8 <= end) {
        const std::uint32_t size = Le32(b, at + 4);
        if (at + 8 + size > end)
            break;
        const TSeenChunk c{at, size};
        if (!form.Fmt && IdAt(b, at, "fmt "))
            form.Fmt = c;
        else if (form.Fmt && !form.Data && IdAt(b, at, "data"))
            form.Data = c;
        else if (form.Data && IdAt(b, at, "acid"))
            form.AcidAfterData = c;
        at += 8ull + size + (size & 1u);
    }
    return form;
}

TFuzzBytes BodyBytes()
{
    const TAcidBodyBytes b = EncodeAcidChunkData(FuzzBody());
    return TFuzzBytes(b.begin(), b.end());
}

bool SameExceptSize(const TFuzzBytes& before, const TFuzzBytes& after, std::size_t upTo)
{
    return std::memcmp(before.data(), after.data(), 4) == 0 &&
           std::memcmp(before.data() + 8, after.data() + 8, upTo - 8) == 0;
}

std::string CheckUpdated(const TFuzzBytes& before, const TFuzzBytes& after)
{
    const TSeenForm form = Walk(before);
    if (!form.AcidAfterData || form.AcidAfterData->Size < AcidBodySize)
        return "updated, but no acid chunk of 24 bytes or more follows the data chunk";
    TFuzzBytes expected = before;
    const TFuzzBytes body = BodyBytes();
    std::copy(body.begin(), body.end(), expected.begin() + static_cast<std::ptrdiff_t>(form.AcidAfterData->Offset + 8));
    return after == expected ? "" : "updated, but other bytes than the acid body changed";
}

std::string CheckAppended(const TFuzzBytes& before, const TFuzzBytes& after)
{
    const TSeenForm form = Walk(before);
    if (!form.Fmt || !form.Data)
        return "appended to a form without fmt and data chunks";
    if (form.AcidAfterData)
        return "appended although an acid chunk follows the data chunk";
    if (after.size() < 40 || Le32(after, 4) != after.size() - 8)
        return "appended, but the RIFF size is not the new length - 8";
    if (!IdAt(after, after.size() - 32, "acid") || Le32(after, after.size() - 28) != AcidBodySize ||
        !std::equal(after.end() - 24, after.end(), BodyBytes().begin()))
        return "appended, but the file does not end in our chunk";
    const std::size_t grown = after.size() - before.size();
    if (after.size() == before.size()) {
        // A stranded chunk was adopted: only its body and the size changed.
        if (!IdAt(before, before.size() - 32, "acid") || Le32(before, before.size() - 28) != AcidBodySize)
            return "grew by nothing, yet no stranded chunk was there to adopt";
        const std::uint64_t formEnd = 8ull + Le32(before, 4);
        if (formEnd != before.size() - 32 && formEnd != before.size() - 33)
            return "adopted a chunk that does not follow the form";
        if (!SameExceptSize(before, after, before.size() - 24))
            return "adopted, but bytes before the chunk's body changed";
        return "";
    }
    if (after.size() < before.size() || (grown != 32 && grown != 33))
        return "appended, but the file did not grow by 32 or 33 bytes";
    if (!SameExceptSize(before, after, before.size()))
        return "appended, but earlier bytes changed besides the RIFF size";
    if (grown == 33 && after[before.size()] != 0)
        return "appended after a pad byte that is not zero";
    return "";
}

} // namespace

std::string CheckStamp(const TFuzzBytes& before, const TFuzzBytes& after, const TWriteOutcome& outcome)
{
    switch (outcome.Status) {
    case TWriteStatus::NotChanged:
        if (after != before)
            return "reported unchanged, but the bytes differ";
        if (outcome.Reason == TSkipReason::None || outcome.Text.empty())
            return "unchanged without a reason";
        if (!IsRiffWave(before) && outcome.Reason != TSkipReason::NotRiffWave)
            return "no RIFF WAVE at offset 0, yet the reason is: " + outcome.Text;
        return "";
    case TWriteStatus::Failed: return "a write failed on a working disk: " + outcome.Text;
    case TWriteStatus::Updated:
    case TWriteStatus::Appended:
        if (!IsRiffWave(before))
            return "changed a file that is no RIFF WAVE at offset 0";
        return outcome.Status == TWriteStatus::Updated ? CheckUpdated(before, after) : CheckAppended(before, after);
    }
    return "unknown status";
}

std::string CheckFaultedStamp(const TFuzzBytes& before, const TFuzzBytes& clean, const TFuzzBytes& after,
                              const TWriteOutcome& outcome)
{
    switch (outcome.Status) {
    case TWriteStatus::NotChanged: return after == before ? "" : "reported unchanged, but the bytes differ";
    case TWriteStatus::Updated:
    case TWriteStatus::Appended: return after == clean ? "" : "reported stamped, but not as a clean stamp";
    case TWriteStatus::Failed:
        if (after.size() > std::max(before.size(), clean.size()))
            return "a failed stamp grew the file beyond a clean stamp";
        for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
            const bool cleanChanges = i < clean.size() && clean[i] != before[i];
            if (after[i] != before[i] && !cleanChanges && (i < 4 || i >= 8))
                return "a failed stamp changed byte " + std::to_string(i) + ", which a stamp never writes";
        }
        return "";
    }
    return "unknown status";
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
