#pragma once
// Paths in the text output, written so that no file name can split a report
// line or reach the terminal as a control sequence.

#include <string>

// The bytes with every control character escaped, and the backslash itself
// so that the result reads back one way only:
//   \\ for a backslash (on Windows, where it is the delimiter and no name
//      holds one, it stays as it is);
//   \a \b \t \n \v \f \r for those control characters;
//   \NNN, always three octal digits, for every other C0 control character,
//   for DEL (\177), for the C1 control characters U+0080 to U+009F (each of
//   their two UTF-8 bytes, e.g. \302\233) and for every byte that is not
//   part of well-formed UTF-8 (e.g. \377).
// Everything else, spaces and printable UTF-8 included, stays as it is.
std::string EscapedText(const std::string& bytes);
// The same, appended to out.
void AppendEscapedText(std::string& out, const std::string& bytes);
