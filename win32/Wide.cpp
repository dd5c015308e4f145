// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/Wide.h"

#include "platform/Win32Text.h"

std::wstring Wide(std::string_view utf8)
{
    std::wstring out;
    if (Utf8ToWide(utf8, out))
        return out;
    // Only text the program made itself comes here unchecked; say what is
    // broken rather than show nothing.
    out.clear();
    for (unsigned char c : utf8)
        out.push_back(c < 0x80 ? static_cast<wchar_t>(c) : L'\xFFFD');
    return out;
}

std::string Utf8(std::wstring_view wide)
{
    return WideToUtf8(wide);
}

std::wstring ShownPath(std::string_view path)
{
    std::wstring shown = Wide(path);
    for (wchar_t& c : shown)
        if (c == L'/')
            c = L'\\';
    return shown;
}

std::wstring JoinLines(const std::vector<std::string>& lines)
{
    std::wstring text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += L"\r\n";
        text += Wide(lines[i]);
    }
    return text;
}
