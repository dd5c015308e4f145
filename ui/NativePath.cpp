// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/NativePath.h"

#include <QByteArray>
#include <QFile>

namespace NativePath {

namespace {

// Splits, joins, compares and tidies paths held as raw bytes, and turns them into Qt text and
// back. The path style is passed down to the separator test, so one body of code serves both POSIX
// and Windows rules. ToDisplay and FromQt are the two halves of a round trip that SurvivesQt
// checks; ToShown writes escapes and is for reading only. The functions that return a string_view
// point into the caller's path, which must outlive the result.
char FoldAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Windows names ignore case and take either separator; POSIX names are bytes.
bool SameChar(char a, char b, TPathStyle style)
{
    if (style == TPathStyle::Posix)
        return a == b;
    // Tested before the letters, so that "/" equals "\" but a separator never equals another
    // character.
    if (IsSeparator(a, style) || IsSeparator(b, style))
        return IsSeparator(a, style) && IsSeparator(b, style);
    // Only a to z are folded; the bytes of letters outside ASCII have to match exactly.
    return FoldAscii(a) == FoldAscii(b);
}

bool EndsInSeparator(std::string_view path, TPathStyle style)
{
    return !path.empty() && IsSeparator(path.back(), style);
}

// Length of the well-formed UTF-8 sequence at path[i], or 0. Overlong forms,
// surrogates and code points past U+10FFFF are not well-formed.
std::size_t Utf8SequenceAt(std::string_view path, std::size_t i)
{
    // A plain char may be signed, and 0xE9 would then be negative and pass as less than 0x80.
    const auto byte = [path](std::size_t k) { return static_cast<unsigned char>(path[k]); };
    const unsigned char first = byte(i);
    if (first < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms, so
    // lead bytes begin at 0xC2.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        // E0 with a second byte below A0 would spell a code point under U+0800, which fits in two
        // bytes. ED with one above 9F would reach the surrogates: ED A0 80 would be U+D800.
        low = first == 0xE0 ? 0xA0 : low;
        high = first == 0xED ? 0x9F : high;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : low;
        high = first == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    // The length is tested first, so that a name cut off in the middle of a character is never
    // read past its end.
    if (i + length > path.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

// The code point of the well-formed sequence at path[i] of length n when it
// shows nothing of its own but can change how the text around it reads: a
// format character (the bidirectional controls among them) or a line or
// paragraph separator; otherwise 0.
char32_t HiddenCharacterAt(std::string_view path, std::size_t i, std::size_t n)
{
    // The mask keeps the lead byte's own bits. For E2 80 AE, n is 3 and the mask 0x0F, which
    // leaves 2; the next two bytes make it 0x80 and then 0x202E.
    char32_t code = static_cast<unsigned char>(path[i]) & (n == 1 ? 0x7F : 0x7F >> n);
    for (std::size_t k = 1; k < n; ++k)
        code = (code << 6) | (static_cast<unsigned char>(path[i + k]) & 0x3F);
    switch (QChar::category(code)) {
    case QChar::Other_Format:
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return code;
    default: return 0;
    }
}

} // namespace

bool IsSeparator(char c, TPathStyle style)
{
    return c == '/' || (style == TPathStyle::Windows && c == '\\');
}

char Separator(TPathStyle style)
{
    return style == TPathStyle::Windows ? '\\' : '/';
}

QString ToDisplay(std::string_view path, TPathStyle style)
{
    // Qt's own decoding of file names, the counterpart of encodeName in FromQt.
    if (style == TPathStyle::Posix)
        return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return text;
}

QString ToShown(std::string_view path, TPathStyle style)
{
    static const char Hex[] = "0123456789ABCDEF";
    QString text;
    text.reserve(static_cast<qsizetype>(path.size()));
    std::size_t plain = 0; // where the bytes not yet added start
    const auto addPlain = [&](std::size_t end) {
        text += QString::fromUtf8(path.data() + plain, static_cast<qsizetype>(end - plain));
    };
    for (std::size_t i = 0; i < path.size();) {
        const auto c = static_cast<unsigned char>(path[i]);
        const std::size_t n = Utf8SequenceAt(path, i);
        const char32_t hidden = n > 0 ? HiddenCharacterAt(path, i, n) : 0;
        // Steps over whole sequences, so a plain run never ends inside a character. Ill-formed
        // bytes, hidden characters and a POSIX backslash end the run and are written below.
        if (n > 0 && !hidden && !(c == '\\' && style == TPathStyle::Posix)) {
            i += n;
            continue;
        }
        addPlain(i);
        if (hidden > 0x7F) {
            // Shown by its number, so that it neither reorders nor splits
            // the line that holds the name.
            text += hidden > 0xFFFF ? QStringLiteral("\\U") : QStringLiteral("\\u");
            text += QString::number(static_cast<uint>(hidden), 16)
                        .toUpper()
                        .rightJustified(hidden > 0xFFFF ? 8 : 4, QLatin1Char('0'));
            plain = i += n;
            continue;
        }
        // Only a POSIX backslash gets here well-formed and not hidden. Otherwise the byte is
        // written in hex: 0xE9 picks digits 14 and 9, giving \xE9.
        if (n > 0 && !hidden) {
            text += QStringLiteral("\\\\");
        } else {
            text += QStringLiteral("\\x");
            text += QLatin1Char(Hex[c >> 4]);
            text += QLatin1Char(Hex[c & 0xF]);
        }
        // Moves on by one byte only, so a well-formed character right after a stray byte is still
        // recognised.
        plain = ++i;
    }
    addPlain(path.size());
    if (style == TPathStyle::Windows)
        text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return text;
}

std::string FromQt(const QString& path, TPathStyle style)
{
    if (style == TPathStyle::Posix)
        return QFile::encodeName(path).toStdString();
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return native.toUtf8().toStdString();
}

bool SurvivesQt(std::string_view path, TPathStyle style)
{
    // ToDisplay and FromQt turn "/" into "\" on Windows; the same change is made here so that it
    // does not count as a loss.
    std::string native(path);
    if (style == TPathStyle::Windows)
        for (char& c : native)
            if (c == '/')
                c = '\\';
    return FromQt(ToDisplay(path, style), style) == native;
}

std::size_t NameStart(std::string_view path, TPathStyle style)
{
    // Counts down from the size so that the unsigned index can stop at 0. A path that ends in a
    // separator has an empty name: "a/b/" gives 4.
    for (std::size_t i = path.size(); i > 0; --i) {
        const char c = path[i - 1];
        if (IsSeparator(c, style) || (style == TPathStyle::Windows && c == ':'))
            return i;
    }
    return 0;
}

std::string_view NamePart(std::string_view path, TPathStyle style)
{
    return path.substr(NameStart(path, style));
}

std::string Join(std::string_view folder, std::string_view name, TPathStyle style)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    // An empty folder gets no separator, since "x.wav" would otherwise become "/x.wav", a path
    // from the root.
    if (!folder.empty() && !EndsInSeparator(folder, style))
        path.push_back(Separator(style));
    path.append(name);
    return path;
}

bool Holds(std::string_view root, std::string_view path, TPathStyle style)
{
    if (root.empty() || path.size() < root.size())
        return false;
    for (std::size_t i = 0; i < root.size(); ++i)
        if (!SameChar(root[i], path[i], style))
            return false;
    // A matching prefix is not enough: "/a/b" must not hold "/a/bc", where the next character is
    // "c". The equal sizes are tested first, so the index stays inside path.
    return path.size() == root.size() || EndsInSeparator(root, style) || IsSeparator(path[root.size()], style);
}

std::string_view RelativeFolder(std::string_view path, std::string_view root, TPathStyle style)
{
    std::size_t end = NameStart(path, style);
    std::size_t start = 0;
    // For "/w/a/b/x.wav" below "/w", end starts at 7 and start at 2; the loops bring them to 6 and
    // 3, which leaves "a/b". When path is root itself, start may lie past end, and substr then
    // begins at the end of path and gives an empty view.
    if (Holds(root, path, style)) {
        start = root.size();
        while (start < end && IsSeparator(path[start], style))
            ++start;
    }
    while (end > start && IsSeparator(path[end - 1], style))
        --end;
    return path.substr(start, end - start);
}

std::string Tidy(std::string_view path, TPathStyle style)
{
    std::string tidy;
    tidy.reserve(path.size());
    std::size_t i = 0;
    // A Windows share ("\\server\share") keeps its two leading separators.
    if (style == TPathStyle::Windows && path.size() >= 2 && IsSeparator(path[0], style) &&
        IsSeparator(path[1], style)) {
        tidy.append(2, '\\');
        i = 2;
    }
    for (; i < path.size(); ++i) {
        const char c = path[i];
        if (IsSeparator(c, style)) {
            // Looks at what has been written, not at the input, so further separators after a
            // share's first two are dropped as well.
            if (!EndsInSeparator(tidy, style))
                tidy.push_back(Separator(style));
        } else {
            tidy.push_back(c);
        }
    }
    const bool driveRoot = style == TPathStyle::Windows && tidy.size() == 3 && tidy[1] == ':';
    // On Windows "C:/x//y/" has become "C:\x\y\" by now and loses its last character. "/", "C:\"
    // and a bare "\\" keep theirs.
    if (tidy.size() > 1 && EndsInSeparator(tidy, style) && !driveRoot && tidy != "\\\\")
        tidy.pop_back();
    // "C:" alone names the drive's current folder, not its root; a drive
    // root is always written with its separator.
    if (style == TPathStyle::Windows && tidy.size() == 2 && tidy[1] == ':')
        tidy.push_back('\\');
    return tidy;
}

} // namespace NativePath

QString FileNamePart(const std::string& path)
{
    return NativePath::ToShown(NativePath::NamePart(path));
}

QString DisplayPath(const std::string& path)
{
    return NativePath::ToShown(path);
}

QString RelativeFolder(const std::string& path, const std::string& root)
{
    return NativePath::ToShown(NativePath::RelativeFolder(path, root));
}
