// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Win32Text.h"

#include <cstdint>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

bool IsDelimiter(wchar_t C)
{
    // Both delimiters count because callers may pass "/", while the paths built here hold only
    // "\", which the "\\?\" form needs.
    return C == L'\\' || C == L'/';
}

bool IsDriveLetter(wchar_t C)
{
    return (C >= L'A' && C <= L'Z') || (C >= L'a' && C <= L'z');
}

std::wstring CurrentFolder()
{
    // With no buffer the call returns the size needed, the closing zero included.
    DWORD Size = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring Dir;
    while (Size > 0) {
        Dir.resize(Size);
        const DWORD N = ::GetCurrentDirectoryW(Size, Dir.data());
        // On success N leaves out the closing zero, so it is below Size; a larger N means the
        // folder changed to a longer one in between, and the loop tries again. A failed call gives
        // N = 0 and so an empty string, which ToLongPath takes as failure.
        if (N < Size) {
            Dir.resize(N);
            return Dir;
        }
        Size = N;
    }
    return {};
}

// The current folder of one drive, for "X:name", which Windows keeps apart
// from the process's current folder.
std::wstring CurrentFolderOfDrive(wchar_t Drive)
{
    // A bare "X:" is itself a relative path, so its full form is that drive's current folder.
    const wchar_t DriveOnly[] = {Drive, L':', L'\0'};
    std::wstring Out(MAX_PATH, L'\0');
    DWORD N = ::GetFullPathNameW(DriveOnly, static_cast<DWORD>(Out.size()), Out.data(), nullptr);
    // A result that doesn't fit comes back as the size needed, the closing zero included, so one
    // retry with that size is made.
    if (N >= Out.size()) {
        Out.resize(N);
        N = ::GetFullPathNameW(DriveOnly, static_cast<DWORD>(Out.size()), Out.data(), nullptr);
    }
    // Failure (0) and a second result that is still too long both end up as an empty string.
    Out.resize(N < Out.size() ? N : 0);
    return Out;
}

// Root (already in the "\\?\" form and ending in "\") followed by the steps
// of Rest, with empty and "." steps dropped and ".." taking away the step
// before it, never the root.
std::wstring Resolve(std::wstring Root, std::wstring_view Rest)
{
    // The steps are views into Rest, so its text must stay alive until they are joined below. For
    // example, "a/./b/../c/" leaves a and c, and Root gets "a\c" with no closing delimiter.
    std::vector<std::wstring_view> Steps;
    std::size_t I = 0;
    while (I <= Rest.size()) {
        std::size_t J = I;
        while (J < Rest.size() && !IsDelimiter(Rest[J]))
            ++J;
        const std::wstring_view Step = Rest.substr(I, J - I);
        if (Step == L"..") {
            if (!Steps.empty())
                Steps.pop_back();
        } else if (!Step.empty() && Step != L".") {
            Steps.push_back(Step);
        }
        I = J + 1;
    }
    for (std::size_t K = 0; K < Steps.size(); ++K) {
        // Root already ends in "\", so only later steps need one before them; with no steps at all
        // the root keeps its own.
        if (K > 0)
            Root += L'\\';
        Root += Steps[K];
    }
    return Root;
}

