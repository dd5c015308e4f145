/*
 * Keeps a journal of the changes a run makes to files, and reads it back to undo them. In
 * TRunJournal, Begin makes a numbered file with a header, Record adds checksummed change records
 * that go out in batches, and Finish adds the end record and syncs. ReadRunJournal turns the bytes
 * back into changes up to the first damaged record. UndoRun takes those from newest to oldest, and
 * UndoChange puts a file back only while it still is as the run left it. The remaining functions
 * find the journal folder and word the results.
 */
#include "acid/RunJournal.h"

#include "acid/AcidChunkApi.h"
#include "acid/RiffFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// File layout, all integers little-endian:
//   header: magic (8 bytes), version (u32), start time (i64), CRC-32 of the 20 bytes before it
//   records: length L (u32), L bytes, CRC-32 of the length field and the L bytes
// A change record is the kind byte, device, file id, old and new length, old
// and new RIFF size, body offset, the old and the new 24 body bytes, then the
// path as a u32 length and its bytes. The end record is one byte 0x10 and the
// way the run ended.
constexpr std::uint8_t Magic[8] = {'B', 'S', 'T', 'P', 'R', 'U', 'N', '\x1a'};
// Goes into each header, and ReadRunJournal refuses any other value, so a change to the record
// layout needs a new number here.
constexpr std::uint32_t Version = 1;
constexpr std::size_t HeaderSize = 8 + 4 + 8 + 4;
// Shares the first body byte with the change kinds, and the reader tests for it before it tries
// ParseChange, so no TChangeKind may take this value.
constexpr std::uint8_t EndKind = 0x10;
// The size of a change record with an empty path. With a 24-byte body that is 101, so a 10-byte
// path gives a length field of 111 and takes 119 bytes in the file, counting the length and the
// checksum.
constexpr std::size_t ChangeFixedSize = 1 + 8 + 8 + 8 + 8 + 4 + 4 + 8 + AcidBodySize + AcidBodySize + 4;
// Far above any path a system takes; a length beyond it is a damaged record.
constexpr std::uint32_t MaxRecordSize = ChangeFixedSize + (1u << 20);

// Works out, for each value of a byte, what eight single-bit steps of the CRC do to it, so that
// Crc32 can go a byte at a time. It runs at compile time.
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
    // Starting from all ones makes leading zero bytes count, and the result is inverted at the
    // end. The nine ASCII digits 123456789 give 0xCBF43926.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i)
        c = Crc[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Appends the low byte first whatever the byte order of the machine: 0x12345678 becomes 78 56 34
// 12. ReadLe32 takes it apart again.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Put64(std::vector<std::uint8_t>& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t Get64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(ReadLe32(p)) | (static_cast<std::uint64_t>(ReadLe32(p + 4)) << 32);
}

// Frames a record: the length before it, the checksum after it.
void PutRecord(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& body)
{
    // The buffer may already hold the header or earlier records of the batch, so the checksum has
    // to begin at this record's own length field and not at the start of the buffer.
    const std::size_t start = out.size();
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc32(out.data() + start, out.size() - start));
}

// Field order and widths must match ParseChange exactly, as nothing in the record names its
// fields.
std::vector<std::uint8_t> ChangeRecord(const TFileChange& c)
{
    std::vector<std::uint8_t> body;
    body.reserve(ChangeFixedSize + c.Path.size());
    body.push_back(static_cast<std::uint8_t>(c.Kind));
    Put64(body, c.Device);
    Put64(body, c.FileId);
    Put64(body, c.OldLength);
    Put64(body, c.NewLength);
    Put32(body, c.OldRiffSize);
    Put32(body, c.NewRiffSize);
    Put64(body, c.BodyOffset);
    body.insert(body.end(), c.OldBody.begin(), c.OldBody.end());
    body.insert(body.end(), c.NewBody.begin(), c.NewBody.end());
    Put32(body, static_cast<std::uint32_t>(c.Path.size()));
    body.insert(body.end(), c.Path.begin(), c.Path.end());
    return body;
}

