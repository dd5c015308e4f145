// SPDX-License-Identifier: GPL-3.0-or-later
// The window's compact storage of a long list: every path and every row of
// details comes back exactly as it went in, whatever shares its folder, its
// format or its status, and a copy handed to a worker keeps what it holds
// while the window's list grows or is emptied.

#include "windowlogic/PathList.h"
#include "windowlogic/WaveRowStore.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::size_t AfterSlash(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

TEST(PathList, GivesBackEveryPathAsAdded)
{
    const std::vector<std::string> paths = {
        "/loops/a/Kick.wav",
        "/loops/a/Snare.wav",
        "/loops/b/Kick.wav",
        "/loops/a/Hat.wav",                                         // a folder seen before, not the last one
        "no-folder.wav",                                            // no separator at all
        "/loops/a/",                                                // an empty name
        "/loops/\xc3\xa9t\xc3\xa9/\xff.wav",                        // bytes that are not UTF-8 stay bytes
        "/loops/b/" + std::string(200, 'x') + ".wav",               // a length that takes two bytes to say
        "/loops/c/" + std::string((std::size_t{1} << 20) + 5, 'y'), // longer than a block
        "/loops/c/after-the-long-one.wav",
    };
    TPathList list(&AfterSlash);
    for (const std::string& path : paths)
        list.Add(path);
    ASSERT_EQ(list.size(), paths.size());
    for (std::size_t row = 0; row < paths.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(list[row], paths[row]);
        const std::size_t start = AfterSlash(paths[row]);
        EXPECT_EQ(list.Folder(row), std::string_view(paths[row]).substr(0, start));
        EXPECT_EQ(list.Name(row), std::string_view(paths[row]).substr(start));
    }
    EXPECT_EQ(list.Paths(8), std::vector<std::string>(paths.begin() + 8, paths.end()));
    EXPECT_EQ(list.Paths(1, 3), (std::vector<std::string>{paths[1], paths[2]}));

    // Names found and never shown are dropped; what comes next follows on.
    list.Truncate(3);
    list.Add("/loops/b/Clap.wav");
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{paths[0], paths[1], paths[2], "/loops/b/Clap.wav"}));
    EXPECT_EQ(list.Folder(3), "/loops/b/");
}

TEST(PathList, CopiesOutliveChangesToTheList)
{
    TPathList list(&AfterSlash);
    for (int i = 0; i < 3000; ++i)
        list.Add("/l/f" + std::to_string(i % 7) + "/name" + std::to_string(i) + ".wav");
    const TPathList copy = list;
    const std::string_view name = copy.Name(2999);
    const std::string_view folder = copy.Folder(2999);

    // Added to while the copy holds its rows: the copy stays as it was.
    for (int i = 3000; i < 200000; ++i)
        list.Add("/l/g/name" + std::to_string(i) + ".wav");
    EXPECT_EQ(copy.size(), 3000u);
    EXPECT_EQ(copy[2999], "/l/f3/name2999.wav");
    EXPECT_EQ(list.size(), 200000u);
    EXPECT_EQ(list[199999], "/l/g/name199999.wav");
    EXPECT_EQ(list[2999], "/l/f3/name2999.wav");

    list.Clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(copy[0], "/l/f0/name0.wav");
    // Bytes a copy gave out are there as long as the copy.
    EXPECT_EQ(name, "name2999.wav");
    EXPECT_EQ(folder, "/l/f3/");
}

bool Same(const TWaveRow& a, const TWaveRow& b)
{
    const auto body = [](const TAcidChunkData& d) {
        return std::vector<double>{double(d.FlagsLow),       double(d.FlagsHigh), double(d.RootNote),
                                   double(d.Reserved6),      double(d.Reserved8), double(d.Reserved10),
                                   double(d.BeatsLow),       double(d.BeatsHigh), double(d.MeterDenominator),
                                   double(d.MeterNumerator), double(d.Tempo)};
    };
    const auto format = [](const std::optional<TWaveFormat>& f) {
        return f ? std::vector<double>{double(f->FormatTag),  double(f->Channels),      double(f->SampleRate),
                                       double(f->BlockAlign), double(f->BitsPerSample), double(f->Frames)}
                 : std::vector<double>{};
    };
    return a.Read == b.Read && format(a.Format) == format(b.Format) && a.HasAcid == b.HasAcid &&
           (!a.HasAcid || body(a.Acid) == body(b.Acid)) && a.Status == b.Status && a.StatusIfKept == b.StatusIfKept;
}