// Absolute Path (UTF-16, any delimiters) to the "\\?\" form.
bool ToLongPath(const std::wstring& Path, std::wstring& Out, int Depth)
{
    // Depth is 0 for the caller's path and 1 for a path already joined to a current folder. Out is
    // written only on success.
    const std::size_t N = Path.size();
    if (N >= 4 && Path[0] == L'\\' && Path[1] == L'\\' && (Path[2] == L'?' || Path[2] == L'.') && Path[3] == L'\\') {
        Out = Path;
        return true;
    }
    if (N >= 2 && IsDelimiter(Path[0]) && IsDelimiter(Path[1])) {
        // \\server\share\rest: the server and share are the root; ".." stops there.
        std::size_t I = 2;
        while (I < N && !IsDelimiter(Path[I]))
            ++I;
        std::size_t J = I + 1;
        while (J < N && !IsDelimiter(Path[J]))
            ++J;
        // Without a delimiter after the server, or with an empty share, there is no root to build
        // on.
        if (I >= N || J == I + 1)
            return false;
        // "\\srv\share\a\..\..\b" gets the root "\\?\UNC\srv\share\", and the rest resolves to "b"
        // beneath it.
        std::wstring Root = L"\\\\?\\UNC\\" + Path.substr(2, I - 2) + L'\\' + Path.substr(I + 1, J - I - 1) + L'\\';
        Out = Resolve(std::move(Root), J < N ? std::wstring_view(Path).substr(J + 1) : std::wstring_view());
        return true;
    }
    if (N >= 2 && IsDriveLetter(Path[0]) && Path[1] == L':') {
        if (N >= 3 && IsDelimiter(Path[2])) {
            std::wstring Root = L"\\\\?\\";
            Root += Path[0];
            Root += L":\\";
            Out = Resolve(std::move(Root), std::wstring_view(Path).substr(3));
            return true;
        }
        // A current folder that still needs a current folder would recurse without end, so the
        // second round gives up.
        if (Depth > 0)
            return false;
        const std::wstring Current = CurrentFolderOfDrive(Path[0]);
        // With "C:\Music" current on C, "C:a.wav" becomes "C:\Music\a.wav". When the current
        // folder is "C:\" the join doubles the delimiter, and Resolve drops the empty step.
        return !Current.empty() && ToLongPath(Current + L'\\' + Path.substr(2), Out, Depth + 1);
    }
    if (Depth > 0)
        return false;
    const std::wstring Current = CurrentFolder();
    if (Current.empty())
        return false;
    if (N >= 1 && IsDelimiter(Path[0])) {
        // "\rest": the root of the current folder's volume.
        std::wstring Root;
        if (!ToLongPath(Current, Root, Depth + 1))
            return false;
        std::size_t RootEnd;
        // The root ends after the share for "\\?\UNC\srv\share\x" and after the drive for
        // "\\?\C:\Music", where the search from 4 stops at 6 and leaves "\\?\C:". The "\" is then
        // put back for Resolve.
        if (Root.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
            RootEnd = Root.find(L'\\', 8);
            RootEnd = RootEnd == std::wstring::npos ? Root.size() : Root.find(L'\\', RootEnd + 1);
        } else {
            RootEnd = Root.find(L'\\', 4);
        }
        Root = Root.substr(0, RootEnd == std::wstring::npos ? Root.size() : RootEnd) + L'\\';
        Out = Resolve(std::move(Root), std::wstring_view(Path).substr(1));
        return true;
    }
    return ToLongPath(Current + L'\\' + Path, Out, Depth + 1);
}

} // namespace