// The reverse of ChangeRecord. On false, c may be partly filled and must be dropped, as
// ReadRunJournal does.
bool ParseChange(const std::uint8_t* p, std::size_t size, TFileChange& c)
{
    // Covers all the fixed fields at once, so the reads below need no checks of their own and size
    // - at cannot wrap.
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
    // The path must fill the rest of the record to the byte: in a record of 111 bytes with 101
    // fixed ones, only a path length of 10 passes.
    if (pathSize != size - at)
        return false;
    c.Path.assign(reinterpret_cast<const char*>(p + at), pathSize);
    return true;
}

// "run-0000000042.journal": the number orders the runs.
constexpr const char* JournalPrefix = "run-";
constexpr const char* JournalSuffix = ".journal";

std::optional<std::uint64_t> JournalNumber(const std::string& name)
{
    const std::size_t prefix = std::strlen(JournalPrefix);
    const std::size_t suffix = std::strlen(JournalSuffix);
    if (name.size() <= prefix + suffix || name.compare(0, prefix, JournalPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, JournalSuffix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix, name.size() - prefix - suffix);
    // Eighteen digits stay below 10^18, well inside 64 bits, so stoull cannot throw and adding one
    // for the next run cannot overflow.
    if (digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return std::nullopt;
    return std::stoull(digits);
}

// Pads to ten digits so that names also sort by age in a plain listing. A longer number is written
// in full, and JournalNumber still reads it.
std::string JournalName(std::uint64_t number)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(number));
    return std::string(JournalPrefix) + digits + JournalSuffix;
}

struct TNumbered {
    std::uint64_t Number;
    std::string Path;
};

// The text of a C library error, with a lower-case first letter as the
// file calls' texts have.
std::string SystemErrorText(int errnoValue)
{
    std::string text = std::generic_category().message(errnoValue);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// Lists the folder's journals with the lowest number first, an order that the pruning in Begin and
// LastRunJournal both depend on. A folder that is absent or cannot be read gives an empty list,
// and an error midway ends the list with what was found.
std::vector<TNumbered> ListJournals(const std::string& folder)
{
    std::vector<TNumbered> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (const auto number = JournalNumber(it->path().filename().string()))
            found.push_back({*number, it->path().string()});
    }
    // Sorts by number and not by name, since names of unequal digit counts would compare wrongly
    // as text.
    std::sort(found.begin(), found.end(), [](const TNumbered& a, const TNumbered& b) { return a.Number < b.Number; });
    return found;
}

} // namespace

// A batch of 0 is taken as 1, which writes each change before Record returns.
TRunJournal::TRunJournal(TFileIo& io, std::size_t batch) : Io(io), Batch(std::max<std::size_t>(batch, 1)) {}

TRunJournal::~TRunJournal()
{
    // Without Finish the journal keeps no end mark and reads as cut short,
    // but every change taken is written.
    if (IsOpen()) {
        WriteBatch();
        CloseFile();
    }
}

// Keeps only the first text. When a failed write is followed by a failed close, the message still
// names the write, which is the cause.
void TRunJournal::Fail(const std::string& text)
{
    if (Error.empty())
        Error = text;
}

void TRunJournal::CloseFile()
{
    if (!IsOpen())
        return;
    if (const TIoError error = File->Close())
        Fail("cannot close the journal: " + IoErrorText(error));
}

