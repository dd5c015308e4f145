// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Win32Console.h"

#include "platform/Win32Text.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace {

HANDLE Console = INVALID_HANDLE_VALUE;
HANDLE ReadEnd = INVALID_HANDLE_VALUE;
bool OutThroughWriter = false;

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

// How many bytes at the end of text start a UTF-8 sequence that is not yet
// complete; they wait for the next read.
std::size_t Unfinished(const std::string& text)
{
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

void Write(const std::string& text)
{
    std::wstring wide;
    if (!Utf8ToWide(text, wide)) {
        // Bytes that are not UTF-8 (the program escapes them; this is a
        // last guard) each show as one replacement character.
        wide.clear();
        for (unsigned char c : text)
            wide.push_back(c < 0x80 ? static_cast<wchar_t>(c) : L'\xFFFD');
    }
    const wchar_t* at = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
        if (!::WriteConsoleW(Console, at, chunk, &written, nullptr) || written == 0)
            return;
        at += written;
        left -= written;
    }
}

DWORD WINAPI Pump(void*)
{
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(ReadEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        const std::size_t keep = Unfinished(pending);
        Write(pending.substr(0, pending.size() - keep));
        pending.erase(0, pending.size() - keep);
    }
    if (!pending.empty())
        Write(pending);
    return 0;
}

} // namespace

bool StdoutThroughConsoleWriter()
{
    return OutThroughWriter;
}

TConsoleOutput::TConsoleOutput()
{
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    OutIsConsole = IsConsole(out);
    const bool errIsConsole = IsConsole(err);
    if (!OutIsConsole && !errIsConsole)
        return;
    HANDLE readEnd = INVALID_HANDLE_VALUE, writeEnd = INVALID_HANDLE_VALUE;
    if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0))
        return;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        ::CloseHandle(readEnd);
        ::CloseHandle(writeEnd);
        return;
    }
    // A handle of our own: the runtime closes the stream's when the pipe
    // takes its place.
    if (!::DuplicateHandle(::GetCurrentProcess(), OutIsConsole ? out : err, ::GetCurrentProcess(), &Console, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        _close(fd);
        ::CloseHandle(readEnd);
        return;
    }
    ReadEnd = readEnd;
    std::fflush(stdout);
    std::fflush(stderr);
    // One pipe for both when both are the console: their lines keep their order.
    if (OutIsConsole)
        _dup2(fd, _fileno(stdout));
    if (errIsConsole)
        _dup2(fd, _fileno(stderr));
    _close(fd);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Lines show as they are written.
    if (OutIsConsole)
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    Thread = ::CreateThread(nullptr, 0, Pump, nullptr, 0, nullptr);
    Active = Thread != nullptr;
    OutThroughWriter = OutIsConsole && Active;
}

TConsoleOutput::~TConsoleOutput()
{
    if (!Active)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    // Every write end closed, the thread reads to the end and stops.
    const int null = _open("NUL", _O_WRONLY | _O_BINARY);
    if (null >= 0) {
        _dup2(null, _fileno(stdout));
        _dup2(null, _fileno(stderr));
        _close(null);
    }
    ::WaitForSingleObject(Thread, INFINITE);
    ::CloseHandle(Thread);
    ::CloseHandle(ReadEnd);
    ::CloseHandle(Console);
}
