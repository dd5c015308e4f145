// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths in the text output, written so that no file name can split a report
// line, reorder it, pass for a mark of it or reach the terminal as a control
// sequence.

#include <string>

// Whether a backslash is a character of names (POSIX) or the delimiter that
// no name holds (Windows). Both rules can be asked for on any machine; the
// default is the rule of the machine at hand.
enum class TEscapeRule { Posix, Windows };

#ifdef _WIN32
inline constexpr TEscapeRule HostEscapeRule = TEscapeRule::Windows;
#else
inline constexpr TEscapeRule HostEscapeRule = TEscapeRule::Posix;
#endif

// The bytes with every control and every invisible format character
// escaped, and the backslash itself so that the result reads back one way
// only:
//   \\ for a backslash (by the Windows rule, where it is the delimiter and no
//      name holds one, it stays as it is);
//   \a \b \t \n \v \f \r for those control characters;
//   \NNN, always three octal digits, for every other C0 control character,
//   for DEL (\177), for the C1 control characters U+0080 to U+009F (each of
//   their two UTF-8 bytes, e.g. \302\233) and for every byte that is not
//   part of well-formed UTF-8 (e.g. \377);
//   \uXXXX (four upper-case hex digits) or, past U+FFFF, \UXXXXXXXX (eight)
//   for the other characters that show nothing of their own but can change
//   how the text around them reads: the format characters (Unicode's Cf,
//   among them the bidirectional controls U+202A to U+202E and U+2066 to
//   U+2069, U+200E, U+200F, U+061C, U+00AD, U+200B to U+200D, U+FEFF and the
//   tags U+E0001 and U+E0020 to U+E007F) and the line and paragraph
//   separators U+2028 and U+2029.
// Everything else, spaces and printable UTF-8 included, stays as it is.
// This is the form for messages; paths in report lines take PathText.
std::string EscapedText(const std::string& bytes, TEscapeRule rule = HostEscapeRule);
// The same, appended to out.
void AppendEscapedText(std::string& out, const std::string& bytes, TEscapeRule rule = HostEscapeRule);

// A path as a report line shows it: as EscapedText writes it, unless it
// holds " (" or ": ", the text a line's mark starts with, or starts with a
// double quote. Such a path is put in double quotes, and inside them a
// double quote is \" and a backslash is \\ by either rule, so that the
// path ends at the first quote without a backslash before it and what
// follows is the line's own. By the Windows rule, where a backslash outside
// quotes is a delimiter, a path that needs any escape is quoted as well.
std::string PathText(const std::string& path, TEscapeRule rule = HostEscapeRule);
void AppendPathText(std::string& out, const std::string& path, TEscapeRule rule = HostEscapeRule);