// Makes the folder, claims a file name, writes the header and then prunes old journals. False
// means there is no journal to record into, and the reason is in Error.
bool TRunJournal::Begin(const std::string& folder, std::size_t keep)
{
    if (folder.empty()) {
        Fail("no folder for the journal: neither XDG_STATE_HOME nor HOME is set");
        return false;
    }
    std::error_code ec;
    if (fs::create_directories(folder, ec))
        // The journal names the user's files: for the user's eyes only.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    // Catches a failure of either call above. create_directories returns true only when it made
    // the folder, so the permissions of a folder that was already there are left alone.
    if (ec) {
        Fail("cannot make the folder " + folder + ": " + ec.message());
        return false;
    }

    const std::vector<TNumbered> existing = ListJournals(folder);
    // One above the highest number present, so a gap left by a removed journal is not filled and
    // the numbers keep the order of the runs.
    std::uint64_t number = existing.empty() ? 1 : existing.back().Number + 1;
    // "x": another run starting at the same moment takes the next number.
    for (int attempt = 0;; ++attempt, ++number) {
        const std::string path = (fs::path(folder) / JournalName(number)).string();
        // fopen need not set errno, so it is cleared first and a failure that leaves it at 0 is
        // reported as EIO.
        errno = 0;
        if (std::FILE* f = std::fopen(path.c_str(), "wbx")) {
            // This open only claims the name. All writing goes through the TRiffFile opened below,
            // which reports its errors as TIoError.
            std::fclose(f);
            JournalPath = path;
            break;
        }
        // Only a name already taken is worth another try, and after 101 names in a row the loop
        // gives up.
        if (errno != EEXIST || attempt == 100) {
            Fail("cannot make the journal " + path + ": " + SystemErrorText(errno ? errno : EIO));
            return false;
        }
    }
    File = std::make_unique<TRiffFile>(Io);
    if (const TIoError error = File->Open(JournalPath, true)) {
        Fail("cannot open the journal " + JournalPath + ": " + IoErrorText(error));
        return false;
    }

    Buffer.clear();
    Buffer.insert(Buffer.end(), std::begin(Magic), std::end(Magic));
    Put32(Buffer, Version);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    Put64(Buffer, static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    // Must come last in the header, as it covers all that Buffer holds: the 20 bytes of magic,
    // version and start time.
    Put32(Buffer, Crc32(Buffer.data(), Buffer.size()));
    if (!WriteBatch()) {
        CloseFile();
        return false;
    }

    // The oldest go; the new journal is among those kept.
    const std::vector<TNumbered> all = ListJournals(folder);
    // With 12 journals and keep at 10, i takes 0 and 1 and the two oldest go. A keep of 0 counts
    // as 1, so the new journal survives. A file that cannot be removed does not fail the run.
    for (std::size_t i = 0; i + std::max<std::size_t>(keep, 1) < all.size(); ++i)
        fs::remove(all[i].Path, ec);
    return true;
}

// Writes Buffer at Offset, the end of the last whole batch, and moves Offset on only when all of
// it is out. On failure Pending stays as it was, so that the callers can count what was lost. It
// uses File unchecked, so call it only while the journal is open.
bool TRunJournal::WriteBatch()
{
    File->Seek(Offset);
    if (File->Write(Buffer.data(), Buffer.size()) != TRiffStatus::Ok) {
        Fail("cannot write the journal: " + IoErrorText(File->LastError()));
        // A part of a batch would read as a torn record; take it off.
        File->Truncate(Offset);
        return false;
    }
    Offset += Buffer.size();
    Written += Pending;
    Pending = 0;
    Buffer.clear();
    return true;
}

// Call this before changing the file: on false the caller must leave that file alone. True means
// the change was taken, but it may still wait in Buffer until the batch is full.
bool TRunJournal::Record(const TFileChange& change)
{
    if (!IsOpen() || Failed())
        return false;
    PutRecord(Buffer, ChangeRecord(change));
    ++Pending;
    if (Pending < Batch)
        return true;
    if (WriteBatch())
        return true;
    // The change just taken will not be made; the others of the batch were.
    LostChanges += Pending - 1;
    Pending = 0;
    Buffer.clear();
    CloseFile();
    return false;
}

// Ends the journal and tells whether all of it went well. With nothing open it writes nothing and
// only reports whether an earlier step failed.
bool TRunJournal::Finish(TRunEnd end)
{
    if (!IsOpen())
        return !Failed();
    // The end record joins the changes still waiting, so both go out in one write and an end mark
    // never stands in the file without the changes before it.
    PutRecord(Buffer, {EndKind, static_cast<std::uint8_t>(end)});
    const std::size_t pending = Pending;
    if (!WriteBatch())
        LostChanges += pending;
    else if (const TIoError error = File->SyncData())
        Fail("cannot sync the journal: " + IoErrorText(error));
    CloseFile();
    return !Failed();
}

// Ok tells only that the header is sound. A journal cut off midway still reads as Ok, with the
// changes up to the cut, the rest counted in TornBytes and State not set by an end record.
TJournalReading ReadRunJournal(const std::string& path)
{
    TJournalReading r;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.Error = "cannot read the journal " + path;
        return r;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        r.Error = "cannot read the journal " + path;
        return r;
    }
    // The size test must come first, since the other two read the 24 header bytes.
    if (bytes.size() < HeaderSize || !std::equal(std::begin(Magic), std::end(Magic), bytes.begin()) ||
        Crc32(bytes.data(), HeaderSize - 4) != ReadLe32(bytes.data() + HeaderSize - 4)) {
        r.Error = "not a journal of this program: " + path;
        return r;
    }
    // Looked at only after the checksum, so a damaged version field is reported as no journal and
    // not as another version.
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
    // Eight bytes are the length and the checksum around a body. The checks below keep at from
    // passing the end of the bytes, so the subtraction cannot wrap.
    while (!ended && bytes.size() - at >= 8) {
        const std::uint32_t size = ReadLe32(bytes.data() + at);
        // A size of 0 must stop here because body[0] is read below, and the last test keeps the
        // body and its checksum inside the bytes before either is touched.
        if (size == 0 || size > MaxRecordSize || size > bytes.size() - at - 8)
            break;
        const std::uint8_t* body = bytes.data() + at + 4;
        if (Crc32(bytes.data() + at, 4 + size) != ReadLe32(body + size))
            break;
        if (body[0] == EndKind) {
            if (size != 2 || (body[1] != static_cast<std::uint8_t>(TRunEnd::Finished) &&
                              body[1] != static_cast<std::uint8_t>(TRunEnd::Cancelled)))
                break;
            r.State = body[1] == static_cast<std::uint8_t>(TRunEnd::Finished) ? TJournalState::Finished
                                                                              : TJournalState::Cancelled;
            ended = true;
        } else {
            TFileChange change;
            if (!ParseChange(body, size, change))
                break;
            r.Changes.push_back(std::move(change));
        }
        at += 8 + size;
    }
    // Take a header of 24 bytes, a change of 119 and an end record of 10: at goes 24, 143, 153 and
    // nothing is torn. Cut to 150 bytes, the loop stops at 143 and 7 bytes are torn. Bytes after
    // an end record count as torn too.
    r.TornBytes = bytes.size() - at;
    return r;
}

