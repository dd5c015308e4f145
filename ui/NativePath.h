// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths as the window handles them: native bytes, exactly as the file system
// gave them, turned into text only to be shown. On POSIX the bytes are the
// file system's own and "/" is the only separator; on Windows they are UTF-8
// with "\" as the separator, and "/" is taken as one too, as the system does.
//
// Every function takes the spelling rule as a value, so that both rules can
// be checked on any machine; the default is the rule of the machine at hand.

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <string>
#include <string_view>

enum class TPathStyle { Posix, Windows };

#if defined(Q_OS_WIN)
inline constexpr TPathStyle HostPathStyle = TPathStyle::Windows;
#else
inline constexpr TPathStyle HostPathStyle = TPathStyle::Posix;
#endif

namespace NativePath {

bool IsSeparator(char c, TPathStyle style = HostPathStyle);
// The separator this program writes between a folder and a name.
char Separator(TPathStyle style = HostPathStyle);

// Native bytes as the text Qt takes for a path (a watcher, a link to open,
// the clipboard). POSIX bytes that are no UTF-8 come out with U+FFFD in
// their place, so the text may not lead back to the same bytes.
QString ToDisplay(std::string_view path, TPathStyle style = HostPathStyle);
// Native bytes as text to show, one text for each path: a byte that is not
// part of well-formed UTF-8 is shown as \xHH ("caf\xE9 loop.wav"), never as
// U+FFFD, which a name may hold itself. On POSIX, where a name may hold a
// backslash, its own backslash is shown doubled, so that no name reads as
// another's escape. A character that shows nothing of its own but can
// reorder or split the line that holds the name (a control, a format
// character such as U+202E, a line or paragraph separator) is shown by its
// number: \xHH for an ASCII control, \uXXXX or \UXXXXXXXX past U+FFFF for
// the others. On Windows "/" is shown as "\", as in ToDisplay.
QString ToShown(std::string_view path, TPathStyle style = HostPathStyle);
// A path Qt gave (a dialog, a watcher, a volume list) as native bytes.
std::string FromQt(const QString& path, TPathStyle style = HostPathStyle);
// Whether the text of these bytes leads back to them exactly, so that the
// path may be handed to Qt (a watcher, a link to open) and mean this folder.
bool SurvivesQt(std::string_view path, TPathStyle style = HostPathStyle);

// Where the last part of a path starts: after the last separator, or on
// Windows after a drive's ":" ("C:loop.wav").
std::size_t NameStart(std::string_view path, TPathStyle style = HostPathStyle);
std::string_view NamePart(std::string_view path, TPathStyle style = HostPathStyle);

// A folder and a name in it; no second separator after a root that ends in
// one ("/", "C:\").
std::string Join(std::string_view folder, std::string_view name, TPathStyle style = HostPathStyle);

// The folder part of path below root, without separators at either end:
// "sub/deeper" for root/sub/deeper/x.wav, empty for root's own files. A path
// that does not lie below root gives its whole folder part.
std::string_view RelativeFolder(std::string_view path, std::string_view root, TPathStyle style = HostPathStyle);

// Whether path is root itself or lies below it.
bool Holds(std::string_view root, std::string_view path, TPathStyle style = HostPathStyle);

// Doubled separators made one and a trailing separator dropped, except the
// one that a root needs ("/", "C:\"); "." and ".." are left as they are. On
// Windows every "/" becomes "\".
std::string Tidy(std::string_view path, TPathStyle style = HostPathStyle);

} // namespace NativePath

// The window's texts of a path, by the rule of the machine at hand, as
// ToShown writes them.
QString FileNamePart(const std::string& path);
QString DisplayPath(const std::string& path);
QString RelativeFolder(const std::string& path, const std::string& root);
