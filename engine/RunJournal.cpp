// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/RunJournal.h"

#include "engine/Checksum.h"

#include "acid/AcidChunkData.h"
#include "acid/RiffFile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// File layout:
//   header: magic (8 bytes), version (u32), start time (i64), CRC-32 of the 20
//   bytes before it; integers little-endian.
//   records: length L (unsigned LEB128), L bytes, CRC-32C (u32) of the
//   length field and the L bytes.
// A record's first byte says what it is:
//   0x10 the end: one more byte, the way the run ended;
//   0x20 a folder: the bytes that go before each name that follows, up to and
//        including its last separator, so a folder of files is written once;
//   0x80 | flags | kind: a change. Then, as LEB128 (signed ones zigzagged):
//        the device and the file id less those of the change before, the old
//        length, the new length less the old, the old and the new RIFF size
//        below their length less 8, the body offset less the old length; the
//        old and the new 24 body bytes unless a flag says they repeat or are
//        zero; then the name, to the end of the record.
// The differences go by wrapping arithmetic, so every value reads back exactly
// whatever it is; the usual ones take a byte. A change and the one before it
// are mostly files of one folder stamped with the same values.
// Journals of version 1 (fixed fields, whole paths, u32 lengths and CRC-32)
// are still read, so an update leaves the last run undoable.
constexpr std::uint8_t Magic[8] = {'B', 'S', 'T', 'P', 'R', 'U', 'N', '\x1a'};
constexpr std::uint32_t Version = 2;
constexpr std::uint32_t FixedVersion = 1;
constexpr std::size_t HeaderSize = 8 + 4 + 8 + 4;
constexpr std::uint8_t EndKind = 0x10;
constexpr std::uint8_t FolderKind = 0x20;
constexpr std::uint8_t ChangeMark = 0x80;
constexpr std::uint8_t KindBits = 0x03;
constexpr std::uint8_t OldBodyZero = 0x04;    // the old body is 24 zero bytes (an append)
constexpr std::uint8_t OldBodyRepeats = 0x08; // as in the change before
constexpr std::uint8_t NewBodyRepeats = 0x10; // as in the change before
constexpr std::uint8_t ChangeFlags = OldBodyZero | OldBodyRepeats | NewBodyRepeats;
constexpr std::size_t V1ChangeFixedSize = 1 + 8 + 8 + 8 + 8 + 4 + 4 + 8 + AcidBodySize + AcidBodySize + 4;
// Far above any path a system takes; a length beyond it is a damaged record.
constexpr std::uint32_t MaxRecordSize = V1ChangeFixedSize + (1u << 20);
constexpr std::size_t MaxLeb = 10;
// A path's folder and name each fit in a record with room to spare.
constexpr std::size_t MaxPathBytes = std::size_t{1} << 19;
static_assert(1 + 7 * MaxLeb + 2 * AcidBodySize + MaxLeb + MaxPathBytes <= MaxRecordSize);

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

// CRC-32 as in zip and PNG: the header's checksum, and the records' in
// journals of version 1.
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