std::string JournalStateText(const TJournalReading& reading)
{
    switch (reading.State) {
    case TJournalState::Finished: return "the run finished";
    case TJournalState::Cancelled: return "the run was cancelled";
    case TJournalState::CutShort: break;
    }
    return "the run was cut short: its journal ends after " + std::to_string(reading.Changes.size()) +
           (reading.Changes.size() == 1 ? " file" : " files") + ", and files it changed after that cannot be restored";
}

// The lookup and the platform are parameters, so either platform's rule can be run anywhere. An
// empty result means that no usable variable is set, and Begin turns it into an error.
std::string RunsFolderFrom(const std::function<const char*(const char*)>& getenv, bool windows)
{
    // getenv gives null for an unset variable. Here unset and empty come to the same.
    auto value = [&](const char* name) -> std::string {
        const char* v = getenv(name);
        return v ? v : "";
    };
    if (windows) {
        const std::string base = value("LOCALAPPDATA");
        return base.empty() ? std::string() : base + "\\Beatstamp\\runs";
    }
    // A relative XDG_STATE_HOME is to be ignored, as any XDG folder variable.
    const std::string state = value("XDG_STATE_HOME");
    if (!state.empty() && state[0] == '/')
        return state + "/beatstamp/runs";
    const std::string home = value("HOME");
    return home.empty() ? std::string() : home + "/.local/state/beatstamp/runs";
}

std::string RunsFolder()
{
#ifdef _WIN32
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    return RunsFolderFrom([](const char* name) { return std::getenv(name); }, windows);
}

// The paths run from the oldest journal to the newest.
std::vector<std::string> RunJournals(const std::string& folder)
{
    std::vector<std::string> paths;
    for (TNumbered& j : ListJournals(folder))
        paths.push_back(std::move(j.Path));
    return paths;
}

// The newest is the one with the highest number; file times play no part.
std::optional<std::string> LastRunJournal(const std::string& folder)
{
    std::vector<TNumbered> all = ListJournals(folder);
    if (all.empty())
        return std::nullopt;
    return std::move(all.back().Path);
}

