// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's home on Windows: the user's local application data folder,
// asked of the system in UTF-16, so a profile named with any letter keeps its
// undo.

#include "acid/AcidChunkApi.h"
#include "engine/RunJournal.h"
#include "engine/StampEngine.h"
#include "platform/Win32Text.h"
#include "support/TempDir.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

namespace {

constexpr const wchar_t* ShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Points the user's local application data folder elsewhere for one test,
// as a profile folder of that name would, and puts it back afterwards.
class TLocalAppData {
public:
    explicit TLocalAppData(const std::wstring& folder)
    {
        DWORD size = sizeof Saved;
        Had = ::RegGetValueW(HKEY_CURRENT_USER, ShellFolders, L"Local AppData", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                             nullptr, Saved, &size) == ERROR_SUCCESS;
        Set(folder);
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", folder.c_str());
    }
    ~TLocalAppData()
    {
        if (Had)
            Set(Saved);
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, ShellFolders, L"Local AppData");
    }

private:
    static void Set(const std::wstring& folder)
    {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, ShellFolders, L"Local AppData", REG_EXPAND_SZ, folder.c_str(),
                          static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
    bool Had = false;
    wchar_t Saved[MAX_PATH * 2] = {};
};

TEST(Win32State, ProfileFolderWithAnyLetterKeepsItsUndo)
{
    TTempDir dir;
    std::wstring base;
    ASSERT_TRUE(Utf8ToWide(dir.Path(), base));
    const std::wstring profile = base + L"\\Jos\u00e9 \u6771\u4eac\\AppData\\Local";
    ASSERT_EQ(::SHCreateDirectoryExW(nullptr, profile.c_str(), nullptr), ERROR_SUCCESS);
    TLocalAppData redirect(profile);

    const std::string expected = WideToUtf8(profile) + "\\Beatstamp\\runs";
    ASSERT_EQ(RunsFolder(), expected);

    const std::string loop = dir.File("loop.wav");
    const TBytes before = RiffWave({FmtChunk(), Chunk("data", {1, 2, 3, 4})});
    WriteBytes(loop, before);
    TStampEngine run(TStampJob{}, RunsFolder(), nullptr);
    EXPECT_TRUE(run.StartNote().empty()) << run.StartNote();
    run.Add(loop);
    const TStampResult result = run.Finish(false);
    EXPECT_TRUE(result.Undoable);
    ASSERT_NE(ReadBytes(loop), before);

    const TLastRun last = FindLastRun(RunsFolder());
    ASSERT_TRUE(last.Path);
    EXPECT_EQ(last.Path->rfind(expected, 0), 0u) << *last.Path;
    TUndoEvents events;
    events.Note = [](const std::string& line) { ADD_FAILURE() << line; };
    events.Line = [](const std::string&) {};
    events.File = [](const TUndoEvent&) { return true; };
    EXPECT_TRUE(UndoLastRun(RunsFolder(), false, events).Ok());
    EXPECT_EQ(ReadBytes(loop), before);
}

} // namespace