std::uint8_t* PutLeb(std::uint8_t* p, std::uint64_t v)
{
    while (v >= 0x80) {
        *p++ = static_cast<std::uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<std::uint8_t>(v);
    return p;
}

// A difference b - a, taken mod 2^64, small either way round.
std::uint64_t Zigzag(std::uint64_t b, std::uint64_t a)
{
    const std::uint64_t d = b - a;
    return (d << 1) ^ (0 - (d >> 63));
}

std::uint64_t Unzigzag(std::uint64_t a, std::uint64_t z)
{
    return a + ((z >> 1) ^ (0 - (z & 1)));
}

// Reads one LEB128 number from [p, end); false when it runs past end or past
// what 64 bits hold.
bool GetLeb(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& v)
{
    v = 0;
    for (unsigned shift = 0; p < end && shift < 64; shift += 7) {
        const std::uint8_t b = *p++;
        if (shift == 63 && b > 1)
            return false;
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// The most bytes a header, a folder record and a change record take.
std::size_t RecordRoom(std::size_t folder, std::size_t name)
{
    return HeaderSize + 2 * (MaxLeb + 4) + 1 + folder + 1 + 7 * MaxLeb + 2 * AcidBodySize + name;
}

// Frames a record whose body was put from start + 1 up to end: its length
// before it, its checksum after it. Most bodies are shorter than 128 bytes,
// and their length takes the one byte left for it.
std::uint8_t* CloseRecord(std::uint8_t* start, std::uint8_t* end)
{
    const std::size_t bodySize = static_cast<std::size_t>(end - (start + 1));
    if (bodySize < 0x80) {
        start[0] = static_cast<std::uint8_t>(bodySize);
    } else {
        std::uint8_t length[MaxLeb];
        const std::size_t lengthSize = static_cast<std::size_t>(PutLeb(length, bodySize) - length);
        std::memmove(start + lengthSize, start + 1, bodySize);
        std::memcpy(start, length, lengthSize);
        end = start + lengthSize + bodySize;
    }
    return Put32(end, Crc32c(start, static_cast<std::size_t>(end - start)));
}

// Where a path's folder part ends: after its last separator. Any split reads
// back as the same bytes; this one makes the folder part shared by the files
// of one folder.
std::size_t NameStart(const std::string& path)
{
    std::size_t at = path.size();
    while (at > 0 && path[at - 1] != '/' && path[at - 1] != '\\')
        --at;
    return at;
}

bool AllZero(const TAcidBodyBytes& b)
{
    static_assert(AcidBodySize == 24);
    std::uint64_t words[3];
    std::memcpy(words, b.data(), sizeof words);
    return (words[0] | words[1] | words[2]) == 0;
}

std::uint8_t* PutFolderRecord(std::uint8_t* start, std::string_view folder)
{
    std::uint8_t* p = start + 1;
    *p++ = FolderKind;
    return CloseRecord(start, PutBytes(p, folder.data(), folder.size()));
}

std::uint8_t* PutChangeRecord(std::uint8_t* start, const TFileChange& c, std::string_view name,
                              const TJournalPrior& before)
{
    std::uint8_t* p = start + 1;
    std::uint8_t kind = ChangeMark | (static_cast<std::uint8_t>(c.Kind) & KindBits);
    if (AllZero(c.OldBody))
        kind |= OldBodyZero;
    else if (c.OldBody == before.OldBody)
        kind |= OldBodyRepeats;
    if (c.NewBody == before.NewBody)
        kind |= NewBodyRepeats;
    *p++ = kind;
    p = PutLeb(p, Zigzag(c.Device, before.Device));
    p = PutLeb(p, Zigzag(c.FileId, before.FileId));
    p = PutLeb(p, c.OldLength);
    p = PutLeb(p, Zigzag(c.NewLength, c.OldLength));
    p = PutLeb(p, Zigzag(c.OldRiffSize, c.OldLength - 8));
    p = PutLeb(p, Zigzag(c.NewRiffSize, c.NewLength - 8));
    p = PutLeb(p, Zigzag(c.BodyOffset, c.OldLength));
    if (!(kind & (OldBodyZero | OldBodyRepeats)))
        p = PutBytes(p, c.OldBody.data(), AcidBodySize);
    if (!(kind & NewBodyRepeats))
        p = PutBytes(p, c.NewBody.data(), AcidBodySize);
    return CloseRecord(start, PutBytes(p, name.data(), name.size()));
}

std::uint8_t* PutEndRecord(std::uint8_t* start, TRunEnd end)
{
    start[1] = EndKind;
    start[2] = static_cast<std::uint8_t>(end);
    return CloseRecord(start, start + 3);
}

std::uint8_t* PutHeader(std::uint8_t* start)
{
    std::uint8_t* p = PutBytes(start, Magic, sizeof Magic);
    p = Put32(p, Version);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    p = Put64(p, static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    return Put32(p, Crc32(start, HeaderSize - 4));
}

bool ValidKind(std::uint8_t kind)
{
    return kind >= static_cast<std::uint8_t>(TChangeKind::Update) &&
           kind <= static_cast<std::uint8_t>(TChangeKind::Adopt);
}

bool ParseFixedChange(const std::uint8_t* p, std::size_t size, TFileChange& c)
{
    if (size < V1ChangeFixedSize || !ValidKind(p[0]))
        return false;
    c.Kind = static_cast<TChangeKind>(p[0]);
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

// A change record of the compact form, read against the one before it and
// the folder in force.
bool ParseChange(const std::uint8_t* p, std::size_t size, const TFileChange& before, const std::string* folder,
                 TFileChange& c)
{
    const std::uint8_t* end = p + size;
    const std::uint8_t kind = *p++;
    if (!folder || (kind & ~(ChangeMark | KindBits | ChangeFlags)) != 0 || !ValidKind(kind & KindBits) ||
        (kind & OldBodyZero && kind & OldBodyRepeats))
        return false;
    c.Kind = static_cast<TChangeKind>(kind & KindBits);
    std::uint64_t v[7];
    for (std::uint64_t& field : v)
        if (!GetLeb(p, end, field))
            return false;
    c.Device = Unzigzag(before.Device, v[0]);
    c.FileId = Unzigzag(before.FileId, v[1]);
    c.OldLength = v[2];
    c.NewLength = Unzigzag(c.OldLength, v[3]);
    const std::uint64_t oldRiff = Unzigzag(c.OldLength - 8, v[4]);
    const std::uint64_t newRiff = Unzigzag(c.NewLength - 8, v[5]);
    if (oldRiff > 0xFFFFFFFFu || newRiff > 0xFFFFFFFFu)
        return false;
    c.OldRiffSize = static_cast<std::uint32_t>(oldRiff);
    c.NewRiffSize = static_cast<std::uint32_t>(newRiff);
    c.BodyOffset = Unzigzag(c.OldLength, v[6]);
    auto body = [&](TAcidBodyBytes& to) {
        if (static_cast<std::size_t>(end - p) < AcidBodySize)
            return false;
        std::memcpy(to.data(), p, AcidBodySize);
        p += AcidBodySize;
        return true;
    };
    if (kind & OldBodyZero)
        c.OldBody.fill(0);
    else if (kind & OldBodyRepeats)
        c.OldBody = before.OldBody;
    else if (!body(c.OldBody))
        return false;
    if (kind & NewBodyRepeats)
        c.NewBody = before.NewBody;
    else if (!body(c.NewBody))
        return false;
    c.Path.reserve(folder->size() + static_cast<std::size_t>(end - p));
    c.Path.assign(*folder);
    c.Path.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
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

bool TRunJournal::Prepare(const std::string& folder, std::size_t keep, std::uint64_t keepBytes)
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
    KeepBytes = keepBytes;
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
    if (Mapped && Offset + count <= Reserved) {
        std::memcpy(Mapped + Offset, data, count);
        Offset += count;
        return true;
    }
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
    const std::string* resolved = ResolveAbsolutePath(change.Path, Resolved);
    if (!resolved) {
        Fail("cannot tell the current folder for the journal");
        return false;
    }
    const std::string& path = *resolved;
    // The reader takes no record longer than MaxRecordSize as one of ours,
    // so none is written: everything after it would be lost to undo. No
    // system opens a path this long, so no change can need it.
    if (path.size() > MaxPathBytes) {
        Fail("cannot record a path of " + std::to_string(path.size()) + " bytes in the journal");
        return false;
    }
    // Most changes lie in the folder of the one before: that is seen from
    // the name's bytes with two fast scans, without walking the path back.
    const std::string_view rest = std::string_view(path).substr(std::min(LastFolder.size(), path.size()));
    const bool sameFolder = Started() && !LastFolder.empty() && path.size() > LastFolder.size() &&
                            std::memcmp(path.data(), LastFolder.data(), LastFolder.size()) == 0 &&
                            !std::memchr(rest.data(), '/', rest.size()) && !std::memchr(rest.data(), '\\', rest.size());
    const std::size_t nameAt = sameFolder ? LastFolder.size() : NameStart(path);
    const std::string_view folder(path.data(), nameAt);
    const std::size_t room = RecordRoom(nameAt, path.size() - nameAt);
    if (Buffer.size() < room)
        Buffer.resize(room);
    std::uint8_t* p = Buffer.data();
    const bool first = !Started();
    if (first) {
        if (!Start())
            return false;
        p = PutHeader(p);
    }
    if (!sameFolder) {
        p = PutFolderRecord(p, folder);
        LastFolder.assign(folder);
    }
    p = PutChangeRecord(p, change, std::string_view(path).substr(nameAt), Before);
    const std::size_t size = static_cast<std::size_t>(p - Buffer.data());
    if (!Append(Buffer.data(), size)) {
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
    Before = {change.Device, change.FileId, change.OldBody, change.NewBody};
    if (first)
        DropOldRuns();
    return true;
}

void TRunJournal::DropOldRuns()
{
    // Newest first, this run's own among them; the others stay while they
    // fit in the count and, with this one, in the bytes kept. This run's own
    // stays whatever its size: it is the one undo takes back.
    const std::vector<TNumbered> all = ListJournals(Folder, Io);
    std::size_t kept = 1;
    std::uint64_t bytes = Offset;
    bool full = false;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->Path == JournalPath)
            continue;
        TFileStat st;
        const std::uint64_t size = Io.Stat(it->Path.c_str(), st) ? 0 : st.Size;
        full = full || kept >= Keep || bytes + size > KeepBytes;
        if (full) {
            Io.Remove(it->Path.c_str());
            continue;
        }
        ++kept;
        bytes += size;
    }
}

bool TRunJournal::Finish(TRunEnd end, bool sync)
{
    const std::lock_guard<std::mutex> hold(Lock);
    if (File == NoFileHandle)
        return !Failed();
    if (Failed() && end != TRunEnd::Halted)
        end = TRunEnd::Halted;
    if (Buffer.size() < 16)
        Buffer.resize(16);
    const std::size_t size = static_cast<std::size_t>(PutEndRecord(Buffer.data(), end) - Buffer.data());
    // After a failed write the error is already told; the end mark is tried
    // all the same, since a full disk may have room for ten bytes again.
    const std::string before = Error;
    Error.clear();
    const bool ended = Append(Buffer.data(), size);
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
    // Now that its size is known, this run may leave less room to the runs
    // before it.
    DropOldRuns();
    return !Failed();
}

namespace {

// A journal read a block at a time: a reading holds one block, or one
// record where a record is longer, never the whole file.
class TJournalBytes {
public:
    TJournalBytes(TFileIo& io, TFileHandle file) : Io(io), File(file) {}
    // The bytes from at on, at least count of them unless the file ends
    // first: how many there are from at, 0 at the end or after a failed read.
    std::size_t Fill(std::uint64_t at, std::size_t count)
    {
        if (at >= Start && at - Start <= Buffer.size() && Buffer.size() - (at - Start) >= count)
            return Buffer.size() - static_cast<std::size_t>(at - Start);
        if (Error)
            return 0;
        Start = at;
        Buffer.resize(std::max<std::size_t>(count, Block));
        std::size_t got = 0;
        while (got < Buffer.size()) {
            std::size_t done = 0;
            const TIoError error = Io.Read(File, Buffer.data() + got, Buffer.size() - got, at + got, done);
            if (error.Code == TIoErrc::Interrupted)
                continue;
            if (error) {
                Error = error;
                got = 0;
                break;
            }
            if (done == 0)
                break;
            got += done;
        }
        Buffer.resize(got);
        return got;
    }
    const std::uint8_t* At(std::uint64_t at) const { return Buffer.data() + (at - Start); }
    TIoError Error;

private:
    static constexpr std::size_t Block = std::size_t{1} << 20;
    TFileIo& Io;
    TFileHandle File;
    std::vector<std::uint8_t> Buffer;
    std::uint64_t Start = 0;
};

} // namespace

TJournalReading ReadRunJournal(const std::string& path, TFileIo& io, TJournalDetail detail)
{
    TJournalReading r;
    TFileHandle file = NoFileHandle;
    if (const TIoError error = io.Open(path.c_str(), TOpenMode::Read, file)) {
        r.Error = "cannot read the journal " + path + ": " + IoErrorText(error);
        return r;
    }
    // Read to its end, and closed on every way out.
    struct TClose {
        TFileIo& Io;
        TFileHandle File;
        ~TClose() { Io.Close(File); }
    } close{io, file};
    TFileStat st;
    TIoError error = io.Fstat(file, st);
    if (!error && !st.IsRegular)
        error = {TIoErrc::Other, 0};
    TJournalBytes bytes(io, file);
    const std::size_t headerBytes = error ? 0 : bytes.Fill(0, HeaderSize);
    if (!error)
        error = bytes.Error;
    if (error) {
        r.Error = "cannot read the journal " + path + ": " + IoErrorText(error);
        return r;
    }
    const std::uint8_t* header = bytes.At(0);
    if (headerBytes < HeaderSize || !std::equal(std::begin(Magic), std::end(Magic), header) ||
        Crc32(header, HeaderSize - 4) != ReadLe32(header + HeaderSize - 4)) {
        r.Error = "not a journal of this program: " + path;
        return r;
    }
    const std::uint32_t version = ReadLe32(header + 8);
    if (version != Version && version != FixedVersion) {
        r.Error = "a journal of another version of this program: " + path;
        return r;
    }
    r.Ok = true;
    r.StartTime = static_cast<std::int64_t>(Get64(header + 12));
    const bool keep = detail == TJournalDetail::Changes;

    // Whole records are taken up to the first that does not check out; what
    // follows it cannot be trusted.
    std::uint64_t at = HeaderSize;
    bool ended = false;
    std::optional<std::string> folder;
    TFileChange before;
    while (!ended) {
        // Enough for any record's length and kind.
        std::size_t have = bytes.Fill(at, 16);
        if (have == 0)
            break;
        std::uint64_t size = 0;
        std::size_t lengthSize = 4;
        if (version == FixedVersion) {
            if (have < 8)
                break;
            size = ReadLe32(bytes.At(at));
        } else {
            const std::uint8_t* p = bytes.At(at);
            if (!GetLeb(p, p + have, size))
                break;
            lengthSize = static_cast<std::size_t>(p - bytes.At(at));
        }
        if (size == 0 || size > MaxRecordSize)
            break;
        const std::size_t whole = lengthSize + static_cast<std::size_t>(size) + 4;
        have = bytes.Fill(at, whole);
        if (have < whole)
            break;
        const std::uint8_t* record = bytes.At(at);
        const std::uint8_t* body = record + lengthSize;
        const std::uint32_t sum =
            version == FixedVersion ? Crc32(record, lengthSize + size) : Crc32c(record, lengthSize + size);
        if (sum != ReadLe32(body + size))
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
        } else if (version == FixedVersion) {
            TFileChange change;
            if (!ParseFixedChange(body, size, change))
                break;
            ++r.Files;
            if (keep)
                r.Changes.push_back(std::move(change));
        } else if (body[0] == FolderKind) {
            folder.emplace(reinterpret_cast<const char*>(body + 1), size - 1);
        } else {
            TFileChange change;
            if (!(body[0] & ChangeMark) || !ParseChange(body, size, before, folder ? &*folder : nullptr, change))
                break;
            ++r.Files;
            if (keep)
                r.Changes.push_back(change);
            before = std::move(change);
        }
        at += whole;
    }
    // Zeros after the last record are room taken ahead that a killed run
    // did not give back, not a torn record.
    bool torn = false;
    std::uint64_t end = at;
    for (std::size_t have; (have = bytes.Fill(end, 1)) > 0; end += have) {
        const std::uint8_t* p = bytes.At(end);
        torn = torn || !std::all_of(p, p + have, [](std::uint8_t b) { return b == 0; });
    }
    if (torn)
        r.TornBytes = end - at;
    if (bytes.Error) {
        r = {};
        r.Error = "cannot read the journal " + path + ": " + IoErrorText(bytes.Error);
    }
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
    return "the run was cut short: its journal ends after " + std::to_string(reading.Files) +
           (reading.Files == 1 ? " file" : " files");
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

TLastRun FindLastRun(const std::string& folder, TFileIo& io, TJournalDetail detail)
{
    TLastRun last;
    if (folder.empty())
        return last;
    const std::vector<TNumbered> all = ListJournals(folder, io);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        TJournalReading run = ReadRunJournal(it->Path, io, detail);
        if (!run.Ok) {
            last.PassedOver.push_back("Passed over " + run.Error + ".");
            continue;
        }
        if (run.Files == 0) {
            last.PassedOver.push_back("Passed over the journal " + it->Path + ": it records no change.");
            continue;
        }
        last.Path = it->Path;
        last.Run = std::move(run);
        break;
    }
    return last;
}
