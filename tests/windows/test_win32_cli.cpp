// SPDX-License-Identifier: GPL-3.0-or-later
// beatstamp-cli.exe as a Windows user runs it: UTF-16 arguments, UTF-8
// output with "\n" line ends, "\" in the paths it prints.

#include "platform/Win32Text.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include "Win32TestTree.h"

#include <gtest/gtest.h>

#include <regex>
#include <windows.h>

namespace {

struct TRun {
    DWORD Exit = 0xFFFFFFFF;
    std::string Out;
    std::string Err;
};

// The program sits in the build folder's cli\ beside tests\windows\.
std::wstring CliProgram()
{
    wchar_t Self[32768];
    const DWORD N = ::GetModuleFileNameW(nullptr, Self, 32768);
    std::wstring Path(Self, N);
    for (int Up = 0; Up < 3; ++Up)
        Path.resize(Path.find_last_of(L'\\'));
    return Path + L"\\cli\\beatstamp-cli.exe";
}

std::wstring Quoted(const std::wstring& Arg)
{
    // Command-line quoting as the C runtime splits it: backslashes are
    // doubled only before a quote.
    std::wstring Out = L"\"";
    std::size_t Slashes = 0;
    for (wchar_t C : Arg) {
        if (C == L'\\') {
            ++Slashes;
            continue;
        }
        Out.append(C == L'"' ? Slashes * 2 + 1 : Slashes, L'\\');
        Slashes = 0;
        Out += C;
    }
    Out.append(Slashes * 2, L'\\');
    return Out + L"\"";
}

std::string ReadAll(HANDLE H)
{
    std::string Text;
    ::SetFilePointer(H, 0, nullptr, FILE_BEGIN);
    char Buf[4096];
    DWORD Got = 0;
    while (::ReadFile(H, Buf, sizeof Buf, &Got, nullptr) && Got > 0)
        Text.append(Buf, Got);
    return Text;
}

HANDLE Scratch(const std::string& Path)
{
    SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
    std::wstring W;
    Win32LongPath(Path, W);
    return ::CreateFileW(W.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

// Arguments in UTF-8, handed over as UTF-16 the way a shell does; started in
// the folder Current when one is given.
TRun RunLine(std::wstring Line, const TTempDir& ScratchDir, const std::string& Current = {});

TRun RunCli(const std::vector<std::string>& Args, const TTempDir& ScratchDir, const std::string& Current = {})
{
    std::wstring Line;
    for (const std::string& A : Args) {
        std::wstring W;
        Utf8ToWide(A, W);
        Line += L" " + Quoted(W);
    }
    return RunLine(Line, ScratchDir, Current);
}

// The arguments as typed after the program's name, quotes and all.
TRun RunLine(std::wstring Typed, const TTempDir& ScratchDir, const std::string& Current)
{
    std::wstring Line = Quoted(CliProgram()) + Typed;
    const HANDLE Out = Scratch(ScratchDir.File("stdout.txt"));
    const HANDLE Err = Scratch(ScratchDir.File("stderr.txt"));
    STARTUPINFOW Start{};
    Start.cb = sizeof Start;
    Start.dwFlags = STARTF_USESTDHANDLES;
    Start.hStdInput = INVALID_HANDLE_VALUE;
    Start.hStdOutput = Out;
    Start.hStdError = Err;
    PROCESS_INFORMATION Process{};
    TRun Run;
    std::wstring CurrentWide;
    Utf8ToWide(Current, CurrentWide);
    if (::CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                         Current.empty() ? nullptr : CurrentWide.c_str(), &Start, &Process)) {
        ::WaitForSingleObject(Process.hProcess, INFINITE);
        ::GetExitCodeProcess(Process.hProcess, &Run.Exit);
        ::CloseHandle(Process.hThread);
        ::CloseHandle(Process.hProcess);
    }
    Run.Out = ReadAll(Out);
    Run.Err = ReadAll(Err);
    ::CloseHandle(Out);
    ::CloseHandle(Err);
    return Run;
}

TBytes SmallPcm()
{
    return RiffWave({FmtChunk(), Chunk("data", {1, 2, 3, 4})});
}

TEST(Win32Cli, StampsNamesBeyondTheCodePageAndPrintsThemInUtf8)
{
    TTempDir Scratch, Dir;
    // Neither name fits any ANSI code page: arguments that went through one
    // would arrive as question marks.
    const std::string Folder = Dir.File("\xf0\x9f\xa5\x81 Drums \xd0\x91");
    MakeDir(Folder);
    WriteBytes(Folder + "\\kick \xe3\x83\xab.wav", SmallPcm());
    WriteBytes(Folder + "\\NUL.wav", SmallPcm());

    // Typed with "/", printed with "\".
    std::string Typed = Folder;
    for (char& C : Typed)
        if (C == '\\')
            C = '/';
    const TRun Run = RunCli({"stamp", "--loop", "--beats", "8", "--note", "A", Typed}, Scratch);
    EXPECT_EQ(Run.Exit, 0u) << Run.Err;
    EXPECT_EQ(Run.Out, "1: \t" + Folder +
                           "\\kick \xe3\x83\xab.wav\n"
                           "2: \t" +
                           Folder + "\\NUL.wav\n");
    EXPECT_EQ(Run.Out.find('\r'), std::string::npos);
    EXPECT_EQ(ReadBytes(Folder + "\\NUL.wav").size(), SmallPcm().size() + 32);
}

TEST(Win32Cli, BareDriveStampsTheFilesOfItsCurrentFolder)
{
    // Started in Dir, "C:" is Dir: its aux.wav is stamped, and the lines
    // name it as typed.
    TTempDir Scratch, Dir;
    ASSERT_EQ(Dir.Path().substr(1, 2), ":\\");
    const std::string Drive = Dir.Path().substr(0, 2);
    WriteBytes(Dir.File("aux.wav"), SmallPcm());
    MakeDir(Dir.File("sub"));
    WriteBytes(Dir.File("sub\\b.wav"), SmallPcm());
    const TRun Run = RunCli({"stamp", "-r", "--one-shot", Drive}, Scratch, Dir.Path());
    EXPECT_EQ(Run.Exit, 0u) << Run.Out << Run.Err;
    EXPECT_EQ(Run.Out, "1: \t" + Drive + "aux.wav\n2: \t" + Drive + "sub\\b.wav\n");
    EXPECT_EQ(ReadBytes(Dir.File("aux.wav")).size(), SmallPcm().size() + 32);
    EXPECT_EQ(ReadBytes(Dir.File("sub\\b.wav")).size(), SmallPcm().size() + 32);
}

TEST(Win32Cli, PathsThatNeedAnEscapeOrReadAsAMarkAreQuoted)
{
    // A backslash outside quotes is the delimiter, so "\u202E" there could
    // be a folder's name: an escaped path is quoted, its delimiters doubled.
    TTempDir Scratch, Dir;
    const std::string Reversed = Dir.File("x\xe2\x80\xae"
                                          "vaw.exe.wav");
    const std::string Forged = Dir.File("y (not changed: read-only).wav");
    WriteBytes(Reversed, SmallPcm());
    WriteBytes(Forged, SmallPcm());
    std::string Doubled;
    for (char C : Dir.Path())
        Doubled += C == '\\' ? std::string("\\\\") : std::string(1, C);
    const TRun Run = RunCli({"stamp", "--one-shot", Dir.Path()}, Scratch);
    EXPECT_EQ(Run.Exit, 0u) << Run.Err;
    EXPECT_EQ(Run.Out, "1: \t\"" + Doubled + "\\\\x\\u202Evaw.exe.wav\"\n2: \t\"" + Doubled +
                           "\\\\y (not changed: read-only).wav\"\n");
}

TEST(Win32Cli, JsonCarriesTheUtf8PathWithEscapedBackslashes)
{
    TTempDir Scratch, Dir;
    const std::string File = Dir.File("\xc3\xa4.wav");
    WriteBytes(File, SmallPcm());
    const TRun Run = RunCli({"show", "--json", File}, Scratch);
    EXPECT_EQ(Run.Exit, 0u) << Run.Err;
    std::string Escaped;
    for (char C : File)
        Escaped += C == '\\' ? std::string("\\\\") : std::string(1, C);
    EXPECT_EQ(Run.Out.rfind("{\"path\":\"" + Escaped + "\",\"status\":\"none\"", 0), 0u) << Run.Out;
    EXPECT_EQ(Run.Out.find("path_bytes"), std::string::npos);
    ASSERT_FALSE(Run.Out.empty());
    EXPECT_EQ(Run.Out.back(), '\n');
    EXPECT_EQ(Run.Out.find('\r'), std::string::npos);
}

TEST(Win32Cli, RefusedCommandLineSaysSoOnStandardError)
{
    TTempDir Scratch;
    const TRun Run = RunCli({"stamp", "--loop", "--beats", "0", "x.wav"}, Scratch);
    EXPECT_EQ(Run.Exit, 2u);
    EXPECT_TRUE(Run.Out.empty()) << Run.Out;
    EXPECT_NE(Run.Err.find("beatstamp-cli: "), std::string::npos) << Run.Err;
    EXPECT_EQ(Run.Err.find('\r'), std::string::npos);
}

} // namespace

TEST(Win32Cli, WildcardsAndAQuotedFoldersTrailingBackslashMeanWhatTheUserTyped)
{
    TTempDir Scratch, Dir;
    MakeDir(Dir.File("My Loops"));
    for (const char* Name : {"My Loops\\b.wav", "My Loops\\A.wav", "My Loops\\notes.txt"})
        WriteBytes(Dir.File(Name), SmallPcm());
    std::wstring Folder;
    Utf8ToWide(Dir.File("My Loops"), Folder);
    const std::string Listed = "1: \t" + Dir.File("My Loops\\A.wav") + " (would append: one-shot)\n2: \t" +
                               Dir.File("My Loops\\b.wav") + " (would append: one-shot)\n";
    struct TCase {
        std::wstring Typed;
        std::string Out;
    };
    const TCase Cases[] = {
        // cmd hands the pattern over as typed; the names match in name order.
        {L" stamp --dry-run --one-shot \"" + Folder + L"\"\\*.wav", Listed},
        {L" stamp --dry-run --one-shot \"" + Folder + L"\"\\?.WAV", Listed},
        // The runtime reads \" as a quote: the folder, then the rest of the line.
        {L" stamp --dry-run --one-shot \"" + Folder + L"\\\"", Listed},
        {L" stamp --dry-run \"" + Folder + L"\\\" --one-shot", Listed},
    };
    for (const TCase& C : Cases) {
        const TRun Run = RunLine(C.Typed, Scratch);
        EXPECT_EQ(Run.Exit, 0u) << Run.Err;
        EXPECT_EQ(Run.Out, C.Out);
    }
}

TEST(Win32Cli, HelpSpeaksOfWindows)
{
    TTempDir Scratch;
    const TRun Run = RunCli({"--help"}, Scratch);
    EXPECT_EQ(Run.Exit, 0u);
    for (const char* Posix : {"XDG", "FIFO", "SIGTERM", "SIGINT", "fdatasync", "~/"})
        EXPECT_EQ(Run.Out.find(Posix), std::string::npos) << Posix;
    // Every word the platform gives is filled in.
    EXPECT_FALSE(std::regex_search(Run.Out, std::regex("\\{[a-z/-]+\\}"))) << Run.Out;
    for (const char* Windows : {"%LOCALAPPDATA%\\Beatstamp\\runs", "Ctrl+Break", "C:\\Loops\\drums", "*.wav"})
        EXPECT_NE(Run.Out.find(Windows), std::string::npos) << Windows;
}

TEST(Win32Cli, AConsoleShowsNamesBeyondTheCodePageAsThemselves)
{
    // Redirected output is UTF-8 bytes (above); output that is a console is
    // text, each name as itself and not a replacement character a byte.
    TTempDir Temp, Dir;
    const std::string Folder = Dir.File("Drums \xd0\x91");
    MakeDir(Folder);
    WriteBytes(Folder + "\\kick \xce\xa9.wav", SmallPcm());

    // A screen buffer of a console of the test's own (whatever wine gave it
    // on start), wide enough that no line wraps, handed to the program as
    // its standard output.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
    SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
    const HANDLE Screen = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                      &Inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(Screen, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(::SetConsoleScreenBufferSize(Screen, COORD{400, 40}));
    const HANDLE Err = Scratch(Temp.File("stderr.txt"));
    std::wstring Line = Quoted(CliProgram()) + L" stamp --loop --beats 8 --note A";
    std::wstring Wide;
    Utf8ToWide(Folder, Wide);
    Line += L" " + Quoted(Wide);
    STARTUPINFOW Start{};
    Start.cb = sizeof Start;
    Start.dwFlags = STARTF_USESTDHANDLES;
    Start.hStdInput = INVALID_HANDLE_VALUE;
    Start.hStdOutput = Screen;
    Start.hStdError = Err;
    PROCESS_INFORMATION Process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Start, &Process));
    ::WaitForSingleObject(Process.hProcess, INFINITE);
    DWORD Exit = 0xFFFFFFFF;
    ::GetExitCodeProcess(Process.hProcess, &Exit);
    ::CloseHandle(Process.hThread);
    ::CloseHandle(Process.hProcess);
    EXPECT_EQ(Exit, 0u) << ReadAll(Err);
    ::CloseHandle(Err);

    std::vector<std::wstring> Rows;
    for (SHORT Row = 0; Row < 40; ++Row) {
        std::wstring Text(400, L' ');
        DWORD Got = 0;
        ::ReadConsoleOutputCharacterW(Screen, Text.data(), 400, COORD{0, Row}, &Got);
        Text.resize(Got);
        Text.erase(Text.find_last_not_of(L' ') + 1);
        if (!Text.empty())
            Rows.push_back(Text);
    }
    ::CloseHandle(Screen);
    std::wstring Name;
    Utf8ToWide(Folder + "\\kick \xce\xa9.wav", Name);
    // The tab is the console's to show; what follows it is the path.
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_TRUE(Rows[0].starts_with(L"1:")) << Rows[0].size();
    EXPECT_TRUE(Rows[0].ends_with(Name));
    EXPECT_EQ(Rows[0].find(L'\xFFFD'), std::wstring::npos);
}