namespace {

// How a file compares with its change record: as the run left it, as it was before, or neither.
// Only the first may be written to.
enum class TFileState { AsLeft, AsBefore, Other };

TRiffStatus ReadAt(TRiffFile& file, std::uint64_t offset, void* data, std::size_t count)
{
    file.Seek(offset);
    return file.Read(data, count);
}

bool WriteAt(TRiffFile& file, std::uint64_t offset, const void* data, std::size_t count)
{
    file.Seek(offset);
    return file.Write(data, count) == TRiffStatus::Ok;
}

// The size field sits at offset 4, right after the RIFF id.
bool WriteRiffSize(TRiffFile& file, std::uint32_t size)
{
    std::uint8_t bytes[4];
    WriteLe32(bytes, size);
    return WriteAt(file, 4, bytes, sizeof bytes);
}

// The bytes an append put after the old end: a pad byte when the last chunk
// lacked its own, the header and the body.
std::vector<std::uint8_t> AppendedBytes(const TFileChange& c)
{
    // The count is the pad, 0 or 1, but only for a record that passed Plausible; otherwise the
    // subtraction could wrap. For an old length of 1001 and a body offset of 1010 it is 1, and
    // with the header and a 24-byte body the tail has 33 bytes, up to the new length of 1034.
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(c.BodyOffset - RiffHeaderSize - c.OldLength), 0);
    Put32(tail, IdAcid);
    Put32(tail, static_cast<std::uint32_t>(AcidBodySize));
    tail.insert(tail.end(), c.NewBody.begin(), c.NewBody.end());
    return tail;
}

// Checks that the lengths and the offset of a record agree, as later steps compute with them. An
// append puts the body after the old end, a header and at most one pad byte, and ends the file
// with it. The other kinds keep the length and have the body inside the file, past the form
// header.
bool Plausible(const TFileChange& c)
{
    if (c.Kind == TChangeKind::Append)
        return c.BodyOffset >= c.OldLength + RiffHeaderSize && c.BodyOffset <= c.OldLength + RiffHeaderSize + 1 &&
               c.NewLength == c.BodyOffset + AcidBodySize;
    return c.OldLength == c.NewLength && c.BodyOffset >= RiffFormHeaderSize &&
           c.BodyOffset + AcidBodySize <= c.NewLength;
}

// Reads what is needed to tell the file as the run left it from the file as
// it was before; a read error comes back as a status.
TRiffStatus Inspect(TRiffFile& file, const TFileChange& c, TFileState& state)
{
    // Set first, so that each early return with Ok below means a file that is not recognised,
    // while a status other than Ok means it could not be read.
    state = TFileState::Other;
    // A file saved anew by another program, even with the same bytes, is
    // not the one the run changed.
    if (file.Stat().Device != c.Device || file.Stat().FileId != c.FileId)
        return TRiffStatus::Ok;
    const std::uint64_t length = file.Length();
    // Settles most mismatches before any read, and keeps the reads below within the file.
    if (length != c.NewLength && length != c.OldLength)
        return TRiffStatus::Ok;
    std::uint8_t head[RiffFormHeaderSize];
    if (length < sizeof head)
        return TRiffStatus::Ok;
    if (const TRiffStatus st = ReadAt(file, 0, head, sizeof head); st != TRiffStatus::Ok)
        return st;
    if (ReadLe32(head) != IdRiff || ReadLe32(head + 8) != IdWave)
        return TRiffStatus::Ok;
    const std::uint32_t riffSize = ReadLe32(head + 4);

    // An append is told by length and RIFF size together, and the file counts as left by the run
    // only if the whole tail matches, pad byte included. The state before has no tail to compare.
    if (c.Kind == TChangeKind::Append) {
        if (length == c.NewLength && riffSize == c.NewRiffSize) {
            const std::vector<std::uint8_t> ours = AppendedBytes(c);
            std::vector<std::uint8_t> tail(ours.size());
            if (const TRiffStatus st = ReadAt(file, c.OldLength, tail.data(), tail.size()); st != TRiffStatus::Ok)
                return st;
            if (tail == ours)
                state = TFileState::AsLeft;
        } else if (length == c.OldLength && riffSize == c.OldRiffSize) {
            state = TFileState::AsBefore;
        }
        return TRiffStatus::Ok;
    }

    TAcidBodyBytes body;
    if (length != c.NewLength)
        return TRiffStatus::Ok;
    if (const TRiffStatus st = ReadAt(file, c.BodyOffset, body.data(), body.size()); st != TRiffStatus::Ok)
        return st;
    if (riffSize == c.NewRiffSize && body == c.NewBody)
        state = TFileState::AsLeft;
    else if (riffSize == c.OldRiffSize && body == c.OldBody)
        state = TFileState::AsBefore;
    return TRiffStatus::Ok;
}

