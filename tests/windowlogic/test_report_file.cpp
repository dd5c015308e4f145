// SPDX-License-Identifier: GPL-3.0-or-later
// The saved report's two forms, and their writing through the file calls.

#include "windowlogic/ReportFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

namespace {

using namespace ReportFile;

// Turns the file's bytes into a string one for one, so the checks can tell "\r\n" from "\n".
std::string ReadText(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ReportFile, FieldsAreQuotedExactlyWhenTheyHoldACommaAQuoteOrALineBreak)
{
    struct TCase {
        std::string In;
        std::string Out;
    };
    // A quote inside a field is doubled and the field is then wrapped in quotes, so a lone quote
    // comes out as four. The last row holds a real backslash followed by xE9, not an escaped byte.
    const TCase cases[] = {
        {"kick.wav", "kick.wav"},
        {"", ""},
        {"Bass, deep.wav", "\"Bass, deep.wav\""},
        {"12\" vinyl.wav", "\"12\"\" vinyl.wav\""},
        {"\"", "\"\"\"\""},
        {"two\nlines.wav", "\"two\nlines.wav\""},
        {"carriage\rreturn.wav", "\"carriage\rreturn.wav\""},
        {"loop, 8 beats, F#", "\"loop, 8 beats, F#\""},
        // Spaces, semicolons, tabs and escapes as the window shows them need no quotes.
        {" lead ; pad\t.wav", " lead ; pad\t.wav"},
        {"caf\\xE9 loop.wav", "caf\\xE9 loop.wav"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CsvField(c.In), c.Out) << c.In;
}

TEST(ReportFile, RecordsJoinTheirFieldsAndEndInCrLf)
{
    EXPECT_EQ(CsvRecord({"Name", "Will write"}), "Name,Will write\r\n");
    // The empty middle field leaves two commas side by side, which keeps the later fields in their
    // columns.
    EXPECT_EQ(CsvRecord({"a,b.wav", "", "loop, 4 beats"}), "\"a,b.wav\",,\"loop, 4 beats\"\r\n");
    EXPECT_EQ(CsvRecord({}), "\r\n");
    // The plain text form ends each line in "\n" alone, the last one too, while records end in
    // "\r\n".
    EXPECT_EQ(TextFile({"Processing...", "", "1: \t/l/a.wav"}), "Processing...\n\n1: \t/l/a.wav\n");
    EXPECT_EQ(TextFile({}), "");
}

TEST(ReportFile, TheNameSaysWhichFormIsWritten)
{
    EXPECT_EQ(KindOf("/r/details.csv"), TKind::Csv);
    EXPECT_EQ(KindOf("/r/DETAILS.CSV"), TKind::Csv);
    EXPECT_EQ(KindOf("/r/report.txt"), TKind::Text);
    EXPECT_EQ(KindOf("/r/report"), TKind::Text);
    // A name that is just the extension counts as Csv when a folder stands before it, but the bare
    // ".csv" on the next line counts as Text.
    EXPECT_EQ(KindOf("/r/.csv"), TKind::Csv);
    EXPECT_EQ(KindOf(".csv"), TKind::Text);
    EXPECT_EQ(KindOf("/r/csv"), TKind::Text);
}

TEST(ReportFile, AFileIsMadeOrReplacedWhole)
{
    TTempDir dir;
    const std::string path = dir.File("report.txt");
    // The returned error tests as true when something went wrong, so ASSERT_FALSE here means that
    // the save worked.
    ASSERT_FALSE(WriteWhole(TFileIo::System(), path, "a longer first text\n"));
    EXPECT_EQ(ReadText(path), "a longer first text\n");
    // A shorter text leaves nothing of the longer one behind.
    ASSERT_FALSE(WriteWhole(TFileIo::System(), path, "short\n"));
    EXPECT_EQ(ReadText(path), "short\n");
    ASSERT_FALSE(WriteWhole(TFileIo::System(), path, ""));
    EXPECT_EQ(ReadText(path), "");
}

// Writes at most a few bytes per call, or fails the write.
class TStingyIo : public TForwardingIo {
public:
    std::size_t MaxPerWrite = 3;
    TIoErrc Fail = TIoErrc::None;
    // Counted down over the life of the object, so just its first two writes are interrupted,
    // whichever file they belong to.
    int Interruptions = 2;
    TIoError Write(TFileHandle handle, const void* buf, std::size_t count, std::uint64_t offset,
                   std::size_t& done) override
    {
        // Cleared before the early returns, so a call that fails or is interrupted reports no
        // bytes written.
        done = 0;
        // Stands before the check of Fail, so a set failure shows up only once the interruptions
        // are used up.
        if (Interruptions > 0) {
            --Interruptions;
            return {TIoErrc::Interrupted, 0};
        }
        if (Fail != TIoErrc::None)
            return {Fail, 0};
        // Passes on at most MaxPerWrite bytes and lets done report how many went out; the caller
        // has to go on from there.
        return Inner.Write(handle, buf, std::min(count, MaxPerWrite), offset, done);
    }
};

TEST(ReportFile, ShortAndInterruptedWritesGoOnAndAFailureIsTold)
{
    TTempDir dir;
    TStingyIo io;
    const std::string path = dir.File("details.csv");
    // The two records make 12 and 13 bytes, 25 together, so at 3 bytes a call at least nine writes
    // must succeed after the two interrupted ones.
    const std::string content = CsvRecord({"Name", "Beats"}) + CsvRecord({"a,b.wav", "8"});
    ASSERT_FALSE(WriteWhole(io, path, content));
    EXPECT_EQ(ReadText(path), content);

    // The report saved above is still at this path, so the failed save must remove that one too
    // and not just its own bytes.
    io.Fail = TIoErrc::NoSpace;
    const TIoError error = WriteWhole(io, path, content);
    EXPECT_EQ(error.Code, TIoErrc::NoSpace);
    // rfind with position 0 looks at the start of the text alone, so this checks the beginning of
    // the line and leaves the reason after the colon open.
    EXPECT_EQ(SavedLine(TKind::Csv, 2, path, error).rfind("Could not save " + path + ": ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(path)) << "no part of a report is left";

    EXPECT_EQ(WriteWhole(TFileIo::System(), dir.File("no/such/folder.txt"), "x").Code, TIoErrc::NotFound);
    EXPECT_EQ(WriteWhole(TFileIo::System(), dir.Path(), "x").Code, TIoErrc::IsFolder);
}

// Uses the writer part by part, where the test above hands over the whole content at once.
TEST(ReportFile, APartThatFailsTakesTheWholeFileAwayAndStopsTheRest)
{
    TTempDir dir;
    TStingyIo io;
    const std::string path = dir.File("details.csv");
    {
        TWriter writer(io, path);
        writer.Append("Name,Beats\r\n");
        // An empty part must neither count as a failure nor leave a trace in the file.
        writer.Append("");
        writer.Append("a.wav,8\r\n");
        // Closes the successful case; the inner scope then ends this writer before another one
        // opens the same path.
        ASSERT_FALSE(writer.Finish());
    }
    EXPECT_EQ(ReadText(path), "Name,Beats\r\na.wav,8\r\n");

    // The second part fails: the third is not written after a gap, and
    // nothing of the first stays.
    TWriter writer(io, path);
    writer.Append("Name,Beats\r\n");
    io.Fail = TIoErrc::NoSpace;
    writer.Append("a.wav,8\r\n");
    // Writing would work again from here, so a third part that was tried would reach the file. The
    // writer has to remember the earlier failure, and Finish still reports NoSpace.
    io.Fail = TIoErrc::None;
    writer.Append("b.wav,4\r\n");
    EXPECT_EQ(writer.Finish().Code, TIoErrc::NoSpace);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Given up on halfway (the list changed): nothing is left either.
    {
        TWriter abandoned(io, path);
        abandoned.Append("Name,Beats\r\n");
        // Takes the place of Finish: the part already appended must go as well.
        abandoned.Abandon();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The number counts lines for Text and files for Csv, and 1 takes the singular. An empty error
// means success; with an error the count does not appear in the line.
TEST(ReportFile, TheLineAfterASaveSaysWhatWasWritten)
{
    EXPECT_EQ(SavedLine(TKind::Text, 12, "/r/out.txt", {}), "Saved the output (12 lines) to /r/out.txt.");
    EXPECT_EQ(SavedLine(TKind::Csv, 1234, "/r/d.csv", {}), "Saved the details of 1,234 files to /r/d.csv.");
    EXPECT_EQ(SavedLine(TKind::Csv, 1, "/r/d.csv", {}), "Saved the details of 1 file to /r/d.csv.");
    EXPECT_EQ(SavedLine(TKind::Text, 1, "/dev/null", {TIoErrc::Other, 0}),
              "Could not save /dev/null: not a regular file.");
}

} // namespace