TEST(WaveRowStore, GivesBackEveryRowAsSet)
{
    const auto format = [](std::uint32_t rate, std::uint16_t channels, std::uint64_t frames) {
        TWaveFormat f;
        f.FormatTag = 1;
        f.Channels = channels;
        f.SampleRate = rate;
        f.BlockAlign = static_cast<std::uint16_t>(2 * channels);
        f.BitsPerSample = 16;
        f.Frames = frames;
        return f;
    };
    TAcidChunkData body{};
    body.FlagsLow = 0x02;
    body.RootNote = 66;
    body.BeatsLow = 8;
    body.BeatsHigh = 1; // over 65,535 beats: both halves kept
    body.MeterDenominator = 4;
    body.MeterNumerator = 4;
    body.Tempo = 123.456f;

    std::vector<TWaveRow> rows(7);
    rows[1].Read = true; // read, nothing found
    rows[1].Status = "not a WAVE file";
    rows[1].StatusIfKept = "not a WAVE file";
    rows[2].Read = true;
    rows[2].Format = format(44100, 2, 5'000'000'000ull); // a length past 32 bits
    rows[3].Read = true;
    rows[3].Format = format(44100, 2, 12);
    rows[3].HasAcid = true;
    rows[3].Acid = body;
    rows[3].StatusIfKept = "keeps its ACID properties"; // only one of the pair
    rows[4].Read = true;
    rows[4].Format = format(48000, 1, 7);
    rows[4].Status = "read-only";
    rows[4].StatusIfKept = "read-only";
    rows[5] = rows[3];
    rows[5].Acid.Tempo = 90.0f;
    rows[6] = rows[2];

    TWaveRowStore store;
    store.resize(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row)
        store.Set(row, rows[row]);
    // Read again after a run: the ACID body comes and goes.
    rows[3].HasAcid = false;
    store.Set(3, rows[3]);
    rows[2].HasAcid = true;
    rows[2].Acid = body;
    rows[2].Acid.Tempo = 60.0f;
    store.Set(2, rows[2]);
    rows[3].HasAcid = true;
    rows[3].Acid.Tempo = 100.0f;
    store.Set(3, rows[3]);

    for (std::size_t row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(Same(store[row], rows[row]));
        EXPECT_EQ(store.Read(row), rows[row].Read);
        EXPECT_EQ(store.HasAcid(row), rows[row].HasAcid);
        EXPECT_EQ(store.Status(row, false), rows[row].Status);
        EXPECT_EQ(store.Status(row, true), rows[row].StatusIfKept);
    }
}

TEST(WaveRowStore, MoreFormatsAndStatusesThanItsSmallNumbersHoldStillComeBack)
{
    // Each row its own sample rate and its own status: past 65,534 of each.
    constexpr std::size_t Rows = 70000;
    const auto row = [](std::size_t i) {
        TWaveRow r;
        r.Read = true;
        r.Format = TWaveFormat{1, 2, static_cast<std::uint32_t>(8000 + i), 4, 16, 100 + i};
        r.Status = "odd " + std::to_string(i);
        r.StatusIfKept = r.Status;
        return r;
    };
    TWaveRowStore store;
    store.resize(Rows);
    for (std::size_t i = 0; i < Rows; ++i)
        store.Set(i, row(i));
    // A row read again with a common format and no status takes them back.
    TWaveRow plain = row(0);
    plain.Status.clear();
    plain.StatusIfKept.clear();
    store.Set(Rows - 1, plain);
    for (std::size_t i = 0; i < Rows; ++i) {
        const TWaveRow want = i == Rows - 1 ? plain : row(i);
        ASSERT_TRUE(Same(store[i], want)) << i;
        ASSERT_EQ(store.Status(i, false), want.Status) << i;
    }
}

} // namespace