// Words a failed restore. backAsLeft tells whether the attempt to put the run's own bytes back
// worked, and so whether the file is whole or half changed.
TUndoOutcome UndoFailure(const TIoError& error, bool backAsLeft)
{
    std::string text = "cannot restore (" + IoErrorText(error) + ")";
    text += backAsLeft ? ", left as the run left it" : ", the file may be damaged";
    return {TUndoStatus::Failed, text};
}

// Puts the old bytes back. Each way first writes what can be written back
// over, and cuts the file last, so that a failure can be undone in turn.
TUndoOutcome Restore(TRiffFile& file, const TFileChange& c)
{
    if (c.Kind == TChangeKind::Append) {
        if (!WriteRiffSize(file, c.OldRiffSize)) {
            // Taken before the write that follows, which may replace the file's last error with
            // its own.
            const TIoError error = file.LastError();
            return UndoFailure(error, WriteRiffSize(file, c.NewRiffSize));
        }
        // Cutting is the one step that cannot be written back, so it comes after the size. If it
        // fails, the tail is still there and restoring the new size makes the file whole again.
        if (file.Truncate(c.OldLength)) {
            const TIoError error = file.LastError();
            return UndoFailure(error, WriteRiffSize(file, c.NewRiffSize));
        }
        return {TUndoStatus::Restored, "restored"};
    }

    if (!WriteAt(file, c.BodyOffset, c.OldBody.data(), AcidBodySize)) {
        const TIoError error = file.LastError();
        return UndoFailure(error, WriteAt(file, c.BodyOffset, c.NewBody.data(), AcidBodySize));
    }
    // Only an Adopt has a RIFF size to put back here; an Update is done once the body is written.
    if (c.Kind == TChangeKind::Adopt && !WriteRiffSize(file, c.OldRiffSize)) {
        const TIoError error = file.LastError();
        // Both writes are tried even if the first fails, and the file counts as left by the run
        // only if both succeed.
        const bool bodyBack = WriteAt(file, c.BodyOffset, c.NewBody.data(), AcidBodySize);
        const bool sizeBack = WriteRiffSize(file, c.NewRiffSize);
        return UndoFailure(error, bodyBack && sizeBack);
    }
    return {TUndoStatus::Restored, "restored"};
}

} // namespace

// Undoes one change, or with dryRun only tells what would happen. It checks the record, opens the
// file, compares it with the record and only then writes, so a file that does not match is left
// untouched.
TUndoOutcome UndoChange(const TFileChange& change, TFileIo& io, bool dryRun)
{
    if (!Plausible(change))
        return {TUndoStatus::Failed, "the journal's record of it does not add up"};

    TRiffFile file(io);
    // A dry run does not ask for write access, which is why it has to test for a read-only file
    // itself further down.
    const TWriteOutcome open = OpenWaveFile(file, change.Path, io, !dryRun);
    switch (open.Reason) {
    case TSkipReason::None: break;
    case TSkipReason::Missing: return {TUndoStatus::Missing, "deleted since the run"};
    case TSkipReason::NotRegular: return {TUndoStatus::Changed, "changed since the run"};
    default: return {TUndoStatus::Failed, "cannot restore (" + open.Text + ")"};
    }

    TFileState state;
    if (Inspect(file, change, state) != TRiffStatus::Ok)
        return {TUndoStatus::Failed, "cannot restore (read error: " + IoErrorText(file.LastError()) + ")"};
    if (state == TFileState::Other)
        return {TUndoStatus::Changed, "changed since the run"};
    // Makes undoing the same run twice harmless: a file already put back is reported and not
    // written again.
    if (state == TFileState::AsBefore)
        return {TUndoStatus::AlreadyRestored, "already as before the run"};
    if (dryRun) {
        // The undo's own open would refuse it for this.
        if (file.Stat().ReadOnly)
            return {TUndoStatus::Failed, "cannot restore (read-only)"};
        return {TUndoStatus::WouldRestore, "would restore"};
    }

    // The same check as before a stamp: another program may have cut or
    // extended the file while it was read.
    if (const TIoError error = file.Restat())
        return {TUndoStatus::Failed, "cannot restore (read error: " + IoErrorText(error) + ")"};
    if (file.Length() != change.NewLength)
        return {TUndoStatus::Changed, "changed since the run"};
    TUndoOutcome outcome = Restore(file, change);
    // A failed close can mean lost writes, so it turns a success into a failure. An outcome that
    // already failed keeps its own text, which names the earlier cause.
    if (const TIoError error = file.Close(); error && outcome.Status == TUndoStatus::Restored)
        outcome = {TUndoStatus::Failed, "restored, but closing it failed (" + IoErrorText(error) +
                                            "): the restore may not have reached the disk"};
    return outcome;
}

