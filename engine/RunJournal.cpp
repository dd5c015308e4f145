// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/RunJournal.h"

#include "acid/AcidChunkData.h"
#include "acid/RiffFile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// File layout, all integers little-endian:
//   header: magic (8 bytes), version (u32), start time (i64), CRC-32 of the 20 bytes before it
//   records: length L (u32), L bytes, CRC-32 of the length field and the L bytes
// A change record is the kind byte, device, file id, old and new length, old
// and new RIFF size, body offset, the old and the new 24 body bytes, then the
// path as a u32 length and its bytes: the absolute path, so that undo finds
// the file from any folder. The end record is one byte 0x10 and the way the
// run ended.
constexpr std::uint8_t Magic[8] = {'B', 'S', 'T', 'P', 'R', 'U', 'N', '\x1a'};
constexpr std::uint32_t Version = 1;
constexpr std::size_t HeaderSize = 8 + 4 + 8 + 4;
constexpr std::uint8_t EndKind = 0x10;
constexpr std::size_t ChangeFixedSize = 1 + 8 + 8 + 8 + 8 + 4 + 4 + 8 + AcidBodySize + AcidBodySize + 4;
// Far above any path a system takes; a length beyond it is a damaged record.
constexpr std::uint32_t MaxRecordSize = ChangeFixedSize + (1u << 20);

constexpr std::array<std::uint32_t, 256> CrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto Crc = CrcTable();

// CRC-32 as in zip and PNG.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t count)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i)
        c = Crc[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Little-endian fields into a buffer sized beforehand.
std::uint8_t* Put32(std::uint8_t* p, std::uint32_t v)
{
    WriteLe32(p, v);
    return p + 4;
}

std::uint8_t* Put64(std::uint8_t* p, std::uint64_t v)
{
    return Put32(Put32(p, static_cast<std::uint32_t>(v)), static_cast<std::uint32_t>(v >> 32));
}

std::uint8_t* PutBytes(std::uint8_t* p, const void* data, std::size_t count)
{
    std::memcpy(p, data, count);
    return p + count;
}

std::uint64_t Get64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(ReadLe32(p)) | (static_cast<std::uint64_t>(ReadLe32(p + 4)) << 32);
}

// Frames the record body that lies in out from at + 4 on: its length before
// it, its checksum after it.
void CloseRecord(std::vector<std::uint8_t>& out, std::size_t at)
{
    const std::size_t bodySize = out.size() - at - 4;
    WriteLe32(out.data() + at, static_cast<std::uint32_t>(bodySize));
    const std::uint32_t crc = Crc32(out.data() + at, out.size() - at);
    out.resize(out.size() + 4);
    WriteLe32(out.data() + out.size() - 4, crc);
}

void PutChangeRecord(std::vector<std::uint8_t>& out, const TFileChange& c, const std::string& path)
{
    const std::size_t at = out.size();
    out.resize(at + 4 + ChangeFixedSize + path.size());
    std::uint8_t* p = out.data() + at + 4;
    *p++ = static_cast<std::uint8_t>(c.Kind);
    p = Put64(p, c.Device);
    p = Put64(p, c.FileId);
    p = Put64(p, c.OldLength);
    p = Put64(p, c.NewLength);
    p = Put32(p, c.OldRiffSize);
    p = Put32(p, c.NewRiffSize);
    p = Put64(p, c.BodyOffset);
    p = PutBytes(p, c.OldBody.data(), AcidBodySize);
    p = PutBytes(p, c.NewBody.data(), AcidBodySize);
    p = Put32(p, static_cast<std::uint32_t>(path.size()));
    PutBytes(p, path.data(), path.size());
    CloseRecord(out, at);
}

void PutEndRecord(std::vector<std::uint8_t>& out, TRunEnd end)
{
    const std::size_t at = out.size();
    out.resize(at + 4 + 2);
    out[at + 4] = EndKind;
    out[at + 5] = static_cast<std::uint8_t>(end);
    CloseRecord(out, at);
}

