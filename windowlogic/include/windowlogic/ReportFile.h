// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files File, Save Report... makes: the output box as plain text, and
// the details view's table as comma-separated values that spreadsheets read
// (a field is quoted when it holds a comma, a double quote or a line break,
// its own quotes doubled, and every record ends in CR LF), and the writing
// of either through the program's file calls.

#include "acid/FileIo.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ReportFile {

// One field, quoted when it must be.
std::string CsvField(std::string_view text);
// One record: the fields, joined by commas, then CR LF.
std::string CsvRecord(const std::vector<std::string>& fields);
// The output box's lines as a text file, each ended by a line feed.
std::string TextFile(const std::vector<std::string>& lines);

enum class TKind { Text, Csv };
// What a chosen file name asks for: a name ending in ".csv", in any case,
// asks for the table; any other for the text.
TKind KindOf(std::string_view path);

// Writes content as the whole of the file at path, made new or, when one is
// there already (the user agreed to replace it), cut to nothing first. A
// write that fails takes the file away again rather than leave part of it.
TIoError WriteWhole(TFileIo& io, const std::string& path, std::string_view content);

// The same, part by part, for a report too long to hold whole: the first
// failure is kept and the later parts are dropped; Finish closes the file,
// or takes it away after a failure, and Abandon takes it away whatever.
class TWriter {
public:
    TWriter(TFileIo& io, std::string path);
    ~TWriter();
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;
    void Append(std::string_view part);
    TIoError Finish();
    void Abandon();

private:
    TFileIo& Io;
    std::string Path;
    TFileHandle Handle = NoFileHandle;
    std::uint64_t Offset = 0;
    TIoError Error;
    bool Opened = false;
};

// What the output box says after a save: "Saved the output (12 lines) to
// PATH.", "Saved the details of 1,234 files to PATH.", or "Could not save
// PATH: REASON." shownPath is the path as the window shows it.
std::string SavedLine(TKind kind, std::size_t count, const std::string& shownPath, const TIoError& error);

} // namespace ReportFile
