// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's records, written and read back. The input is a run: each
// change's kind, numbers, bodies and path come from its bytes, in folders and
// with values that repeat from change to change or do not, as the compact
// records treat them apart. The journal must read back exactly what was
// recorded; then, cut at a length and with a byte flipped (the input's last
// bytes choose where), it must read as a prefix of those changes, never as
// a change that was not recorded.

#include "engine/RunJournal.h"
#include "fuzz/StampOracle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class TInput {
public:
    TInput(const std::uint8_t* data, std::size_t size) : At(data), End(data + size) {}
    bool Empty() const { return At == End; }
    std::uint8_t Byte() { return At < End ? *At++ : 0; }
    // A number from a few bytes: small ones are common, any is possible.
    std::uint64_t Number()
    {
        const unsigned count = Byte() % 9;
        std::uint64_t v = 0;
        for (unsigned i = 0; i < count; ++i)
            v = v << 8 | Byte();
        return v;
    }

private:
    const std::uint8_t* At;
    const std::uint8_t* End;
};

TAcidBodyBytes Body(TInput& in)
{
    TAcidBodyBytes b{};
    const std::uint8_t fill = in.Byte();
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(fill ? fill + i * in.Byte() : 0);
    return b;
}

std::string ChangeProblem(const TFileChange& a, const TFileChange& b)
{
    if (a.Kind != b.Kind || a.Path != b.Path || a.Device != b.Device || a.FileId != b.FileId ||
        a.OldLength != b.OldLength || a.NewLength != b.NewLength || a.OldRiffSize != b.OldRiffSize ||
        a.NewRiffSize != b.NewRiffSize || a.BodyOffset != b.BodyOffset || a.OldBody != b.OldBody ||
        a.NewBody != b.NewBody)
        return "a change read back differs from the one recorded (" + b.Path + ")";
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return -1;
    static const std::string folder = ScratchPath("journal-runs");
    static const std::string damaged = ScratchPath("journal-damaged");
    TInput in(data, size - 3);
    std::vector<TFileChange> changes;
    TFileChange before;
    static const char* const folders[] = {"/", "/loops/", "/loops/drums/", "/a\\b/", "/loops/x"};
    while (!in.Empty() && changes.size() < 64) {
        const std::uint8_t pick = in.Byte();
        TFileChange c = before;
        c.Kind = static_cast<TChangeKind>(1 + pick % 3);
        if (pick & 0x04)
            c.Device = in.Number();
        if (pick & 0x08)
            c.FileId = in.Number();
        c.OldLength = in.Number();
        c.NewLength = pick & 0x10 ? in.Number() : c.OldLength + 32;
        c.OldRiffSize = static_cast<std::uint32_t>(pick & 0x20 ? in.Number() : c.OldLength - 8);
        c.NewRiffSize = static_cast<std::uint32_t>(c.NewLength - 8 + in.Byte() % 3);
        c.BodyOffset = pick & 0x40 ? in.Number() : c.OldLength + 8;
        if (pick & 0x80)
            c.OldBody = Body(in);
        if (in.Byte() & 1)
            c.NewBody = Body(in);
        std::string name;
        for (std::uint8_t n = in.Byte() % 24; n > 0 && !in.Empty(); --n)
            name += static_cast<char>(in.Byte());
        c.Path = std::string(folders[pick % 5]) + name;
        changes.push_back(c);
        before = c;
    }
    if (changes.empty())
        return -1;

    TRunJournal journal;
    if (!journal.Prepare(folder, 1))
        Require("cannot make the runs folder: " + journal.ErrorText());
    for (const TFileChange& c : changes)
        if (!journal.Record(c))
            Require("the journal refused a change: " + journal.ErrorText());
    if (!journal.Finish(TRunEnd::Finished))
        Require("the journal did not finish: " + journal.ErrorText());

    const TJournalReading whole = ReadRunJournal(journal.Path());
    if (!whole.Ok || whole.State != TJournalState::Finished || whole.TornBytes != 0 ||
        whole.Changes.size() != changes.size())
        Require("the whole journal does not read back as written: " + whole.Error);
    for (std::size_t i = 0; i < changes.size(); ++i)
        Require(ChangeProblem(whole.Changes[i], changes[i]));

    TFuzzBytes bytes = ReadWholeFile(journal.Path());
    const std::size_t cut = bytes.size() - (data[size - 3] * 7919u + data[size - 2]) % (bytes.size() + 1) / 2;
    bytes.resize(cut);
    if (!bytes.empty() && data[size - 1] & 1)
        bytes[(data[size - 1] * 131u + cut) % bytes.size()] ^= static_cast<std::uint8_t>(1u << (data[size - 1] >> 5));
    WriteWholeFile(damaged, bytes.data(), bytes.size());
    const TJournalReading r = ReadRunJournal(damaged);
    if (r.Changes.size() > changes.size())
        Require("a damaged journal reads as more changes than were recorded");
    for (std::size_t i = 0; i < r.Changes.size(); ++i)
        Require(ChangeProblem(r.Changes[i], changes[i]));
    return 0;
}