// The text to put after a file's name: empty for a plain restore, otherwise a remark in brackets.
std::string UndoMark(const TUndoOutcome& outcome)
{
    switch (outcome.Status) {
    case TUndoStatus::Restored: return {};
    case TUndoStatus::WouldRestore: return " (would restore)";
    case TUndoStatus::AlreadyRestored:
    case TUndoStatus::Changed:
    case TUndoStatus::Missing: return " (not changed: " + outcome.Text + ")";
    case TUndoStatus::Failed: break;
    }
    return " (failed: " + outcome.Text + ")";
}

// Undoes the changes one by one and hands each outcome to visit, which can end the undo by
// returning false. A failure on one file does not stop the others.
TUndoCounts UndoRun(const TJournalReading& run, TFileIo& io, bool dryRun,
                    const std::function<bool(const TFileChange&, const TUndoOutcome&)>& visit)
{
    TUndoCounts counts;
    // Goes backwards because a file may appear more than once: its last change has to be undone
    // first, as only that one matches what is on disk now.
    for (auto it = run.Changes.rbegin(); it != run.Changes.rend(); ++it) {
        const TUndoOutcome outcome = UndoChange(*it, io, dryRun);
        switch (outcome.Status) {
        case TUndoStatus::Restored:
        case TUndoStatus::WouldRestore: ++counts.Restored; break;
        case TUndoStatus::AlreadyRestored: ++counts.AlreadyRestored; break;
        case TUndoStatus::Changed: ++counts.Changed; break;
        case TUndoStatus::Missing: ++counts.Missing; break;
        case TUndoStatus::Failed: ++counts.Failed; break;
        }
        if (!visit(*it, outcome)) {
            // A stop requested at the last change left nothing undone, so it does not count as
            // stopped.
            counts.Stopped = std::next(it) != run.Changes.rend();
            break;
        }
    }
    return counts;
}

namespace {

std::string Plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Formats seconds since 1970 to the minute, dropping the seconds: 93600 gives 1970-01-02 02:00
// UTC.
std::string UtcText(std::int64_t since1970)
{
    using namespace std::chrono;
    const sys_seconds tp{seconds(since1970)};
    // floor rounds down and not toward zero, so the time of day is never negative: -60 gives 23:59
    // on 1969-12-31.
    const sys_days day = floor<days>(tp);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{tp - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld UTC", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()));
    return text;
}

} // namespace

std::string UndoHeading(const TJournalReading& run, bool dryRun)
{
    return std::string(dryRun ? "Would undo" : "Undoing") + " the run of " + UtcText(run.StartTime) + " (" +
           Plural(run.Changes.size(), "file", "files") + "; " + JournalStateText(run) + ").";
}

// The restored count is always shown, the others only when above zero: 3 restored and 1 failed
// read "3 restored, 1 failed."
std::string UndoSummary(const TUndoCounts& counts, bool dryRun)
{
    std::string text = std::to_string(counts.Restored) + (dryRun ? " would be restored" : " restored");
    const std::pair<std::size_t, const char*> parts[] = {
        {counts.AlreadyRestored, " already as before the run"},
        {counts.Changed, " changed since the run"},
        {counts.Missing, " deleted since the run"},
        {counts.Failed, " failed"},
    };
    for (const auto& [n, what] : parts)
        if (n > 0)
            text += ", " + std::to_string(n) + what;
    if (counts.Stopped)
        text += "; stopped before the end";
    return text + ".";
}