void PutHeader(std::vector<std::uint8_t>& out)
{
    out.resize(HeaderSize);
    std::uint8_t* p = PutBytes(out.data(), Magic, sizeof Magic);
    p = Put32(p, Version);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    p = Put64(p, static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    Put32(p, Crc32(out.data(), HeaderSize - 4));
}

bool ParseChange(const std::uint8_t* p, std::size_t size, TFileChange& c)
{
    if (size < ChangeFixedSize)
        return false;
    const std::uint8_t kind = p[0];
    if (kind < static_cast<std::uint8_t>(TChangeKind::Update) || kind > static_cast<std::uint8_t>(TChangeKind::Adopt))
        return false;
    c.Kind = static_cast<TChangeKind>(kind);
    std::size_t at = 1;
    c.Device = Get64(p + at), at += 8;
    c.FileId = Get64(p + at), at += 8;
    c.OldLength = Get64(p + at), at += 8;
    c.NewLength = Get64(p + at), at += 8;
    c.OldRiffSize = ReadLe32(p + at), at += 4;
    c.NewRiffSize = ReadLe32(p + at), at += 4;
    c.BodyOffset = Get64(p + at), at += 8;
    std::memcpy(c.OldBody.data(), p + at, AcidBodySize), at += AcidBodySize;
    std::memcpy(c.NewBody.data(), p + at, AcidBodySize), at += AcidBodySize;
    const std::uint32_t pathSize = ReadLe32(p + at);
    at += 4;
    if (pathSize != size - at)
        return false;
    c.Path.assign(reinterpret_cast<const char*>(p + at), pathSize);
    return true;
}

// "run-0000000042.journal": the number orders the runs. Only names of
// exactly that form are journals; anything else in the folder is someone
// else's and never read, numbered after or removed.
constexpr std::string_view JournalPrefix = "run-";
constexpr std::string_view JournalSuffix = ".journal";
constexpr std::size_t JournalDigits = 10;

std::optional<std::uint64_t> JournalNumber(std::string_view name)
{
    if (name.size() != JournalPrefix.size() + JournalDigits + JournalSuffix.size() ||
        name.substr(0, JournalPrefix.size()) != JournalPrefix ||
        name.substr(name.size() - JournalSuffix.size()) != JournalSuffix)
        return std::nullopt;
    std::uint64_t number = 0;
    for (const char ch : name.substr(JournalPrefix.size(), JournalDigits)) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    return number;
}

std::string JournalName(std::uint64_t number)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(number));
    return std::string(JournalPrefix) + digits + std::string(JournalSuffix);
}

struct TNumbered {
    std::uint64_t Number;
    std::string Path;
};

std::vector<TNumbered> ListJournals(const std::string& folder, TFileIo& io)
{
    std::vector<std::string> names;
    std::vector<TNumbered> found;
    if (io.ListFolder(folder.c_str(), names))
        return found;
    for (const std::string& name : names)
        if (const auto number = JournalNumber(name))
            found.push_back({*number, JoinPath(folder, name)});
    std::sort(found.begin(), found.end(), [](const TNumbered& a, const TNumbered& b) { return a.Number < b.Number; });
    return found;
}

// The largest number that still leaves room after it within ten digits.
constexpr std::uint64_t LastNumber = 9'999'999'999ull;

} // namespace

TRunJournal::TRunJournal(TFileIo& io, std::uint64_t reserveStep)
    : Io(io), ReserveStep(std::max<std::uint64_t>(reserveStep, 64))
{
}

TRunJournal::~TRunJournal()
{
    // Without Finish the journal keeps no end mark and reads as cut short;
    // every change it took is in it already.
    Unmap();
    CloseFile();
}

void TRunJournal::Unmap()
{
    if (Mapped)
        Io.Unmap(Mapped, Reserved);
    Mapped = nullptr;
}

void TRunJournal::Fail(const std::string& text)
{
    if (Error.empty())
        Error = text;
    FailedFlag.store(true, std::memory_order_release);
}

void TRunJournal::CloseFile()
{
    if (File == NoFileHandle)
        return;
    const TIoError error = Io.Close(File);
    File = NoFileHandle;
    if (error)
        Fail("cannot close the journal: " + IoErrorText(error));
}

bool TRunJournal::Prepare(const std::string& folder, std::size_t keep)
{
    if (folder.empty()) {
        Fail("no folder for the journal: the system names no state folder");
        return false;
    }
    if (const TIoError error = Io.MakePrivateFolder(folder.c_str())) {
        Fail("cannot make the folder " + folder + ": " + IoErrorText(error));
        return false;
    }
    Folder = folder;
    Keep = std::max<std::size_t>(keep, 1);
    return true;
}

bool TRunJournal::MakeRoom(std::size_t count)
{
    if (Mapped && Offset + count <= Reserved)
        return true;
    // Steps grow with the journal: a run of a million files remaps a few
    // dozen times, not a thousand.
    std::uint64_t room = std::max(ReserveStep, Reserved * 2);
    while (room < Offset + count)
        room *= 2;
    Unmap();
    if (const TIoError error = Io.Reserve(File, room)) {
        if (error.Code == TIoErrc::NoSpace) {
            Fail("cannot write the journal " + JournalPath + ": " + IoErrorText(error));
            return false;
        }
        // No room can be taken ahead here: each record is written instead.
        Mapping = false;
        return true;
    }
    Reserved = room;
    void* base = nullptr;
    if (Io.Map(File, Reserved, base)) {
        // The records written from here on go after those mapped before.
        Mapping = false;
        return true;
    }
    Mapped = static_cast<std::uint8_t*>(base);
    return true;
}

