// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths, text and error messages where the program meets the Windows API.
// Paths are UTF-8 everywhere in the program and UTF-16 only at the system
// call; this is the one place that turns one into the other.

#include <string>
#include <string_view>

// UTF-8 to UTF-16. A name Windows can hold but UTF-16 cannot spell (a lone
// surrogate) travels in UTF-8 as the three bytes of that surrogate, so every
// name a listing gives comes back to the same file. False on bytes that are
// not UTF-8; Out is then unspecified.
bool Utf8ToWide(std::string_view Utf8, std::wstring& Out);
std::string WideToUtf8(std::wstring_view Wide);

// The path as the system call wants it: absolute, "/" turned into "\", empty,
// "." and ".." steps resolved by name, in the "\\?\" form, which passes names
// up to 32,767 characters and takes NUL.wav, com1.wav or a name ending in a
// dot or a space as the file of that name rather than a device or a shorter
// name. A relative path is taken from the current folder; a volume root keeps
// its delimiter ("\\?\C:\"). A path already in the "\\?\" form is left as
// given. False on bytes that are not UTF-8 or when the current folder cannot
// be had.
bool Win32LongPath(std::string_view Utf8, std::wstring& Out);

// Folder (as Win32LongPath gives it) + "\" + Name, with one delimiter.
std::wstring Win32JoinPath(const std::wstring& Folder, std::wstring_view Name);

// The system's text for a Windows error code, with a lower-case first letter
// and no closing full stop ("the process cannot access the file because it
// is being used by another process").
std::string Win32ErrorText(unsigned long Code);
// A system sentence made to follow a colon: its first word in lower case,
// unless that word is more than a capital and small letters ("I/O", "CRC").
std::string TextAfterColon(std::string Text);
