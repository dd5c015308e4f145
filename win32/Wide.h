// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text between the program, which keeps UTF-8 everywhere, and the wide
// calls of the window.

#include <string>
#include <string_view>
#include <vector>

// UTF-8 as UTF-16; bytes that are not UTF-8 come out as U+FFFD each.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
// A path as the window shows it: UTF-16 with "\" between its parts.
std::wstring ShownPath(std::string_view path);
// Lines joined by "\r\n", as the edit control keeps them.
std::wstring JoinLines(const std::vector<std::string>& lines);
