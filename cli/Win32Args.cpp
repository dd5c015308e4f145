// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Win32Args.h"

#include "platform/Win32Text.h"

#include <windows.h>

#include <algorithm>

namespace {

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// The runtime's split, undone where a quote closed a path early.
std::vector<std::wstring> MendQuotes(const std::vector<std::wstring>& args)
{
    std::vector<std::wstring> out;
    for (const std::wstring& arg : args) {
        const std::size_t quote = arg.find(L'"');
        if (quote == std::wstring::npos) {
            out.push_back(arg);
            continue;
        }
        if (quote > 0)
            out.push_back(arg.substr(0, quote) + L"\\");
        // What the user typed after the closing quote, split as the line was.
        std::wstring word;
        for (std::size_t i = quote + 1; i <= arg.size(); ++i) {
            if (i == arg.size() || IsSpace(arg[i]) || arg[i] == L'"') {
                if (!word.empty())
                    out.push_back(word);
                word.clear();
            } else {
                word.push_back(arg[i]);
            }
        }
    }
    return out;
}

// The names matching a pattern in its last part, each after the folder part
// as typed; none when nothing matches.
std::vector<std::wstring> Expand(const std::wstring& pattern)
{
    const std::size_t cut = pattern.find_last_of(L"\\/:");
    const std::wstring folder = cut == std::wstring::npos ? L"" : pattern.substr(0, cut + 1);
    if (folder.find_first_of(L"*?") != std::wstring::npos)
        return {};
    std::wstring longPattern;
    if (!Win32LongPath(WideToUtf8(pattern), longPattern))
        return {};
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileExW(longPattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return {};
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            names.emplace_back(name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    // The order the program lists a folder in: ignoring case as NTFS does.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const int order =
            ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE);
        return order == CSTR_EQUAL ? a < b : order == CSTR_LESS_THAN;
    });
    for (std::wstring& name : names)
        name = folder + name;
    return names;
}

std::string WithBackslashes(std::string path)
{
    // Paths are printed as given, so a "/" typed in one becomes the "\"
    // Windows users read.
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

} // namespace

std::vector<std::string> UserArguments(const std::vector<std::wstring>& args)
{
    std::vector<std::string> out;
    if (args.empty())
        return out;
    out.push_back(WideToUtf8(args[0]));
    bool pathsOnly = false;
    const std::vector<std::wstring> mended = MendQuotes(std::vector<std::wstring>(args.begin() + 1, args.end()));
    for (const std::wstring& arg : mended) {
        const bool option = !pathsOnly && !arg.empty() && arg[0] == L'-';
        if (option) {
            pathsOnly = arg == L"--";
            out.push_back(WideToUtf8(arg));
            continue;
        }
        if (arg.find_first_of(L"*?") != std::wstring::npos) {
            const std::vector<std::wstring> names = Expand(arg);
            for (const std::wstring& name : names)
                out.push_back(WithBackslashes(WideToUtf8(name)));
            if (!names.empty())
                continue;
        }
        out.push_back(WithBackslashes(WideToUtf8(arg)));
    }
    return out;
}
