// SPDX-License-Identifier: GPL-3.0-or-later
// Paths in the command line's text output: no name can split a line or send
// a control sequence to the terminal, and the escaped text reads back one way.

#include "cli/TextEscape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <utility>

namespace {

struct TEscapeCase {
    const char* Label;
    std::string In;
    std::string Want;
};

const TEscapeCase Cases[] = {
    {"Plain", "/home/me/Loops/kick 01.wav", "/home/me/Loops/kick 01.wav"},
    {"Empty", "", ""},
    {"Backslash", "a\\b", "a\\\\b"},
    {"BackslashBeforeN", "a\\n", "a\\\\n"},
    {"Newline", "a\nb.wav", "a\\nb.wav"},
    {"NamedControls", std::string("\a\b\t\n\v\f\r"), "\\a\\b\\t\\n\\v\\f\\r"},
    {"Escape", "x\033[31mred", "x\\033[31mred"},
    {"EscapeBeforeDigit", "\0331", "\\0331"},
    {"Nul", std::string("a\0b", 3), "a\\000b"},
    {"OtherC0", "\x01\x1f", "\\001\\037"},
    {"Delete", "a\x7f", "a\\177"},
    {"Utf8Kept", "\xc3\xa4 \xe2\x82\xac \xf0\x9f\x8e\xb5", "\xc3\xa4 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
    {"FirstPrintableAfterC1", "\xc2\xa0", "\xc2\xa0"},
    {"C1Controls", "\xc2\x80\xc2\x9b", "\\302\\200\\302\\233"},
    {"LoneByte", "a\xff", "a\\377"},
    {"BareC1Byte", "\x9b", "\\233"},
    {"CutSequence", "a\xe2\x82", "a\\342\\202"},
    {"Overlong", "\xc0\xaf", "\\300\\257"},
    {"Surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
    // Characters that show nothing themselves but reorder, hide or split
    // the text around them.
    {"RightToLeftOverride",
     "x\xe2\x80\xae"
     "vaw.exe",
     "x\\u202Evaw.exe"},
    {"BidiMarksAndIsolates", "\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9\xd8\x9c",
     "\\u200E\\u200F\\u202A\\u2066\\u2069\\u061C"},
    {"LineAndParagraphSeparators",
     "a\xe2\x80\xa8"
     "b\xe2\x80\xa9",
     "a\\u2028b\\u2029"},
    {"InvisibleFormat", "\xc2\xad\xe2\x80\x8b\xe2\x80\x8d\xe2\x81\xa0\xe2\x81\xa4\xef\xbb\xbf\xef\xbf\xb9\xef\xbf\xbb",
     "\\u00AD\\u200B\\u200D\\u2060\\u2064\\uFEFF\\uFFF9\\uFFFB"},
    {"OtherFormatRanges", "\xd8\x80\xdb\x9d\xe1\xa0\x8e\xf0\x93\x90\xb0\xf0\x93\x90\xbf\xf0\x9d\x85\xba",
     "\\u0600\\u06DD\\u180E\\U00013430\\U0001343F\\U0001D17A"},
    {"Tags", "\xf3\xa0\x80\x81\xf3\xa0\x80\xa0\xf3\xa0\x81\xbf", "\\U000E0001\\U000E0020\\U000E007F"},
    // Their neighbours are shown: spaces, unassigned code points, symbols.
    {"NeighboursKept", "\xc2\xae \xe2\x80\x8a \xe2\x80\xaf \xe2\x81\xa5 \xef\xbf\xbc \xf3\xa0\x82\x80",
     "\xc2\xae \xe2\x80\x8a \xe2\x80\xaf \xe2\x81\xa5 \xef\xbf\xbc \xf3\xa0\x82\x80"},
    // A quote has nothing to close outside a quoted path.
    {"QuoteKept", "a\"b.wav", "a\"b.wav"},
};

void PrintTo(const TEscapeCase& c, std::ostream* os)
{
    *os << c.Label;
}

class Escape : public ::testing::TestWithParam<TEscapeCase> {};

TEST_P(Escape, WritesTheBytesOneWayOnly)
{
    EXPECT_EQ(EscapedText(GetParam().In), GetParam().Want);
}

INSTANTIATE_TEST_SUITE_P(Bytes, Escape, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Appends the character the escape at text[i] (just after its backslash)
// stands for; returns where the text goes on.
std::size_t ReadEscape(const std::string& text, std::size_t i, std::string& out)
{
    const char e = text.at(i);
    const std::string named = "abtnvfr", value = "\a\b\t\n\v\f\r";
    if (e == '\\' || e == '"') {
        out += e;
        return i + 1;
    }
    if (named.find(e) != std::string::npos) {
        out += value[named.find(e)];
        return i + 1;
    }
    if (e == 'u' || e == 'U') {
        const std::size_t digits = e == 'u' ? 4 : 8;
        const auto c = static_cast<std::uint32_t>(std::stoul(text.substr(i + 1, digits), nullptr, 16));
        EXPECT_EQ(text.substr(i + 1, digits).size(), digits);
        EXPECT_EQ(c > 0xFFFF, e == 'U') << "one spelling per character";
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (c & 0x3F));
        return i + 1 + digits;
    }
    out += static_cast<char>((text.at(i) - '0') * 64 + (text.at(i + 1) - '0') * 8 + (text.at(i + 2) - '0'));
    return i + 3;
}

// Whether text holds, unescaped, a byte or a character that escaping is to
// keep out of the output.
void ExpectNothingRaw(const std::string& text)
{
    for (const char c : text)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << "raw control byte " << int(c);
    for (const char* raw : {"\xe2\x80\xae", "\xe2\x80\x8f", "\xe2\x80\xa8", "\xe2\x81\xa6", "\xf3\xa0\x80\x81"})
        EXPECT_EQ(text.find(raw), std::string::npos) << "raw format character";
}

// Reads the escapes back; the escaped text holds no control byte at all.
std::string Unescaped(const std::string& text)
{
    ExpectNothingRaw(text);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\')
            i = ReadEscape(text, i + 1, out);
        else
            out += text[i++];
    }
    return out;
}

TEST(Escape, EveryByteReadsBack)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    all += "\\\\n\\0\xc2\x85\xc3\xa4\xe2\x80\xae\xf3\xa0\x80\x81\\u202E\\U000E0001";
    EXPECT_EQ(Unescaped(EscapedText(all)), all);
}

// ---------------------------------------------------------------- report lines

struct TPathCase {
    const char* Label;
    TEscapeRule Rule;
    std::string In;
    std::string Want;
};

constexpr TEscapeRule Posix = TEscapeRule::Posix;
constexpr TEscapeRule Windows = TEscapeRule::Windows;

const TPathCase PathCases[] = {
    {"Plain", Posix, "/home/me/Loops/kick 01.wav", "/home/me/Loops/kick 01.wav"},
    {"PlainWindows", Windows, "C:\\Loops\\kick 01.wav", "C:\\Loops\\kick 01.wav"},
    {"EscapedButNotQuoted", Posix, "/a/x\xe2\x80\xae.wav", "/a/x\\u202E.wav"},
    {"ReadsAsASkip", Posix, "/a/x (not changed: read-only).wav", "\"/a/x (not changed: read-only).wav\""},
    {"ReadsAsAShowLine", Posix, "/a/x.wav: no acid chunk.wav", "\"/a/x.wav: no acid chunk.wav\""},
    {"ParenthesisWithoutSpace", Posix, "/a/x(1).wav", "/a/x(1).wav"},
    {"LeadingQuote", Posix, "\"x.wav", "\"\\\"x.wav\""},
    {"QuotesAndBackslashesInside", Posix, "/a/\"b\\\" (c).wav", "\"/a/\\\"b\\\\\\\" (c).wav\""},
    {"EscapesInsideQuotes", Posix, "/a/x\n (y).wav", "\"/a/x\\n (y).wav\""},
    // By the Windows rule a backslash outside quotes is a delimiter, so a
    // path with an escape is quoted, its delimiters doubled inside.
    {"WindowsEscape", Windows, "C:\\Loops\\x\xe2\x80\xae.wav", "\"C:\\\\Loops\\\\x\\u202E.wav\""},
    {"WindowsLoneSurrogate", Windows, "C:\\a\\\xed\xa0\x80.wav", "\"C:\\\\a\\\\\\355\\240\\200.wav\""},
    {"WindowsReadsAsASkip", Windows, "C:\\Loops (1)\\kick.wav", "\"C:\\\\Loops (1)\\\\kick.wav\""},
    {"WindowsFolderNamedLikeAnEscape", Windows, "C:\\u202E\\kick.wav", "C:\\u202E\\kick.wav"},
};

void PrintTo(const TPathCase& c, std::ostream* os)
{
    *os << c.Label;
}

class QuotedPath : public ::testing::TestWithParam<TPathCase> {};

TEST_P(QuotedPath, OnlyWhereTheLineCouldBeMisread)
{
    EXPECT_EQ(PathText(GetParam().In, GetParam().Rule), GetParam().Want);
}

INSTANTIATE_TEST_SUITE_P(Paths, QuotedPath, ::testing::ValuesIn(PathCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Reads a report line as its reader would: the path, then the line's own
// text after it. A quoted path ends at its closing quote; any other path
// ends where " (" or ": " first starts.
std::pair<std::string, std::string> ReadLine(const std::string& line, TEscapeRule rule)
{
    ExpectNothingRaw(line);
    const bool quoted = !line.empty() && line[0] == '"';
    std::size_t end = line.size();
    if (!quoted)
        end = std::min({end, line.find(" ("), line.find(": ")});
    std::string path;
    std::size_t i = quoted ? 1 : 0;
    while (i < end) {
        const char c = line[i];
        if (quoted && c == '"')
            return {path, line.substr(i + 1)};
        if (c == '\\' && (quoted || rule == TEscapeRule::Posix))
            i = ReadEscape(line, i + 1, path);
        else
            path += line[i++];
    }
    EXPECT_FALSE(quoted) << "unclosed quote in " << line;
    return {path, line.substr(end)};
}

TEST(QuotedPath, NoNameForgesTheMarkAfterIt)
{
    const std::string names[] = {
        "x (not changed: read-only).wav",
        "x.wav: no acid chunk",
        "\"x.wav\" (not changed: missing)",
        "a\"b.wav",
        "a\\\" (b.wav",
        "a\\",
        "(x).wav",
        "x\xe2\x80\xae (vaw.ylno-daer :degnahc ton).wav",
        "x\xe2\x80\xa8 (not changed: missing).wav",
        "\xff (x).wav",
        "plain.wav",
    };
    const std::string marks[] = {"", " (not changed: read-only)", ": no acid chunk", " (no key in the name)"};
    for (const TEscapeRule rule : {Posix, Windows}) {
        for (const std::string& name : names) {
            for (const std::string& folder : {std::string(), std::string(rule == Posix ? "/a b/" : "C:\\a b\\")}) {
                for (const std::string& mark : marks) {
                    const std::string line = PathText(folder + name, rule) + mark;
                    EXPECT_EQ(ReadLine(line, rule), std::make_pair(folder + name, mark))
                        << line << (rule == Posix ? " (POSIX)" : " (Windows)");
                }
            }
        }
    }
}

} // namespace
