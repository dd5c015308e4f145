// SPDX-License-Identifier: GPL-3.0-or-later
// The window on Windows, made in this process and driven with the controls'
// own messages: what a user sees after choosing a folder, the controls each
// mode enables, Go! and its report, the question's answers, undo, and the
// about box.

#include "windows/WindowDriver.h"

#include "acid/AcidChunkData.h"
#include "acid/AcidReader.h"
#include "support/FaultIo.h"
#include "support/WavBytes.h"
#include "win32/ControlIds.h"
#include "windowlogic/ProductInfo.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

void WriteFile(const std::string& path, const TBytes& bytes)
{
    std::ofstream out(std::filesystem::path(W(path)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TBytes ReadFile(const std::string& path)
{
    std::ifstream in(std::filesystem::path(W(path)), std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

// One second of 8 kHz mono 16-bit audio, with or without an "acid" chunk.
TBytes Wave(bool withAcid = false)
{
    std::vector<TBytes> chunks{FmtChunk(), Chunk("data", Bytes(16000, 0x11))};
    if (withAcid)
        chunks.push_back(Chunk("acid", AcidBody(0x0001, 0, 0, 0.0f)));
    return RiffWave(chunks);
}

std::vector<std::wstring> Lines(std::initializer_list<std::wstring> lines)
{
    return lines;
}

class WindowTest : public ::testing::Test {
protected:
    WindowTest() : Files("files"), Runs("runs")
    {
        TWindowOptions options;
        options.RunsFolder = Runs.Path();
        Driver = std::make_unique<TWindowDriver>(options);
    }

    // A window whose file calls go through io.
    void UseIo(TFileIo& io)
    {
        Driver.reset();
        TWindowOptions options;
        options.RunsFolder = Runs.Path();
        options.Io = &io;
        Driver = std::make_unique<TWindowDriver>(options);
    }

    TWindowTestFolder Files;
    TWindowTestFolder Runs;
    TFaultIo Io; // outlives the window
    std::unique_ptr<TWindowDriver> Driver;
};

TEST_F(WindowTest, StartsMaximizedWithItsCaptionGreetingAndGoDisabled)
{
    const HWND main = Driver->Window().Handle();
    wchar_t caption[64] = {};
    ::GetWindowTextW(main, caption, 64);
    EXPECT_EQ(std::wstring(caption), L"Beatstamp V1.0");
    EXPECT_TRUE(::IsZoomed(main));
    EXPECT_EQ(Driver->OutputLines(),
              Lines({L"Press the Go! Button to set all the files to the ", L"current ", L"acid settings...", L""}));
    EXPECT_FALSE(Driver->Enabled(IdBtnGo));
    EXPECT_TRUE(::SendMessageW(Driver->Control(IdRb1), BM_GETCHECK, 0, 0) == BST_CHECKED);
    // The menus of the window on every system.
    const HMENU menu = ::GetMenu(main);
    ASSERT_EQ(::GetMenuItemCount(menu), 4);
    std::vector<std::wstring> titles;
    for (int i = 0; i < 4; ++i) {
        wchar_t text[32] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 32, MF_BYPOSITION);
        titles.emplace_back(text);
    }
    EXPECT_EQ(titles, Lines({L"&File", L"&Edit", L"&View", L"&Help"}));
}

TEST_F(WindowTest, ListsTheChosenFolderAndWithSubFoldersWhenTicked)
{
    WriteFile(Files.File("b.wav"), Wave());
    WriteFile(Files.File("a.wav"), Wave());
    WriteFile(Files.File("notes.txt"), {1, 2, 3});
    std::filesystem::create_directory(std::filesystem::path(W(Files.File("deeper"))));
    WriteFile(Files.File("deeper\\c.wav"), Wave(true));

    ASSERT_TRUE(Driver->ListFolder(Files.Path()));
    EXPECT_EQ(Driver->ListColumn(0), Lines({L"a.wav", L"b.wav"}));
    wchar_t shown[MAX_PATH] = {};
    ::GetWindowTextW(Driver->Control(IdLabel1), shown, MAX_PATH);
    EXPECT_EQ(std::wstring(shown), W(Files.Path()));
    EXPECT_TRUE(Driver->Enabled(IdBtnGo));

    Driver->Click(IdCbxSubDirs);
    ASSERT_TRUE(Driver->PumpUntil(
        [&] { return Driver->Window().List().DetailsFilled() && Driver->ListColumn(0).size() == 3; }));
    EXPECT_EQ(Driver->ListColumn(0), Lines({L"a.wav", L"b.wav", L"c.wav"}));

    // The list shows the names alone. Details: a Folder column tells where
    // each file lies, and each row what it carries.
    EXPECT_EQ(Driver->HeaderTitles(), Lines({L"Name"}));
    EXPECT_TRUE((::GetWindowLongPtrW(Driver->Control(IdLvWaves), GWL_STYLE) & LVS_NOCOLUMNHEADER) != 0);
    Driver->Command(CmdViewDetails);
    const auto headerHidden = [&] {
        return (::GetWindowLongPtrW(Driver->Control(IdLvWaves), GWL_STYLE) & LVS_NOCOLUMNHEADER) != 0;
    };
    EXPECT_FALSE(headerHidden());
    EXPECT_EQ(Driver->HeaderTitles(),
              Lines({L"Name", L"Folder", L"Length", L"Format", L"Mode", L"Beats", L"Root note", L"Tempo", L"Status"}));
    EXPECT_EQ(Driver->ListColumn(L"Folder"), Lines({L"", L"", L"deeper"}));
    EXPECT_EQ(Driver->ListColumn(L"Length"), Lines({L"0:01.000", L"0:01.000", L"0:01.000"}));
    EXPECT_EQ(Driver->ListColumn(L"Mode"), Lines({L"", L"", L"One Shot"}));

    // A click on a column sorts by it; the run keeps the search's order.
    ListView_SetItemState(Driver->Control(IdLvWaves), -1, 0, LVIS_SELECTED);
    ASSERT_TRUE(Driver->ClickColumn(L"Name"));
    ASSERT_TRUE(Driver->ClickColumn(L"Name"));
    ASSERT_TRUE(Driver->SortDone());
    EXPECT_EQ(Driver->ListColumn(0), Lines({L"c.wav", L"b.wav", L"a.wav"}));
    ASSERT_EQ(Driver->Window().WaveFiles().size(), 3u);
    EXPECT_EQ(Driver->Window().WaveFiles()[0], Files.File("a.wav"));
}

TEST_F(WindowTest, ASortedListPlacesNamesAndDetailsAsTheyArrive)
{
    // Sorted by Mode before the folder is chosen: the names come in with
    // no details and the details later, each batch put in its place.
    WriteFile(Files.File("a.wav"), Wave(true));
    WriteFile(Files.File("b.wav"), Wave());
    WriteFile(Files.File("c.wav"), Wave());
    Driver->Command(CmdViewDetails);
    ASSERT_TRUE(Driver->ClickColumn(L"Mode"));
    ASSERT_TRUE(Driver->SortDone());

    ASSERT_TRUE(Driver->ListFolder(Files.Path()));
    EXPECT_EQ(Driver->ListColumn(L"Mode"), Lines({L"", L"", L"One Shot"}));
    EXPECT_EQ(Driver->ListColumn(0), Lines({L"b.wav", L"c.wav", L"a.wav"}));
    // Downward: the same order read from its other end, ties included.
    ASSERT_TRUE(Driver->ClickColumn(L"Mode"));
    ASSERT_TRUE(Driver->SortDone());
    EXPECT_EQ(Driver->ListColumn(0), Lines({L"a.wav", L"c.wav", L"b.wav"}));
}

TEST_F(WindowTest, AColumnClickSortsUpThenDownAndPlacesFilesThatComeLater)
{
    // Lengths, beats and root notes that put the four files in a different
    // order for each column; names whose numbers and case a plain
    // comparison of characters would misorder. 16,000 bytes a second.
    const auto loop = [](std::size_t bytes, std::uint16_t flags, std::uint16_t note, std::uint16_t beats) {
        return RiffWave(
            {FmtChunk(), Chunk("data", Bytes(bytes, 0x11)), Chunk("acid", AcidBody(flags, note, beats, 120))});
    };
    WriteFile(Files.File("take 10.wav"), loop(32000, AcidFlagsLoop, 57, 8));
    WriteFile(Files.File("take 9.wav"), loop(8000, AcidFlagsOneShot, 64, 4));
    WriteFile(Files.File("Take 2.wav"), loop(16000, AcidFlagsLoop, 60, 16));
    WriteFile(Files.File("b.wav"), RiffWave({FmtChunk(), Chunk("data", Bytes(48000, 0x11))}));
    Driver->Command(CmdViewDetails);
    ASSERT_TRUE(Driver->ListFolder(Files.Path()));

    struct TCase {
        std::wstring Column;
        std::vector<std::wstring> Up;
    };
    for (const TCase& c : {TCase{L"Name", {L"b.wav", L"Take 2.wav", L"take 9.wav", L"take 10.wav"}},
                           TCase{L"Length", {L"take 9.wav", L"Take 2.wav", L"take 10.wav", L"b.wav"}},
                           TCase{L"Beats", {L"b.wav", L"take 9.wav", L"take 10.wav", L"Take 2.wav"}},
                           TCase{L"Root note", {L"b.wav", L"take 10.wav", L"Take 2.wav", L"take 9.wav"}}}) {
        ASSERT_TRUE(Driver->ClickColumn(c.Column)) << c.Column;
        ASSERT_TRUE(Driver->SortDone());
        EXPECT_EQ(Driver->ListColumn(0), c.Up) << c.Column;
        ASSERT_TRUE(Driver->ClickColumn(c.Column));
        ASSERT_TRUE(Driver->SortDone());
        EXPECT_EQ(Driver->ListColumn(0), std::vector<std::wstring>(c.Up.rbegin(), c.Up.rend())) << c.Column;
    }

    // A click that comes while a sort is under way: a new column drops it,
    // the same column again turns the order that comes.
    ASSERT_TRUE(Driver->ClickColumn(L"Name"));
    ASSERT_TRUE(Driver->ClickColumn(L"Length"));
    ASSERT_TRUE(Driver->ClickColumn(L"Length"));
    ASSERT_TRUE(Driver->SortDone());
    EXPECT_EQ(Driver->ListColumn(0), Lines({L"b.wav", L"take 10.wav", L"Take 2.wav", L"take 9.wav"}));

    // A file that comes to the folder is listed again with the rest, each
    // one put in its place in the order shown, and the order turns with it.
    WriteFile(Files.File("a.wav"), loop(24000, AcidFlagsLoop, 62, 12));
    const std::vector<std::wstring> down{L"b.wav", L"take 10.wav", L"a.wav", L"Take 2.wav", L"take 9.wav"};
    EXPECT_TRUE(Driver->PumpUntil([&] {
        return Driver->Window().List().DetailsFilled() && !Driver->Window().WorkPending() &&
               Driver->ListColumn(0) == down;
    }));
    EXPECT_EQ(Driver->ListColumn(0), down);
    ASSERT_TRUE(Driver->ClickColumn(L"Length"));
    ASSERT_TRUE(Driver->SortDone());
    EXPECT_EQ(Driver->ListColumn(0), std::vector<std::wstring>(down.rbegin(), down.rend()));
}

TEST_F(WindowTest, AColumnClickedWhileTheSearchRunsEndsWithEveryFileInItsPlace)
{
    // Clicked as the first names show, before any details: names and
    // details keep coming while the order is being made on a worker, and
    // each must find its place. Every length differs (16 bytes a
    // millisecond), in an order that is neither the names' nor the
    // search's.
    constexpr int Count = 1200;
    std::vector<std::pair<int, std::wstring>> byLength;
    for (int i = 0; i < Count; ++i) {
        const int ms = i * 7919 % Count + 1;
        const std::string folder = "d" + std::to_string(i % 4);
        const std::string name = "loop " + std::to_string(i) + ".wav";
        if (i < 4)
            std::filesystem::create_directory(std::filesystem::path(W(Files.File(folder))));
        WriteFile(Files.File(folder + "\\" + name),
                  RiffWave({FmtChunk(), Chunk("data", Bytes(static_cast<std::size_t>(ms) * 16, 0x11))}));
        byLength.emplace_back(ms, W(name));
    }
    std::sort(byLength.begin(), byLength.end());
    std::vector<std::wstring> up;
    for (const auto& [ms, name] : byLength)
        up.push_back(name);

    Driver->Command(CmdViewDetails);
    Driver->Click(IdCbxSubDirs);
    ASSERT_TRUE(Driver->ChooseFolder(Files.Path()));
    ASSERT_TRUE(Driver->PumpUntil([&] { return !Driver->Window().WaveFiles().empty(); }));
    // The window's thread held a while: what the workers find and read
    // meanwhile waits in its queue ahead of the order, and comes in while
    // the order is being made.
    ::Sleep(400);
    ASSERT_TRUE(Driver->ClickColumn(L"Length"));
    ASSERT_TRUE(
        Driver->PumpUntil([&] { return Driver->Window().List().DetailsFilled() && !Driver->Window().WorkPending(); }));
    EXPECT_EQ(Driver->ListColumn(0), up);
    ASSERT_TRUE(Driver->ClickColumn(L"Length"));
    ASSERT_TRUE(Driver->SortDone());
    EXPECT_EQ(Driver->ListColumn(0), std::vector<std::wstring>(up.rbegin(), up.rend()));
}

TEST_F(WindowTest, ADroppedFolderIsListedAndADroppedFileListsItsFolder)
{
    WriteFile(Files.File("a.wav"), Wave());
    std::filesystem::create_directory(std::filesystem::path(W(Files.File("deeper"))));
    WriteFile(Files.File("deeper\\c.wav"), Wave());
    struct TCase {
        std::string Dropped;
        std::string Listed;
        std::vector<std::wstring> Names;
    };
    for (const TCase& c : {TCase{Files.File("deeper"), Files.File("deeper"), {L"c.wav"}},
                           TCase{Files.File("a.wav"), Files.Path(), {L"a.wav"}}}) {
        // What the shell hands a window that accepts files: a DROPFILES
        // block, the names after it, each ending in a null, one more at the end.
        const std::wstring name = W(c.Dropped);
        const std::size_t bytes = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
        const HGLOBAL drop = ::GlobalAlloc(GHND, bytes);
        ASSERT_NE(drop, nullptr);
        auto* block = static_cast<DROPFILES*>(::GlobalLock(drop));
        block->pFiles = sizeof(DROPFILES);
        block->fWide = TRUE;
        std::copy(name.begin(), name.end(), reinterpret_cast<wchar_t*>(block + 1));
        ::GlobalUnlock(drop);
        ::SendMessageW(Driver->Window().Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        ASSERT_TRUE(Driver->PumpUntil([&] {
            return Driver->Window().List().Folder() == c.Listed && Driver->Window().List().DetailsFilled() &&
                   !Driver->Window().WorkPending();
        })) << c.Dropped;
        EXPECT_EQ(Driver->ListColumn(0), c.Names) << c.Dropped;
    }
}

TEST_F(WindowTest, OpensAFolderGivenToItAlsoBelowAHiddenOne)
{
    // As the first argument or a drop gives it: the tree opens down to it
    // when it can, and the folder is listed either way.
    WriteFile(Files.File("a.wav"), Wave());
    std::filesystem::create_directories(std::filesystem::path(W(Files.File("hidden\\inner"))));
    ASSERT_TRUE(::SetFileAttributesW(W(Files.File("hidden")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    WriteFile(Files.File("hidden\\inner\\b.wav"), Wave());
    for (const auto& [folder, name] :
         {std::pair{Files.Path(), L"a.wav"}, std::pair{Files.File("hidden\\inner"), L"b.wav"}}) {
        Driver->Window().OpenFolder(folder);
        ASSERT_TRUE(Driver->PumpUntil([&] {
            return Driver->Window().List().Folder() == folder && Driver->Window().List().DetailsFilled();
        })) << folder;
        EXPECT_EQ(Driver->ListColumn(0), Lines({name}));
        EXPECT_TRUE(Driver->Enabled(IdBtnGo));
    }
}

TEST_F(WindowTest, TheListFollowsFilesComingAndGoingOnDisk)
{
    WriteFile(Files.File("a.wav"), Wave());
    ASSERT_TRUE(Driver->ListFolder(Files.Path()));
    const auto listed = [&](const std::vector<std::wstring>& names) {
        return Driver->PumpUntil([&] {
            return Driver->Window().List().DetailsFilled() && !Driver->Window().WorkPending() &&
                   Driver->ListColumn(0) == names;
        });
    };
    WriteFile(Files.File("b.wav"), Wave());
    EXPECT_TRUE(listed({L"a.wav", L"b.wav"}));
    std::filesystem::remove(std::filesystem::path(W(Files.File("a.wav"))));
    EXPECT_TRUE(listed({L"b.wav"}));
}

TEST_F(WindowTest, TheTreesMenuOpensCopiesAndRefreshesAFolder)
{
    ASSERT_TRUE(Driver->ListFolder(Files.Path()));
    const HWND tree = Driver->Control(IdShellTree1);
    const HTREEITEM selected = TreeView_GetSelection(tree);

    Driver->Command(CmdTreeCopyPath);
    ASSERT_TRUE(::OpenClipboard(Driver->Window().Handle()));
    const HANDLE copied = ::GetClipboardData(CF_UNICODETEXT);
    const std::wstring text = copied ? static_cast<const wchar_t*>(::GlobalLock(copied)) : L"";
    if (copied)
        ::GlobalUnlock(copied);
    ::CloseClipboard();
    EXPECT_EQ(text, W(Files.Path()));

    Driver->Command(CmdTreeOpen);
    EXPECT_EQ(Driver->Explored, Lines({W(Files.Path())}));

    // A folder made since the node was listed shows after Refresh, and the
    // selection stays on the node.
    std::filesystem::create_directory(std::filesystem::path(W(Files.File("new"))));
    Driver->Command(CmdTreeRefresh);
    const auto children = [&] {
        std::vector<std::wstring> names;
        for (HTREEITEM child = TreeView_GetChild(tree, selected); child; child = TreeView_GetNextSibling(tree, child)) {
            wchar_t name[MAX_PATH] = {};
            TVITEMW item{};
            item.mask = TVIF_TEXT;
            item.hItem = child;
            item.pszText = name;
            item.cchTextMax = MAX_PATH;
            TreeView_GetItem(tree, &item);
            names.emplace_back(name);
        }
        return names;
    };
    EXPECT_TRUE(Driver->PumpUntil([&] { return children() == Lines({L"new"}); }));
    EXPECT_EQ(TreeView_GetSelection(tree), selected);
    EXPECT_EQ(Driver->Window().List().Folder(), Files.Path());
}

TEST_F(WindowTest, ARightClickOnTheTreeOffersItsMenuForTheFolderUnderIt)
{
    ASSERT_TRUE(Driver->ListFolder(Files.Path()));
    const HWND tree = Driver->Control(IdShellTree1);
    const HTREEITEM selected = TreeView_GetSelection(tree);
    const HTREEITEM computer = TreeView_GetRoot(tree);
    // The menu runs its own loop; a timer inside it reads what it shows
    // and closes it.
    static std::vector<std::wstring> shown;
    struct TCase {
        HTREEITEM Item;
        std::vector<std::wstring> Expected;
    };
    for (const TCase& c : {TCase{selected, {L"&Open in Explorer", L"&Copy Path", L"-", L"&Refresh"}},
                           TCase{computer, {L"&Open in Explorer (off)", L"&Copy Path (off)", L"-", L"&Refresh"}}}) {
        shown.clear();
        RECT row{};
        ASSERT_TRUE(TreeView_GetItemRect(tree, c.Item, &row, TRUE));
        POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
        ::ClientToScreen(tree, &at);
        ::SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR timer, DWORD) {
            ::KillTimer(nullptr, timer);
            const HWND popup = ::FindWindowW(L"#32768", nullptr);
            const auto menu = reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
            for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i) {
                const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
                wchar_t text[64] = {};
                ::GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
                shown.push_back((state & MF_SEPARATOR) ? L"-"
                                                       : std::wstring(text) + ((state & MF_GRAYED) ? L" (off)" : L""));
            }
            ::EndMenu();
        });
        ::SendMessageW(Driver->Window().Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree),
                       MAKELPARAM(at.x, at.y));
        EXPECT_EQ(shown, c.Expected);
        // A right click leaves the selection where it was.
        EXPECT_EQ(TreeView_GetSelection(tree), selected);
    }
}

TEST_F(WindowTest, EachModeEnablesItsOwnControls)
{
    struct TCase {
        std::vector<int> Clicks;
        std::vector<int> Enabled;
        std::vector<int> Disabled;
    };
    const TCase cases[] = {
        {{IdRb1},
         {},
         {IdSpinBeats, IdCbRootNote, IdLblNumBeats, IdCbTempo, IdSpinTempo, IdRbBeatsFromLength, IdCbTempoFromName}},
        {{IdRb2},
         {IdSpinBeats, IdCbRootNote, IdLblNumBeats, IdRbBeatsSame, IdRbBeatsFromLength, IdCbNoteFromName},
         {IdCbTempo, IdSpinTempo, IdCbTempoFromName, IdSpinCountTempo}},
        {{IdRb3}, {IdCbTempo, IdSpinTempo, IdCbTempoFromName}, {IdSpinBeats, IdCbRootNote, IdRbBeatsFromLength}},
        // Beats from each file's length: the one count gives way to the
        // tempo they are counted at, which the name gives unless unticked.
        {{IdRb2, IdRbBeatsFromLength}, {IdCbCountTempoFromName, IdCbRootNote}, {IdSpinBeats, IdSpinCountTempo}},
        {{IdRb2, IdRbBeatsFromLength, IdCbCountTempoFromName}, {IdSpinCountTempo}, {IdSpinBeats}},
        {{IdRb2, IdCbNoteFromName}, {IdSpinBeats}, {IdCbRootNote}},
        {{IdRb3, IdCbTempoFromName}, {IdCbTempoFromName}, {IdSpinTempo, IdCbTempo}},
    };
    for (const TCase& c : cases) {
        TWindowDriver driver;
        for (int id : c.Clicks)
            driver.Click(id);
        for (int id : c.Enabled)
            EXPECT_TRUE(driver.Enabled(id)) << "control " << id << " after clicking " << c.Clicks.back();
        for (int id : c.Disabled)
            EXPECT_FALSE(driver.Enabled(id)) << "control " << id << " after clicking " << c.Clicks.back();
    }
}

TEST_F(WindowTest, GoStampsEveryListedFileAndReportsEach)
{
    WriteFile(Files.File("kick.wav"), Wave());
    WriteFile(Files.File("snare.wav"), Wave());
    ASSERT_TRUE(Driver->ListFolder(Files.Path()));

    Driver->Click(IdRb2);
    Driver->SetText(IdSpinBeats, L"8");
    Driver->SelectNote(10); // "A"
    Driver->Click(IdBtnGo);
    ASSERT_TRUE(Driver->PumpUntil([&] { return Driver->RunDone(); }));

    EXPECT_EQ(Driver->Questions, 0);
    EXPECT_EQ(Driver->OutputLines(),
              Lines({L"Processing...", L"", L"1: \t" + W(Files.File("kick.wav")), L"2: \t" + W(Files.File("snare.wav")),
                     L"", W(std::string(ProductInfo::CreditLine)), W(std::string(ProductInfo::WebSiteLine))}));
    for (const char* name : {"kick.wav", "snare.wav"}) {
        const TAcidReading reading = ReadAcidProperties(Files.File(name));
        ASSERT_TRUE(reading.Data) << name;
        EXPECT_EQ(AcidFlags32(*reading.Data), 0x16u);
        EXPECT_EQ(AcidBeats32(*reading.Data), 8u);
        EXPECT_EQ(reading.Data->RootNote, 69);
    }
    // The rows read back what the files now carry.
    Driver->Command(CmdViewDetails);
    EXPECT_EQ(Driver->ListColumn(L"Mode"), Lines({L"Loop", L"Loop"}));
    EXPECT_EQ(Driver->ListColumn(L"Beats"), Lines({L"8", L"8"}));
    EXPECT_EQ(Driver->ListColumn(L"Root note"), Lines({L"A", L"A"}));
    EXPECT_TRUE(Driver->MenuEnabled(CmdUndoLastRun));
}

TEST_F(WindowTest, TheProgressBoxsCancelStopsTheRunAfterTheFileAtHand)
{
    // The run is held at its first write until the box's Cancel is clicked.
    std::atomic<bool> reached{false}, released{false};
    Io.BeforeCall = [&](TIoCall call) {
        if (call != TIoCall::Pwrite || reached.exchange(true))
            return;
        while (!released.load())
            ::Sleep(5);
    };
    // Let go however the test ends: the window waits for its run as it goes.
    struct TRelease {
        std::atomic<bool>& Flag;
        ~TRelease() { Flag.store(true); }
    } release{released};
    UseIo(Io);
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteFile(Files.File(name), Wave());
    const TBytes untouched = ReadFile(Files.File("c.wav"));
    ASSERT_TRUE(Driver->ListFolder(Files.Path()));
    Driver->Click(IdRb2);
    Driver->Click(IdBtnGo);
    // The box shows once the run has lasted a moment.
    ASSERT_TRUE(Driver->PumpUntil([&] {
        const HWND box = Driver->Window().ProgressWindow();
        return reached.load() && box && ::IsWindowVisible(box);
    }));
    const HWND box = Driver->Window().ProgressWindow();
    ::SendMessageW(::GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
    wchar_t label[128] = {};
    ::GetWindowTextW(::GetDlgItem(box, IdProgressLabel), label, 128);
    EXPECT_EQ(std::wstring(label), L"Cancelling after the file at hand...");
    released.store(true);
    ASSERT_TRUE(Driver->PumpUntil([&] { return Driver->RunDone(); }));

    EXPECT_EQ(Driver->Window().ProgressWindow(), nullptr);
    const std::vector<std::wstring> lines = Driver->OutputLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"1: \t" + W(Files.File("a.wav"))), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"Cancelled: 1 of 3 files visited."), lines.end());
    EXPECT_EQ(ReadFile(Files.File("c.wav")), untouched);
    EXPECT_TRUE(Driver->Enabled(IdBtnGo));
}

TEST_F(WindowTest, TheQuestionsAnswersAndKeepExistingDecideWhatIsWritten)
{
    struct TCase {
        bool KeepExisting; // ticked before Go!
        int Answer;
        int Questions;
        bool WithoutChanged; // the file without properties gets them
        bool WithChanged;    // the file that has some gets new ones
    };
    const TCase cases[] = {
        {false, IdAnswerStamp, 1, true, true},
        {false, IdAnswerOnlyWithout, 1, true, false},
        {false, IDCANCEL, 1, false, false},
        // Nothing would be replaced: no question.
        {true, IDCANCEL, 0, true, false},
    };
    for (const TCase& c : cases) {
        WriteFile(Files.File("has.wav"), Wave(true));
        WriteFile(Files.File("hasnot.wav"), Wave());
        const TBytes has = ReadFile(Files.File("has.wav"));
        const TBytes hasNot = ReadFile(Files.File("hasnot.wav"));
        TWindowOptions options;
        options.RunsFolder = Runs.Path();
        TWindowDriver driver(options);
        driver.Answer = c.Answer;
        ASSERT_TRUE(driver.ListFolder(Files.Path()));
        driver.Click(IdRb3);
        if (c.KeepExisting)
            driver.Click(IdCbKeepExisting);
        driver.Click(IdBtnGo);
        ASSERT_TRUE(driver.PumpUntil([&] { return driver.RunDone(); }));

        const std::string shown = std::to_string(c.Answer) + (c.KeepExisting ? " keeping existing" : "");
        EXPECT_EQ(driver.Questions, c.Questions) << shown;
        if (c.Questions > 0) {
            EXPECT_NE(driver.QuestionText.find(L"Stamp 2 files? 1 of them already carries ACID properties"),
                      std::wstring::npos)
                << driver.QuestionText;
        }
        EXPECT_EQ(ReadFile(Files.File("hasnot.wav")) != hasNot, c.WithoutChanged) << shown;
        EXPECT_EQ(ReadFile(Files.File("has.wav")) != has, c.WithChanged) << shown;
        const std::vector<std::wstring> lines = driver.OutputLines();
        if (!c.WithoutChanged) {
            EXPECT_EQ(lines.front(), L"Press the Go! Button to set all the files to the ") << shown;
        } else {
            EXPECT_EQ(lines.front(), L"Processing...") << shown;
            const std::wstring kept =
                L"1: \t" + W(Files.File("has.wav")) + L" (not changed: already has ACID properties)";
            EXPECT_EQ(std::find(lines.begin(), lines.end(), kept) != lines.end(), !c.WithChanged) << shown;
        }
        EXPECT_TRUE(driver.Enabled(IdBtnGo));
    }
}

TEST_F(WindowTest, WillWriteTellsWhatEachFileGetsAndFollowsTheSettings)
{
    WriteFile(Files.File("Drum_120bpm.wav"), Wave());
    WriteFile(Files.File("Pad.wav"), Wave());
    ASSERT_TRUE(Driver->ListFolder(Files.Path()));
    Driver->Command(CmdViewDetails);
    EXPECT_EQ(Driver->ListColumn(L"Will write"), Lines({L"(no column Will write)"}));

    // One second of audio: 2 beats at the 120 bpm of the name.
    Driver->Click(IdRb2);
    Driver->Click(IdRbBeatsFromLength);
    EXPECT_EQ(Driver->ListColumn(L"Will write"),
              Lines({L"loop, 2 beats, Don't Transpose", L"not changed: no tempo in the name"}));
    Driver->Click(IdCbCountTempoFromName);
    Driver->SetText(IdSpinCountTempo, L"60");
    EXPECT_EQ(Driver->ListColumn(L"Will write"),
              Lines({L"loop, 1 beat, Don't Transpose", L"loop, 1 beat, Don't Transpose"}));
}

TEST_F(WindowTest, UndoLastRunPutsEveryFileBack)
{
    WriteFile(Files.File("a.wav"), Wave());
    WriteFile(Files.File("b.wav"), Wave(true));
    const TBytes a = ReadFile(Files.File("a.wav"));
    const TBytes b = ReadFile(Files.File("b.wav"));
    Driver->Answer = IdAnswerStamp;
    ASSERT_TRUE(Driver->ListFolder(Files.Path()));
    EXPECT_FALSE(Driver->MenuEnabled(CmdUndoLastRun));
    Driver->Click(IdRb3);
    Driver->Click(IdBtnGo);
    ASSERT_TRUE(Driver->PumpUntil([&] { return Driver->RunDone(); }));
    ASSERT_NE(ReadFile(Files.File("a.wav")), a);
    ASSERT_TRUE(Driver->MenuEnabled(CmdUndoLastRun));

    Driver->Command(CmdUndoLastRun);
    ASSERT_TRUE(Driver->PumpUntil([&] { return Driver->RunDone(); }));
    EXPECT_EQ(ReadFile(Files.File("a.wav")), a);
    EXPECT_EQ(ReadFile(Files.File("b.wav")), b);
    const std::vector<std::wstring> lines = Driver->OutputLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"1: \t" + W(Files.File("b.wav"))), lines.end());
    // Taken back once, there is nothing left to undo.
    EXPECT_FALSE(Driver->MenuEnabled(CmdUndoLastRun));
}