bool TRunJournal::Append(const std::uint8_t* data, std::size_t count)
{
    if (Mapping && !MakeRoom(count))
        return false;
    if (Mapping) {
        std::memcpy(Mapped + Offset, data, count);
        Offset += count;
        return true;
    }
    std::size_t at = 0;
    while (at < count) {
        std::size_t done = 0;
        const TIoError error = Io.Write(File, data + at, count - at, Offset + at, done);
        if (error.Code == TIoErrc::Interrupted)
            continue;
        if (error || done == 0) {
            Fail("cannot write the journal " + JournalPath + ": " +
                 IoErrorText(error ? error : TIoError{TIoErrc::NoSpace, 0}));
            // A torn record would hide the end mark behind it: it goes.
            if (Offset > 0)
                Io.Truncate(File, Offset);
            return false;
        }
        at += done;
    }
    Offset += count;
    return true;
}

bool TRunJournal::Start()
{
    const std::vector<TNumbered> existing = ListJournals(Folder, Io);
    std::uint64_t number = existing.empty() ? 1 : existing.back().Number + 1;
    // Another run starting at the same moment takes the next number.
    for (int attempt = 0;; ++attempt, ++number) {
        const std::string path = JoinPath(Folder, JournalName(number));
        const TIoError error = number > LastNumber ? TIoError{TIoErrc::Other, 0} : Io.CreateNew(path.c_str(), File);
        if (!error) {
            JournalPath = path;
            break;
        }
        if (error.Code != TIoErrc::Exists || attempt == 100) {
            Fail("cannot make the journal " + path + ": " + IoErrorText(error));
            return false;
        }
    }
    Offset = 0;
    return true;
}

bool TRunJournal::Record(const TFileChange& change)
{
    const std::lock_guard<std::mutex> hold(Lock);
    if (!Prepared() || Failed())
        return false;
    // The path as the system resolves it now, so that undo finds the file
    // from any folder.
    const std::string path = AbsolutePath(change.Path);
    if (path.empty()) {
        Fail("cannot tell the current folder for the journal");
        return false;
    }
    Buffer.clear();
    const bool first = !Started();
    if (first) {
        if (!Start())
            return false;
        PutHeader(Buffer);
    }
    PutChangeRecord(Buffer, change, path);
    if (!Append(Buffer.data(), Buffer.size())) {
        if (first) {
            // A journal without its first change is no run: nothing of it stays.
            const std::string made = JournalPath;
            Unmap();
            CloseFile();
            Io.Remove(made.c_str());
            JournalPath.clear();
        }
        return false;
    }
    ++Written;
    if (first) {
        // The oldest go; the new journal is among those kept.
        const std::vector<TNumbered> all = ListJournals(Folder, Io);
        for (std::size_t i = 0; i + Keep < all.size(); ++i)
            Io.Remove(all[i].Path.c_str());
    }
    return true;
}

bool TRunJournal::Finish(TRunEnd end, bool sync)
{
    const std::lock_guard<std::mutex> hold(Lock);
    if (File == NoFileHandle)
        return !Failed();
    if (Failed() && end != TRunEnd::Halted)
        end = TRunEnd::Halted;
    Buffer.clear();
    PutEndRecord(Buffer, end);
    // After a failed write the error is already told; the end mark is tried
    // all the same, since a full disk may have room for ten bytes again.
    const std::string before = Error;
    Error.clear();
    const bool ended = Append(Buffer.data(), Buffer.size());
    Unmap();
    // The room taken ahead and not used goes back. Should that fail, the
    // reader stops at the zeros after the end mark all the same.
    if (Reserved > 0)
        Io.Truncate(File, Offset);
    // The journal is as lasting as the changes it records: on the medium
    // when they are asked to be.
    if (ended && sync) {
        if (const TIoError error = Io.SyncData(File))
            Fail("cannot sync the journal " + JournalPath + ": " + IoErrorText(error));
    }
    if (!before.empty())
        Error = before;
    CloseFile();
    return !Failed();
}

