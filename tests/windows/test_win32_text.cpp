// SPDX-License-Identifier: GPL-3.0-or-later
// Paths, text and error messages at the Windows API.

#include "platform/Win32Text.h"

#include <gtest/gtest.h>

#include <utility>

#include <windows.h>

namespace {

// Each name goes to UTF-8 and back and must return unit for unit, which shows that nothing was
// replaced or dropped on the way.
TEST(Utf8Wide, RoundTripsEveryKindOfName)
{
    // ASCII, two-, three- and four-byte characters, and a lone surrogate
    // (a name NTFS holds that UTF-16 cannot spell).
    const std::wstring Names[] = {
        L"kick.wav",
        L"K\u00e4se.wav",
        L"\u30eb\u30fc\u30d7.wav",
        L"\U0001F941 drums.wav",
        std::wstring(L"lone") + wchar_t(0xD83E) + L".wav",
        std::wstring(1, wchar_t(0xDC00)),
    };
    for (const std::wstring& W : Names) {
        const std::string U = WideToUtf8(W);
        std::wstring Back;
        ASSERT_TRUE(Utf8ToWide(U, Back));
        EXPECT_EQ(Back, W);
    }
    // A round trip alone would pass with any reversible encoding, so these three pin the actual
    // bytes.
    EXPECT_EQ(WideToUtf8(L"\U0001F941"), "\xf0\x9f\xa5\x81");
    EXPECT_EQ(WideToUtf8(L"\u00e4"), "\xc3\xa4");
    // The lone surrogate takes the plain three-byte form: 0xD83E splits into the bits 1101, 100000
    // and 111110, giving ED A0 BE. A strict converter would refuse it or put a replacement
    // character in its place.
    EXPECT_EQ(WideToUtf8(std::wstring(1, wchar_t(0xD83E))), "\xed\xa0\xbe");
}

TEST(Utf8Wide, RefusesBytesThatAreNotUtf8)
{
    // In order: a byte that never occurs in UTF-8, a continuation byte with no lead, a lead cut
    // short, "/" spelled overlong in two and in three bytes, U+110000 just past the last code
    // point, and a four-byte character missing its end.
    for (const char* Bad : {"\xff", "a\x80", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xf4\x90\x80\x80", "\xf0\x9f\xa5"}) {
        std::wstring Out;
        EXPECT_FALSE(Utf8ToWide(Bad, Out)) << testing::PrintToString(std::string(Bad));
    }
}

// In is UTF-8 as the program holds paths, Want the UTF-16 name handed to the system.
struct TPathCase {
    const char* In;
    const wchar_t* Want;
};

TEST(LongPath, NormalisedByName)
{
    // In the third case the doubled delimiter collapses, "." drops out and ".." takes "sub" with
    // it. A ".." with nothing left to take stops at the root, which for a network path is server
    // and share together.
    const TPathCase Cases[] = {
        {"C:\\Loops\\kick.wav", L"\\\\?\\C:\\Loops\\kick.wav"},
        {"C:/Loops/kick.wav", L"\\\\?\\C:\\Loops\\kick.wav"},
        {"c:\\Loops\\\\sub\\.\\..\\kick.wav", L"\\\\?\\c:\\Loops\\kick.wav"},
        {"C:\\..\\..\\kick.wav", L"\\\\?\\C:\\kick.wav"},
        {"C:\\Loops\\", L"\\\\?\\C:\\Loops"},
        // A volume root keeps its delimiter: without it the name is the volume.
        {"C:\\", L"\\\\?\\C:\\"},
        {"D:", L"\\\\?\\D:\\"},
        // Names the system would otherwise take as devices or trim.
        {"C:\\Loops\\NUL.wav", L"\\\\?\\C:\\Loops\\NUL.wav"},
        {"C:\\Loops\\com1.wav", L"\\\\?\\C:\\Loops\\com1.wav"},
        {"C:\\Loops\\end. ", L"\\\\?\\C:\\Loops\\end. "},
        {"\\\\server\\share\\a\\..\\..\\b.wav", L"\\\\?\\UNC\\server\\share\\b.wav"},
        {"//server/share/b.wav", L"\\\\?\\UNC\\server\\share\\b.wav"},
        {"\\\\?\\C:\\as\\..\\given", L"\\\\?\\C:\\as\\..\\given"},
        {"C:\\\xf0\x9f\xa5\x81.wav", L"\\\\?\\C:\\\U0001F941.wav"},
    };
    for (const TPathCase& C : Cases) {
        std::wstring Out;
        ASSERT_TRUE(Win32LongPath(C.In, Out)) << C.In;
        EXPECT_EQ(Out, C.Want) << C.In;
    }
    std::wstring Out;
    // Refused rather than guessed at: an empty path, bytes that are not UTF-8, and a server
    // without a share.
    EXPECT_FALSE(Win32LongPath("", Out));
    EXPECT_FALSE(Win32LongPath("C:\\\xff.wav", Out));
    EXPECT_FALSE(Win32LongPath("\\\\server", Out));
}

TEST(LongPath, RelativePathsStartAtTheCurrentFolder)
{
    // The current folder belongs to the whole process, so it is put back at the end for the tests
    // that follow.
    wchar_t Saved[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, Saved), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(L"C:\\windows\\system32"));
    // A leading delimiter takes only the drive from the current folder, while "C:" without one
    // means the current folder on that drive: "C:..\\kick.wav" climbs from system32 to windows.
    const TPathCase Cases[] = {
        {"kick.wav", L"\\\\?\\C:\\windows\\system32\\kick.wav"},
        {"..\\Loops\\kick.wav", L"\\\\?\\C:\\windows\\Loops\\kick.wav"},
        {".", L"\\\\?\\C:\\windows\\system32"},
        {"\\Loops\\kick.wav", L"\\\\?\\C:\\Loops\\kick.wav"},
        {"C:kick.wav", L"\\\\?\\C:\\windows\\system32\\kick.wav"},
        {"C:", L"\\\\?\\C:\\windows\\system32"},
        {"C:..\\kick.wav", L"\\\\?\\C:\\windows\\kick.wav"},
    };
    for (const TPathCase& C : Cases) {
        std::wstring Out;
        // EXPECT, not ASSERT: a failed ASSERT would leave the test before the current folder is
        // restored.
        EXPECT_TRUE(Win32LongPath(C.In, Out)) << C.In;
        EXPECT_EQ(Out, C.Want) << C.In;
    }
    ::SetCurrentDirectoryW(Saved);
}

TEST(LongPath, JoinsWithOneDelimiter)
{
    // A root already ends in its delimiter, and behind the prefix a second one would not be
    // collapsed.
    EXPECT_EQ(Win32JoinPath(L"\\\\?\\C:\\", L"*"), L"\\\\?\\C:\\*");
    EXPECT_EQ(Win32JoinPath(L"\\\\?\\C:\\Loops", L"*"), L"\\\\?\\C:\\Loops\\*");
}

TEST(ErrorText, FirstWordInLowerCaseOnlyWhenItIsAPlainWord)
{
    // The whole first word decides: "OneDrive" has its second capital only at the fourth letter,
    // and "I/O" is no plain word, yet "A" alone is lowered.
    const std::pair<const char*, const char*> Cases[] = {
        {"The file exists", "the file exists"},
        {"Access is denied", "access is denied"},
        {"A", "a"},
        {"I/O device error", "I/O device error"},
        {"CRC error", "CRC error"},
        {"NTFS is busy", "NTFS is busy"},
        {"OneDrive placeholder", "OneDrive placeholder"},
        {"already lower", "already lower"},
        {"", ""},
    };
    for (const auto& [In, Out] : Cases)
        EXPECT_EQ(TextAfterColon(In), Out) << In;
}

TEST(ErrorText, TheSystemsTextReadyToFollowAColon)
{
    // The wording depends on the system's language, so only the shape of each text is checked.
    const unsigned long Codes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_DISK_FULL};
    std::vector<std::string> Seen;
    for (unsigned long Code : Codes) {
        const std::string T = Win32ErrorText(Code);
        SCOPED_TRACE(T);
        ASSERT_FALSE(T.empty());
        EXPECT_FALSE(T[0] >= 'A' && T[0] <= 'Z');
        EXPECT_EQ(T.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(T.back(), '.');
        // Four different codes must give four different texts, which one catch-all message would
        // not.
        EXPECT_EQ(std::count(Seen.begin(), Seen.end(), T), 0);
        Seen.push_back(T);
    }
    EXPECT_EQ(Win32ErrorText(ERROR_IO_DEVICE).find("i/O"), std::string::npos);
    // A code without a text still says which it was.
    EXPECT_NE(Win32ErrorText(0x2FFFFFFF).find(std::to_string(0x2FFFFFFF)), std::string::npos);
}

} // namespace
