// Paths in the command line's text output: no name can split a line or send
// a control sequence to the terminal, and the escaped text reads back one way.

#include "cli/TextEscape.h"

#include <gtest/gtest.h>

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
};

class Escape : public ::testing::TestWithParam<TEscapeCase> {};

TEST_P(Escape, WritesTheBytesOneWayOnly)
{
    EXPECT_EQ(EscapedText(GetParam().In), GetParam().Want);
}

INSTANTIATE_TEST_SUITE_P(Bytes, Escape, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Reads the escapes back; the escaped text holds no control byte at all.
std::string Unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        EXPECT_FALSE(c < 0x20 || c == 0x7f) << "raw control byte " << int(c);
        if (c != '\\') {
            out += text[i];
            continue;
        }
        const char e = text.at(++i);
        const std::string named = "abtnvfr", value = "\a\b\t\n\v\f\r";
        if (e == '\\')
            out += '\\';
        else if (named.find(e) != std::string::npos)
            out += value[named.find(e)];
        else {
            out += static_cast<char>((text.at(i) - '0') * 64 + (text.at(i + 1) - '0') * 8 + (text.at(i + 2) - '0'));
            i += 2;
        }
    }
    return out;
}

TEST(Escape, EveryByteReadsBack)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    all += "\\\\n\\0\xc2\x85\xc3\xa4";
    EXPECT_EQ(Unescaped(EscapedText(all)), all);
}

} // namespace