TJournalReading ReadRunJournal(const std::string& path, TFileIo& io)
{
    TJournalReading r;
    TFileHandle file = NoFileHandle;
    TFileStat st;
    if (const TIoError error = io.Open(path.c_str(), TOpenMode::Read, file)) {
        r.Error = "cannot read the journal " + path + ": " + IoErrorText(error);
        return r;
    }
    std::vector<std::uint8_t> bytes;
    TIoError error = io.Fstat(file, st);
    if (!error && !st.IsRegular)
        error = {TIoErrc::Other, 0};
    if (!error) {
        // A journal is read whole; one that would not fit in memory is none
        // of ours.
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(st.Size, std::uint64_t{1} << 32)));
        std::size_t at = 0;
        while (!error && at < bytes.size()) {
            std::size_t done = 0;
            error = io.Read(file, bytes.data() + at, bytes.size() - at, at, done);
            if (error.Code == TIoErrc::Interrupted) {
                error = {};
                continue;
            }
            if (done == 0)
                break;
            at += done;
        }
        bytes.resize(at);
    }
    io.Close(file);
    if (error) {
        r.Error = "cannot read the journal " + path + ": " + IoErrorText(error);
        return r;
    }
    if (bytes.size() < HeaderSize || !std::equal(std::begin(Magic), std::end(Magic), bytes.begin()) ||
        Crc32(bytes.data(), HeaderSize - 4) != ReadLe32(bytes.data() + HeaderSize - 4)) {
        r.Error = "not a journal of this program: " + path;
        return r;
    }
    if (ReadLe32(bytes.data() + 8) != Version) {
        r.Error = "a journal of another version of this program: " + path;
        return r;
    }
    r.Ok = true;
    r.StartTime = static_cast<std::int64_t>(Get64(bytes.data() + 12));

    // Whole records are taken up to the first that does not check out; what
    // follows it cannot be trusted.
    std::size_t at = HeaderSize;
    bool ended = false;
    while (!ended && bytes.size() - at >= 8) {
        const std::uint32_t size = ReadLe32(bytes.data() + at);
        if (size == 0 || size > MaxRecordSize || size > bytes.size() - at - 8)
            break;
        const std::uint8_t* body = bytes.data() + at + 4;
        if (Crc32(bytes.data() + at, 4 + size) != ReadLe32(body + size))
            break;
        if (body[0] == EndKind) {
            if (size != 2 || body[1] < static_cast<std::uint8_t>(TRunEnd::Finished) ||
                body[1] > static_cast<std::uint8_t>(TRunEnd::Halted))
                break;
            const TRunEnd end = static_cast<TRunEnd>(body[1]);
            r.State = end == TRunEnd::Finished    ? TJournalState::Finished
                      : end == TRunEnd::Cancelled ? TJournalState::Cancelled
                                                  : TJournalState::Halted;
            ended = true;
        } else {
            TFileChange change;
            if (!ParseChange(body, size, change))
                break;
            r.Changes.push_back(std::move(change));
        }
        at += 8 + size;
    }
    // Zeros after the last record are room taken ahead that a killed run
    // did not give back, not a torn record.
    if (!std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(),
                     [](std::uint8_t b) { return b == 0; }))
        r.TornBytes = bytes.size() - at;
    return r;
}

std::string JournalStateText(const TJournalReading& reading)
{
    switch (reading.State) {
    case TJournalState::Finished: return "the run finished";
    case TJournalState::Cancelled: return "the run was cancelled";
    case TJournalState::Halted: return "the run stopped when its journal could not be written";
    case TJournalState::CutShort: break;
    }
    return "the run was cut short: its journal ends after " + std::to_string(reading.Changes.size()) +
           (reading.Changes.size() == 1 ? " file" : " files");
}

std::string RunsFolder()
{
    const std::string state = ProgramStateFolder();
    return state.empty() ? state : JoinPath(state, "runs");
}

std::vector<std::string> RunJournals(const std::string& folder, TFileIo& io)
{
    std::vector<std::string> paths;
    for (TNumbered& j : ListJournals(folder, io))
        paths.push_back(std::move(j.Path));
    return paths;
}

TLastRun FindLastRun(const std::string& folder, TFileIo& io)
{
    TLastRun last;
    if (folder.empty())
        return last;
    const std::vector<TNumbered> all = ListJournals(folder, io);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        TJournalReading run = ReadRunJournal(it->Path, io);
        if (!run.Ok) {
            last.PassedOver.push_back("Passed over " + run.Error + ".");
            continue;
        }
        if (run.Changes.empty()) {
            last.PassedOver.push_back("Passed over the journal " + it->Path + ": it records no change.");
            continue;
        }
        last.Path = it->Path;
        last.Run = std::move(run);
        break;
    }
    return last;
}
