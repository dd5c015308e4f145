// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

// Turns bytes and numbers into text for JSON, with no state kept between calls. IsValidUtf8 and
// JsonString walk their input by the length this function returns: at 0 the first gives up, while
// the second replaces one byte and goes on. Both keep i below the size, since the first byte is
// read before any length check.
std::size_t Utf8SequenceAt(const std::string& s, std::size_t i)
{
    const auto byte = [&s](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // E0 with a second byte below A0 would be overlong: E0 9F BF is only U+07FF, which fits in
        // two bytes.
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below: E2 82 at the very end gives len 3 with two bytes left, so
    // 0.
    if (i + len > s.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return len;
}

bool IsValidUtf8(const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8SequenceAt(bytes, i);
        if (!n)
            return false;
        i += n;
    }
    return true;
}

std::string JsonString(const std::string& bytes)
{
    static const char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8SequenceAt(bytes, i);
        if (!n) {
            out += "\xEF\xBF\xBD";
            // Steps over one byte, not the length its lead byte promised: E2 82 41 gives two
            // U+FFFD and then "A".
            ++i;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += Hex[c >> 4];
            out += Hex[c & 15];
        } else {
            out.append(bytes, i, n);
        }
        i += n;
    }
    out += '"';
    return out;
}

std::string HexBytes(const std::string& bytes)
{
    static const char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += Hex[c >> 4];
        out += Hex[c & 15];
    }
    return out;
}

std::string JsonFloat(float value)
{
    if (!std::isfinite(value))
        return "null";
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    // to_chars writes no terminating null, so res.ptr marks the end.
    return std::string(buf, res.ptr);
}

std::string JsonDouble(double value)
{
    if (!std::isfinite(value))
        return "null";
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}
