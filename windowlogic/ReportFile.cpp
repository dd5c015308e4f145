// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/ReportFile.h"

#include "engine/StampPreview.h"

#include <algorithm>
#include <cctype>

namespace ReportFile {

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// 5" kick, loud becomes "5"" kick, loud".
std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvRecord(const std::vector<std::string>& fields)
{
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            record += ',';
        record += CsvField(fields[i]);
    }
    record += "\r\n";
    return record;
}

std::string TextFile(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The case of the ending does not matter: "a.CSV" is a table. A bare ".csv" is text; the size
// check also keeps the comparison from starting before the path does.
TKind KindOf(std::string_view path)
{
    constexpr std::string_view csv = ".csv";
    const bool table = path.size() > csv.size() &&
                       std::equal(csv.begin(), csv.end(), path.end() - csv.size(),
                                  [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    return table ? TKind::Csv : TKind::Text;
}

// A failure to open needs no check here: Append does nothing after an error, and Finish returns
// it.
TIoError WriteWhole(TFileIo& io, const std::string& path, std::string_view content)
{
    TWriter writer(io, path);
    writer.Append(content);
    return writer.Finish();
}

// Creates the file, or empties a regular one already there. Once Opened is set, the file counts as
// this writer's own: a later failure removes it, even if it existed before.
TWriter::TWriter(TFileIo& io, std::string path) : Io(io), Path(std::move(path))
{
    Error = Io.CreateNew(Path.c_str(), Handle);
    if (Error.Code == TIoErrc::Exists) {
        Error = Io.Open(Path.c_str(), TOpenMode::ReadWrite, Handle);
        if (!Error) {
            TFileStat stat;
            Error = Io.Fstat(Handle, stat);
            // A device or a pipe under that name is nothing to cut or fill.
            if (!Error && !stat.IsRegular)
                Error = TIoError{TIoErrc::Other, 0};
            if (!Error)
                Error = Io.Truncate(Handle, 0);
            if (Error) {
                // Not ours to take away: it was there before.
                Io.Close(Handle);
                // Keeps the destructor and Finish from closing the handle a second time.
                Handle = NoFileHandle;
                return;
            }
        }
    }
    Opened = !Error;
}

// A writer dropped without Finish leaves no file behind; after Finish there is no handle and
// nothing to do.
TWriter::~TWriter()
{
    if (Handle != NoFileHandle)
        Abandon();
}

void TWriter::Append(std::string_view part)
{
    std::size_t at = 0;
    while (!Error && at < part.size()) {
        std::size_t done = 0;
        const TIoError error = Io.Write(Handle, part.data() + at, part.size() - at, Offset, done);
        // Tries again from the same position, without counting anything as written.
        if (error.Code == TIoErrc::Interrupted)
            continue;
        // A write that reports neither an error nor a byte would repeat forever, so it is taken as
        // a full disk. A short write goes on: 4 of 10 bytes done leaves 6 to write from 4.
        Error = !error && done == 0 ? TIoError{TIoErrc::NoSpace, 0} : error;
        at += done;
        Offset += done;
    }
}

TIoError TWriter::Finish()
{
    if (Handle != NoFileHandle) {
        const TIoError closed = Io.Close(Handle);
        Handle = NoFileHandle;
        // Closing can be the first to report a failed write, but an earlier error says more and is
        // kept.
        if (!Error)
            Error = closed;
    }
    // Part of a report would read as the whole of a shorter one: none is
    // left behind.
    if (Error && Opened)
        Io.Remove(Path.c_str());
    // A second Finish returns the same result and removes nothing.
    Opened = false;
    return Error;
}

void TWriter::Abandon()
{
    // Without an error Finish would keep the partial file.
    if (!Error)
        Error = TIoError{TIoErrc::Other, 0};
    Finish();
}

// The count is of files for a table and of lines for text.
std::string SavedLine(TKind kind, std::size_t count, const std::string& shownPath, const TIoError& error)
{
    if (error) {
        // The one error decided here rather than by the system.
        const std::string reason =
            error.Code == TIoErrc::Other && error.Native == 0 ? "not a regular file" : IoErrorText(error);
        return "Could not save " + shownPath + ": " + reason + ".";
    }
    if (kind == TKind::Csv)
        return "Saved the details of " + GroupedNumber(count) + (count == 1 ? " file" : " files") + " to " + shownPath +
               ".";
    return "Saved the output (" + GroupedNumber(count) + (count == 1 ? " line" : " lines") + ") to " + shownPath + ".";
}

} // namespace ReportFile