TEST_F(WindowTest, TheAboutBoxFoldsAndKeepsItsFoldingBetweenShowings)
{
    Driver->Command(CmdAbout);
    const HWND about = Driver->Window().AboutWindow();
    ASSERT_TRUE(::IsWindowVisible(about));
    EXPECT_FALSE(::IsWindowEnabled(Driver->Window().Handle()));
    const auto height = [&] {
        RECT client;
        ::GetClientRect(about, &client);
        return static_cast<int>(client.bottom);
    };
    const int dpi = static_cast<int>(::GetDpiForWindow(about));
    EXPECT_EQ(height(), ::MulDiv(132, dpi, 120) - 2);
    const HWND credits = ::GetDlgItem(about, IdAboutShowCredits);
    ::SendMessageW(credits, BM_CLICK, 0, 0);
    EXPECT_EQ(height(), ::MulDiv(241, dpi, 120));
    ::SendMessageW(credits, BM_CLICK, 0, 0);
    EXPECT_EQ(height(), ::MulDiv(132, dpi, 120) - 2);
    ::SendMessageW(credits, BM_CLICK, 0, 0);

    // Enter and Space open the links.
    Driver->Key(::GetDlgItem(about, IdAboutURLLabel), VK_RETURN);
    ::SetFocus(::GetDlgItem(about, IdAboutELabel));
    Driver->Key(::GetDlgItem(about, IdAboutELabel), VK_SPACE);
    EXPECT_EQ(Driver->OpenedLinks,
              Lines({W(std::string(ProductInfo::WebAddress)), W(std::string(ProductInfo::MailLink))}));

    // Esc closes it; shown again, it is as it was left.
    Driver->Key(::GetDlgItem(about, IdAboutURLLabel), VK_ESCAPE);
    EXPECT_FALSE(::IsWindowVisible(about));
    EXPECT_TRUE(::IsWindowEnabled(Driver->Window().Handle()));
    Driver->Command(CmdAbout);
    EXPECT_TRUE(::IsWindowVisible(about));
    EXPECT_EQ(height(), ::MulDiv(241, dpi, 120));
}

TEST_F(WindowTest, KeysReachTheMenusCommands)
{
    WriteFile(Files.File("a.wav"), Wave());
    ASSERT_TRUE(Driver->ListFolder(Files.Path()));
    // F5 searches again, Enter on the tree goes on to the files.
    const int searches = static_cast<int>(Driver->Window().List().Files());
    Driver->Key(Driver->Control(IdShellTree1), VK_F5);
    EXPECT_TRUE(Driver->PumpUntil([&] { return Driver->Window().List().DetailsFilled(); }));
    EXPECT_EQ(static_cast<int>(Driver->Window().List().Files()), searches);
    ::SetFocus(Driver->Control(IdShellTree1));
    Driver->Key(Driver->Control(IdShellTree1), VK_RETURN);
    EXPECT_EQ(::GetFocus(), Driver->Control(IdLvWaves));
    // Space on the window's link opens it.
    Driver->Key(Driver->Control(IdURLlabel), VK_SPACE);
    EXPECT_EQ(Driver->OpenedLinks, Lines({W(std::string(ProductInfo::WebAddress))}));
}

} // namespace
