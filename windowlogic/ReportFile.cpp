// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/ReportFile.h"

#include "engine/StampPreview.h"

#include <algorithm>
#include <cctype>

namespace ReportFile {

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

TKind KindOf(std::string_view path)
{
    constexpr std::string_view csv = ".csv";
    const bool table = path.size() > csv.size() &&
                       std::equal(csv.begin(), csv.end(), path.end() - csv.size(),
                                  [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    return table ? TKind::Csv : TKind::Text;
}

TIoError WriteWhole(TFileIo& io, const std::string& path, std::string_view content)
{
    TFileHandle handle = NoFileHandle;
    TIoError error = io.CreateNew(path.c_str(), handle);
    if (error.Code == TIoErrc::Exists) {
        error = io.Open(path.c_str(), TOpenMode::ReadWrite, handle);
        if (!error) {
            TFileStat stat;
            error = io.Fstat(handle, stat);
            // A device or a pipe under that name is nothing to cut or fill.
            if (!error && !stat.IsRegular)
                error = TIoError{TIoErrc::Other, 0};
            if (!error)
                error = io.Truncate(handle, 0);
            if (error) {
                io.Close(handle);
                return error;
            }
        }
    }
    if (error)
        return error;
    std::uint64_t offset = 0;
    while (offset < content.size()) {
        std::size_t done = 0;
        error = io.Write(handle, content.data() + offset, content.size() - offset, offset, done);
        if (error.Code == TIoErrc::Interrupted)
            continue;
        if (!error && done == 0)
            error = TIoError{TIoErrc::NoSpace, 0};
        if (error)
            break;
        offset += done;
    }
    const TIoError closed = io.Close(handle);
    if (!error)
        error = closed;
    // Part of a report would read as the whole of a shorter one: none is
    // left behind.
    if (error)
        io.Remove(path.c_str());
    return error;
}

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
