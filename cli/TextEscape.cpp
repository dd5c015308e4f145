#include "cli/TextEscape.h"

#include "cli/JsonText.h"

namespace {

void AppendOctal(std::string& out, unsigned char c)
{
    out += '\\';
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

} // namespace

std::string EscapedText(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    AppendEscapedText(out, bytes);
    return out;
}

void AppendEscapedText(std::string& out, const std::string& bytes)
{
    // Most paths are printable ASCII throughout: they go as they are, at once.
    std::size_t plain = 0;
    while (plain < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[plain]);
        if (c < 0x20 || c >= 0x7F || c == '\\')
            break;
        ++plain;
    }
    out.append(bytes, 0, plain);
    for (std::size_t i = plain; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = Utf8SequenceAt(bytes, i);
        if (n > 1) {
            // U+0080 to U+009F: C2 80 to C2 9F.
            if (n == 2 && c == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
                AppendOctal(out, c);
                AppendOctal(out, static_cast<unsigned char>(bytes[i + 1]));
            } else {
                out.append(bytes, i, n);
            }
            i += n;
            continue;
        }
        ++i;
        switch (c) {
#ifdef _WIN32
        // The delimiter, and never part of a name: printed as it is.
        case '\\': out += '\\'; continue;
#else
        case '\\': out += "\\\\"; continue;
#endif
        case '\a': out += "\\a"; continue;
        case '\b': out += "\\b"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\v': out += "\\v"; continue;
        case '\f': out += "\\f"; continue;
        case '\r': out += "\\r"; continue;
        default: break;
        }
        if (n == 0 || c < 0x20 || c == 0x7F)
            AppendOctal(out, c);
        else
            out += static_cast<char>(c);
    }
}