bool Utf8ToWide(std::string_view Utf8, std::wstring& Out)
{
    Out.clear();
    // UTF-16 never takes more units than UTF-8 takes bytes: one to three bytes give one unit, four
    // give two.
    Out.reserve(Utf8.size());
    const auto* P = reinterpret_cast<const unsigned char*>(Utf8.data());
    const auto* End = P + Utf8.size();
    while (P < End) {
        const unsigned char B = *P;
        std::uint32_t C;
        int More;
        if (B < 0x80) {
            C = B;
            More = 0;
        } else if (B >= 0xC2 && B <= 0xDF) {
            // C0 and C1 are left out because they could only start overlong forms.
            C = B & 0x1Fu;
            More = 1;
        } else if (B >= 0xE0 && B <= 0xEF) {
            C = B & 0x0Fu;
            More = 2;
        } else if (B >= 0xF0 && B <= 0xF4) {
            C = B & 0x07u;
            More = 3;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (End - P <= More)
            return false;
        for (int K = 1; K <= More; ++K) {
            if ((P[K] & 0xC0u) != 0x80u)
                return false;
            // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            C = (C << 6) | (P[K] & 0x3Fu);
        }
        // Overlong forms and values past U+10FFFF are not UTF-8. Surrogates
        // are let through (see the header).
        if ((More == 2 && C < 0x800) || (More == 3 && (C < 0x10000 || C > 0x10FFFF)))
            return false;
        P += More + 1;
        if (C >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            C -= 0x10000;
            Out += static_cast<wchar_t>(0xD800 + (C >> 10));
            Out += static_cast<wchar_t>(0xDC00 + (C & 0x3FF));
        } else {
            Out += static_cast<wchar_t>(C);
        }
    }
    return true;
}

std::string WideToUtf8(std::wstring_view Wide)
{
    std::string Out;
    Out.reserve(Wide.size());
    for (std::size_t I = 0; I < Wide.size(); ++I) {
        std::uint32_t C = static_cast<std::uint16_t>(Wide[I]);
        if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Wide.size()) {
            const std::uint32_t Low = static_cast<std::uint16_t>(Wide[I + 1]);
            // Only a proper pair is joined, and its second half skipped. A lone surrogate keeps
            // its value and takes the three-byte branch, D800 becoming ED A0 80, which Utf8ToWide
            // accepts again.
            if (Low >= 0xDC00 && Low <= 0xDFFF) {
                C = 0x10000 + ((C - 0xD800) << 10) + (Low - 0xDC00);
                ++I;
            }
        }
        if (C < 0x80) {
            Out += static_cast<char>(C);
        } else if (C < 0x800) {
            Out += static_cast<char>(0xC0 | (C >> 6));
            Out += static_cast<char>(0x80 | (C & 0x3F));
        } else if (C < 0x10000) {
            Out += static_cast<char>(0xE0 | (C >> 12));
            Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (C & 0x3F));
        } else {
            Out += static_cast<char>(0xF0 | (C >> 18));
            Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
            Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (C & 0x3F));
        }
    }
    return Out;
}

bool Win32LongPath(std::string_view Utf8, std::wstring& Out)
{
    std::wstring Wide;
    // An empty path is refused here, since ToLongPath would turn it into the current folder.
    if (Utf8.empty() || !Utf8ToWide(Utf8, Wide))
        return false;
    return ToLongPath(Wide, Out, 0);
}

std::wstring Win32JoinPath(const std::wstring& Folder, std::wstring_view Name)
{
    std::wstring Out = Folder;
    // A volume root such as "\\?\C:\" already ends in "\". Name is added as it stands, with no "."
    // or ".." resolved.
    if (Out.empty() || Out.back() != L'\\')
        Out += L'\\';
    Out += Name;
    return Out;
}

std::string Win32ErrorText(unsigned long Code)
{
    wchar_t* Buffer = nullptr;
    // The system allocates the text and stores its address in Buffer, hence the cast and the
    // LocalFree below. Inserts are ignored because no arguments are passed for them.
    const DWORD N =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
    std::string Text;
    if (N > 0 && Buffer)
        Text = WideToUtf8(std::wstring_view(Buffer, N));
    if (Buffer)
        ::LocalFree(Buffer);
    // System messages usually end in a full stop and a line break, so the loop strips these in
    // whatever order they come.
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == ' ' || Text.back() == '.'))
        Text.pop_back();
    // A code the system has no text for ends up here, as "system error 12345" for instance.
    if (Text.empty())
        return "system error " + std::to_string(Code);
    return TextAfterColon(std::move(Text));
}

std::string TextAfterColon(std::string Text)
{
    if (Text.empty() || Text[0] < 'A' || Text[0] > 'Z')
        return Text;
    std::size_t I = 1;
    while (I < Text.size() && Text[I] >= 'a' && Text[I] <= 'z')
        ++I;
    // "The file..." reads as "the file..." after a colon; "I/O", "CRC" or
    // "NTFS" would be misspelt.
    if (I == Text.size() || Text[I] == ' ')
        Text[0] = static_cast<char>(Text[0] - 'A' + 'a');
    return Text;
}
