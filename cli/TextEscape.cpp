// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TextEscape.h"

#include "cli/JsonText.h"

#include <cstdint>

namespace {

void AppendOctal(std::string& out, unsigned char c)
{
    out += '\\';
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

void AppendCodePoint(std::string& out, std::uint32_t c)
{
    static const char Hex[] = "0123456789ABCDEF";
    const int digits = c > 0xFFFF ? 8 : 4;
    out += '\\';
    out += digits == 8 ? 'U' : 'u';
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += Hex[(c >> shift) & 0xF];
}

// The format characters (Unicode 15.1's Cf) and the line and paragraph
// separators: none shows a glyph of its own, and each can hide, join, split
// or reorder the text beside it.
bool IsInvisibleFormat(std::uint32_t c)
{
    static const struct {
        std::uint32_t First, Last;
    } Ranges[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    if (c < 0xAD)
        return false;
    for (const auto& r : Ranges)
        if (c >= r.First && c <= r.Last)
            return true;
    return false;
}

std::uint32_t CodePointAt(const std::string& bytes, std::size_t i, std::size_t n)
{
    const auto b = [&bytes, i](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + k]));
    };
    if (n == 2)
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (n == 3)
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

bool PlainAscii(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && c != '\\' && c != '"';
}

// Writes bytes[i...] escaped; returns whether any escape was written. With
// quoted, a backslash is always doubled and a double quote escaped.
bool AppendEscaped(std::string& out, const std::string& bytes, TEscapeRule rule, bool quoted)
{
    // Most paths are printable ASCII throughout: they go as they are, at once.
    std::size_t plain = 0;
    while (plain < bytes.size() && PlainAscii(static_cast<unsigned char>(bytes[plain])))
        ++plain;
    out.append(bytes, 0, plain);
    bool escaped = false;
    for (std::size_t i = plain; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = Utf8SequenceAt(bytes, i);
        if (n > 1) {
            const std::uint32_t code = CodePointAt(bytes, i, n);
            if (code < 0xA0) {
                // U+0080 to U+009F: C2 80 to C2 9F.
                AppendOctal(out, c);
                AppendOctal(out, static_cast<unsigned char>(bytes[i + 1]));
                escaped = true;
            } else if (IsInvisibleFormat(code)) {
                AppendCodePoint(out, code);
                escaped = true;
            } else {
                out.append(bytes, i, n);
            }
            i += n;
            continue;
        }
        ++i;
        if (n == 1 && PlainAscii(c)) {
            out += static_cast<char>(c);
            continue;
        }
        if (c == '\\' || c == '"') {
            // By the Windows rule a backslash is the delimiter, never part of
            // a name: outside quotes it is printed as it is. Outside quotes a
            // double quote needs no escape, for only a path's first
            // character can open them.
            const bool escape = quoted || (c == '\\' && rule == TEscapeRule::Posix);
            if (escape)
                out += '\\';
            out += static_cast<char>(c);
            escaped = escaped || escape;
            continue;
        }
        escaped = true;
        switch (c) {
        case '\a': out += "\\a"; continue;
        case '\b': out += "\\b"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\v': out += "\\v"; continue;
        case '\f': out += "\\f"; continue;
        case '\r': out += "\\r"; continue;
        default: AppendOctal(out, c); continue;
        }
    }
    return escaped;
}

bool HoldsMarkText(const std::string& path)
{
    return (!path.empty() && path[0] == '"') || path.find(" (") != std::string::npos ||
           path.find(": ") != std::string::npos;
}

} // namespace

std::string EscapedText(const std::string& bytes, TEscapeRule rule)
{
    std::string out;
    out.reserve(bytes.size());
    AppendEscapedText(out, bytes, rule);
    return out;
}

void AppendEscapedText(std::string& out, const std::string& bytes, TEscapeRule rule)
{
    AppendEscaped(out, bytes, rule, false);
}

std::string PathText(const std::string& path, TEscapeRule rule)
{
    std::string out;
    out.reserve(path.size());
    AppendPathText(out, path, rule);
    return out;
}

void AppendPathText(std::string& out, const std::string& path, TEscapeRule rule)
{
    const std::size_t start = out.size();
    if (!HoldsMarkText(path)) {
        // By the POSIX rule every escape starts with a backslash that no
        // name's own backslash is taken for; by the Windows rule only quotes
        // make that so.
        if (!AppendEscaped(out, path, rule, false) || rule == TEscapeRule::Posix)
            return;
        out.resize(start);
    }
    out += '"';
    AppendEscaped(out, path, rule, true);
    out += '"';
}
