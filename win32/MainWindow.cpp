// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/MainWindow.h"

#include "engine/StampPreview.h"
#include "platform/Win32Text.h"
#include "search/FindWaveFiles.h"
#include "win32/AboutBox.h"
#include "win32/ControlIds.h"
#include "win32/FolderTree.h"
#include "win32/FolderWatch.h"
#include "win32/WaveList.h"
#include "win32/Wide.h"
#include "windowlogic/ControlStates.h"
#include "windowlogic/ProductInfo.h"
#include "windowlogic/ReportText.h"
#include "windowlogic/WaveRow.h"
#include "windowlogic/WindowRun.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cwctype>

namespace {

// Puts a folder's wave files in a list, stamps them or takes a stamping back, and keeps the
// controls in step with both. Window messages enter at Proc and go through Handle to Command or
// Notify, which ask ListState and RunState whether a step is allowed. Disk work runs on Workers or
// RunThread and comes back as closures posted to Queue, which the window's thread drains on
// WorkArrived. ListJob and ListCancel drop the results of an abandoned search. Create has to come
// before the methods that use Waves, Queue or Tree, since WM_CREATE builds them.
const wchar_t* const ClassName = L"BeatstampMain";
const wchar_t* const ProgressClassName = L"BeatstampProgress";

// Queue is built with this message, and Handle drains the queue when it arrives. Windows leaves
// WM_APP and above to applications.
constexpr UINT WorkArrived = WM_APP + 1;
// Handle kills a timer as it fires, so these three act once and have to be set again for another
// turn.
constexpr UINT_PTR SearchTimer = 1;
constexpr UINT_PTR ProgressTimer = 2;
constexpr UINT_PTR CountTimer = 3;

// The design's sizes are at 120 pixels per inch.
constexpr int DesignDpi = 120;
// Sizes in design units, which Scaled turns into pixels: at 96 dpi the 233 here becomes 186 and
// the splitter's 4 becomes 3.
constexpr int LowerHeight = 233;
constexpr int StatusHeight = 29;
constexpr int SplitterWidth = 4;
constexpr int MinTreeWidth = 321;
constexpr int MinListWidth = 370;
constexpr int SettingsWidth = 667;
constexpr int SpinArrowsWidth = 17;

// Controls inside the two group boxes, at their design places relative to
// the box; in creation order, which is also the Tab order.
struct TPlace {
    int Id;
    int X, Y, W, H;
};
// For a spin box W takes in its arrows: Layout cuts SpinArrowsWidth off the edit, so the 82 of
// IdSpinBeats is split into 65 and 17. The 240 of IdCbRootNote is the height with the list dropped
// down, not that of the closed box.
constexpr TPlace SettingsPlaces[] = {
    {IdRb1, 15, 31, 85, 21},        {IdRb2, 15, 59, 60, 21},       {IdLblNumBeats, 48, 87, 172, 16},
    {IdSpinBeats, 238, 81, 82, 26}, {IdLblNote, 48, 117, 152, 16}, {IdCbRootNote, 238, 113, 134, 240},
    {IdRb3, 15, 149, 99, 21},       {IdCbTempo, 55, 178, 163, 21}, {IdSpinTempo, 278, 175, 91, 26},
};
constexpr TPlace ValuesPlaces[] = {
    {IdLblBeatsFrom, 12, 33, 200, 16},      {IdRbBeatsSame, 12, 56, 240, 21},
    {IdRbBeatsFromLength, 12, 83, 240, 21}, {IdSpinCountTempo, 31, 108, 60, 26},
    {IdLblCountBpm, 95, 113, 26, 16},       {IdCbCountTempoFromName, 125, 110, 130, 21},
    {IdCbNoteFromName, 12, 143, 240, 21},   {IdCbTempoFromName, 12, 171, 240, 21},
    {IdCbKeepExisting, 12, 196, 240, 20},
};

// Asks for the length, makes room for one more character, the terminator, and then cuts the string
// to the count really copied. An empty control gives an empty string.
std::wstring WindowText(HWND control)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool IsTicked(HWND button)
{
    return ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// BM_SETCHECK sends no BN_CLICKED, so a caller that changes a setting this way calls
// SettingsChanged itself.
void Check(HWND button, bool on)
{
    ::SendMessageW(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// A spin box's value as typed: not a number reads as the least, and the
// range holds, as the boxes of every window of the program read them.
int SpinValue(HWND edit, int least, int most)
{
    const std::wstring text = WindowText(edit);
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    // The whole text has to be a number: "12x" stops at the x and an empty box has no digits, so
    // both give least. "1,000" would stop at the comma, which is why it matters that Build makes
    // the arrows with UDS_NOTHOUSANDS.
    if (text.empty() || end == text.c_str() || *end != L'\0')
        return least;
    // wcstol pins an overflowing number to the end of long's range, so the clamp still turns it
    // into most. With a range of 60 to 240, 300 reads as 240 and 12 as 60.
    return static_cast<int>(std::clamp<long>(value, least, most));
}

// The root-note box's item for what is typed in it: a note's name, or a
// flat for the sharp below ("Bb" is "A#"); -1 for none.
int NoteIndexOf(std::wstring typed)
{
    while (!typed.empty() && std::iswspace(typed.back()))
        typed.pop_back();
    while (!typed.empty() && std::iswspace(typed.front()))
        typed.erase(typed.begin());
    if (typed.empty())
        return -1;
    // Just the first letter is raised: "bb" becomes "Bb", which the table turns into "A#". Raising
    // the second letter too would give "BB", which the table does not hold.
    typed[0] = static_cast<wchar_t>(std::towupper(typed[0]));
    static constexpr const wchar_t* Flats[][2] = {{L"Db", L"C#"}, {L"Eb", L"D#"}, {L"Gb", L"F#"},
                                                  {L"Ab", L"G#"}, {L"Bb", L"A#"}, {L"Cb", L"B"}};
    for (const auto& flat : Flats)
        if (typed == flat[0])
            typed = flat[1];
    // The index found here also serves as the item's index in the combo box, because Build adds
    // RootNoteItems in this order to a box without CBS_SORT.
    for (std::size_t i = 0; i < RootNoteItems.size(); ++i)
        if (::CompareStringOrdinal(typed.c_str(), -1, Wide(RootNoteItems[i]).c_str(), -1, TRUE) == CSTR_EQUAL)
            return static_cast<int>(i);
    return -1;
}

// Stands in when the options bring no OpenLink. Without a verb the shell takes the link's default
// action; show goes on to the program that opens it.
void DefaultOpenLink(const std::wstring& link, int show)
{
    ::ShellExecuteW(nullptr, nullptr, link.c_str(), nullptr, nullptr, show);
}

void DefaultExploreFolder(const std::wstring& folder)
{
    // The folder as a folder, whatever its name: never run as a program.
    ::ShellExecuteW(nullptr, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// When another window holds the clipboard open, nothing is copied. Past that first test the code
// runs through to CloseClipboard, since a clipboard left open would shut out the other programs.
void CopyText(HWND owner, const std::wstring& text)
{
    if (!::OpenClipboard(owner))
        return;
    ::EmptyClipboard();
    // The terminator is counted and copied too, as CF_UNICODETEXT ends at a null: a path of 4
    // characters takes 10 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    // SetClipboardData wants memory that was allocated with GMEM_MOVEABLE.
    if (const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(::GlobalLock(memory)));
        ::GlobalUnlock(memory);
        // Once set, the memory is the clipboard's.
        if (!::SetClipboardData(CF_UNICODETEXT, memory))
            ::GlobalFree(memory);
    }
    ::CloseClipboard();
}

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The box's Cancel and Esc go to the main window, which owns the run.
    if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE) {
        ::SendMessageW(::GetWindow(window, GW_OWNER), WM_COMMAND, CmdCancelRun, 0);
        // WM_CLOSE ends here. DefWindowProcW would destroy the box while Progress still held its
        // handle; HideProgress is what takes it down.
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// Has to run before Create and ShowProgress, which name these two classes. A class that is
// registered already counts as success, so a second call in the same process does no harm.
bool RegisterMainWindow(HINSTANCE instance)
{
    // The tree, list, up-down, progress and link classes have to be there before Build creates
    // controls of them.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS |
                     ICC_PROGRESS_CLASS | ICC_LINK_CLASS | ICC_BAR_CLASSES;
    ::InitCommonControlsEx(&controls);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &TMainWindow::Proc;
    type.hInstance = instance;
    type.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    // A program without an icon resource 1, such as a test, gets the system's application icon.
    if (!type.hIcon)
        type.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system color used as a class brush is given as its index plus one.
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = ClassName;
    if (!::RegisterClassExW(&type) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // The progress box takes over the icon, cursor and background; just the procedure and the name
    // differ.
    WNDCLASSEXW progress = type;
    progress.lpfnWndProc = &ProgressProc;
    progress.lpszClassName = ProgressClassName;
    if (!::RegisterClassExW(&progress) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    return true;
}

// Fills in OpenLink, ExploreFolder and Io when they are left empty, so the later calls through
// them need no test. No window exists until Create.
TMainWindow::TMainWindow(TWindowOptions options) : Options(std::move(options))
{
    if (!Options.OpenLink)
        Options.OpenLink = DefaultOpenLink;
    if (!Options.ExploreFolder)
        Options.ExploreFolder = DefaultExploreFolder;
    if (!Options.Io)
        Options.Io = &TFileIo::System();
}

// The order matters. First the sources of new work are shut and the jobs told to stop, then the
// threads are joined, and after that go the objects which their closures reach through this.
// Members are tested first, since Create may have failed or not been called.
TMainWindow::~TMainWindow()
{
    Watcher.reset();
    if (Queue)
        Queue->Close();
    if (ListCancel)
        ListCancel->store(true);
    if (Waves)
        Waves->CancelSort();
    if (RunCancel)
        RunCancel->store(true);
    // A run stops after the file at hand, its journal finished.
    if (RunThread.joinable())
        RunThread.join();
    // The tree's workers reach it until they return.
    if (Tree)
        Tree->Stop();
    // Searches, row reading and the folder watch run here and hold this, so they have to return
    // before Tree, About and the window go.
    Workers.JoinAll();
    Tree.reset();
    About.reset();
    // The user data is cleared first, so the messages that DestroyWindow sends go to
    // DefWindowProcW and not into an object half taken down.
    if (Window) {
        ::SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
        ::DestroyWindow(Window);
    }
    if (Accelerators)
        ::DestroyAcceleratorTable(Accelerators);
    if (Font)
        ::DeleteObject(Font);
}

// WM_CREATE is sent inside CreateWindowExW, so Build has run and the controls exist when that call
// returns. this travels as the creation parameter, where Proc picks it up.
bool TMainWindow::Create(int show)
{
    Window = ::CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, ClassName,
                               Wide(ProductInfo::MainCaption).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 777, 637, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!Window)
        return false;
    ::ShowWindow(Window, show);
    ::UpdateWindow(Window);
    return true;
}

HWND TMainWindow::AboutWindow() const
{
    return About ? About->Handle() : nullptr;
}

// Waves is not tested, so this may be called only after Create has succeeded; the same goes for
// WorkPending and ListSorting.
const std::vector<std::string>& TMainWindow::WaveFiles() const
{
    return Waves->Files();
}

// Tells of closures waiting in the queue and of a sort. A worker that is busy but has posted
// nothing yet does not count.
bool TMainWindow::WorkPending() const
{
    return !Queue->Empty() || Waves->Sorting();
}

bool TMainWindow::ListSorting() const
{
    return Waves->Sorting();
}

// MulDiv rounds to the nearest pixel: Scaled(100) is 80 at 96 dpi, 100 at 120 and 120 at 144.
// Dragging the splitter goes the other way, with DesignDpi and Dpi swapped.
int TMainWindow::Scaled(int design) const
{
    return ::MulDiv(design, Dpi, DesignDpi);
}

// The 10 by 10 place is a stopgap until Layout runs on WM_SIZE. For a child window the menu
// argument carries the control's identifier.
HWND TMainWindow::Add(const wchar_t* type, const std::wstring& text, DWORD style, int id, DWORD exStyle)
{
    return ::CreateWindowExW(exStyle, type, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, Window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

void TMainWindow::Build()
{
    Dpi = static_cast<int>(::GetDpiForWindow(Window));
    if (Dpi <= 0)
        Dpi = 96;
    // Comes before the tree and the list, which are both built on the queue.
    Queue = std::make_unique<TUiQueue>(Window, WorkArrived);

    // Created in Tab order: each control follows the one before it.
    Add(L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IdCancelSearch);
    const HWND tree =
        Add(WC_TREEVIEWW, L"Folders",
            TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP | WS_BORDER, IdShellTree1);
    Add(L"STATIC", L"", SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, IdLabel1);
    Add(L"STATIC", L"", SS_RIGHT | SS_NOPREFIX, IdSearchState);
    // With LVS_OWNERDATA the control stores no rows of its own. It asks for what it draws through
    // WM_NOTIFY, and Notify hands that to Waves.
    const HWND list =
        Add(WC_LISTVIEWW, L"Wave files",
            LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_BORDER, IdLvWaves);
    Add(L"BUTTON", L"Search Sub Directories?", BS_AUTOCHECKBOX | WS_TABSTOP, IdCbxSubDirs);
    // The output box has its name from the label before it, as the system
    // names an edit control.
    Add(L"STATIC", L"Output", SS_LEFT, IdReOutputTxt + 1000);
    ::ShowWindow(Control(IdReOutputTxt + 1000), SW_HIDE);
    // The limit of 0 set below stands for the largest text the control can hold, so a long run's
    // lines do not meet the smaller default limit.
    const HWND output = Add(L"EDIT", L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                            IdReOutputTxt, WS_EX_CLIENTEDGE);
    ::SendMessageW(output, EM_SETLIMITTEXT, 0, 0);
    const std::wstring web =
        L"<a href=\"" + Wide(ProductInfo::WebAddress) + L"\">" + Wide(ProductInfo::WebCaption) + L"</a>";
    Add(WC_LINK, web, WS_TABSTOP, IdURLlabel);
    Add(L"BUTTON", L"Go!", BS_PUSHBUTTON | WS_TABSTOP, IdBtnGo);

    Add(L"BUTTON", L"Acid Properties", BS_GROUPBOX | WS_CLIPSIBLINGS, IdGroupBox1);
    // A plain BS_RADIOBUTTON neither ticks itself nor clears its neighbours: SetMode does that for
    // the three modes, and Command for the two choices of beats.
    Add(L"BUTTON", L"One Shot", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, IdRb1);
    Add(L"BUTTON", L"Loop", BS_RADIOBUTTON | WS_TABSTOP, IdRb2);
    Add(L"STATIC", L"Number of beats (1 to 10,000)", SS_LEFT, IdLblNumBeats);
    // The arrows get the identifier id + 1, so in TControlId each spin box has to be followed at
    // once by its arrows, as IdSpinBeats, 124, is by 125. Layout relies on the same step.
    auto spin = [&](int id, int least, int most) {
        Add(L"EDIT", L"", ES_NUMBER | WS_TABSTOP, id, WS_EX_CLIENTEDGE);
        const HWND arrows = Add(UPDOWN_CLASSW, L"", UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, id + 1);
        ::SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Control(id)), 0);
        ::SendMessageW(arrows, UDM_SETRANGE32, static_cast<WPARAM>(least), static_cast<LPARAM>(most));
    };
    spin(IdSpinBeats, BeatsMin, BeatsMax);
    Add(L"STATIC", L"Root Note for transposing", SS_LEFT, IdLblNote);
    const HWND notes = Add(WC_COMBOBOXW, L"", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, IdCbRootNote);
    for (std::string_view item : RootNoteItems)
        ::SendMessageW(notes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    Add(L"BUTTON", L"Disk-Based", BS_RADIOBUTTON | WS_TABSTOP, IdRb3);
    Add(L"BUTTON", L"Tempo (60 - 240 bpm)", BS_AUTOCHECKBOX | WS_TABSTOP, IdCbTempo);
    spin(IdSpinTempo, TempoMin, TempoMax);

    Add(L"BUTTON", L"From Each File", BS_GROUPBOX | WS_CLIPSIBLINGS, IdGroupBox2);
    Add(L"STATIC", L"Number of beats:", SS_LEFT, IdLblBeatsFrom);
    Add(L"BUTTON", L"Same for every file", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, IdRbBeatsSame);
    Add(L"BUTTON", L"From each file's length at", BS_RADIOBUTTON | WS_TABSTOP, IdRbBeatsFromLength);
    spin(IdSpinCountTempo, TempoMin, TempoMax);
    Add(L"STATIC", L"bpm", SS_LEFT, IdLblCountBpm);
    Add(L"BUTTON", L"from the name", BS_AUTOCHECKBOX | WS_TABSTOP, IdCbCountTempoFromName);
    Add(L"BUTTON", L"Root note from the file name", BS_AUTOCHECKBOX | WS_TABSTOP, IdCbNoteFromName);
    Add(L"BUTTON", L"Tempo from the file name", BS_AUTOCHECKBOX | WS_TABSTOP, IdCbTempoFromName);
    Add(L"BUTTON", L"Keep existing ACID properties", BS_AUTOCHECKBOX | WS_TABSTOP, IdCbKeepExisting);

    // The group boxes go behind the controls they frame; the Tab order
    // stays that of creation for the rest.
    for (int box : {IdGroupBox1, IdGroupBox2})
        ::SetWindowPos(Control(box), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    Tree = std::make_unique<TFolderTree>(tree, *Queue, Workers);
    Tree->OnSelect = [this] { SelectionChanged(); };
    // A folder the tree does not show is listed all the same.
    Tree->OnNotFound = [this](const std::string& path) { Select(path); };
    Waves = std::make_unique<TWaveList>(list, Workers, *Queue);
    BuildMenu();
    SetFonts();

    ResetSettings();
    SetOutput(ReportText::Greeting());
    SettingsChanged();
    // After SetFonts, because the box is handed Font.
    About = std::make_unique<TAboutBox>(Window, Font, Options.OpenLink);
    LookForLastRun();
    // The drives last, so that the first selection finds the window ready.
    Tree->ListDrives();
}

// The menu belongs to the window once SetMenu has taken it and goes with it, while the accelerator
// table is left for the destructor. The text after a tab just shows a key; the table at the end
// makes it work.
void TMainWindow::BuildMenu()
{
    Menu = ::CreateMenu();
    const HMENU file = ::CreatePopupMenu();
    ::AppendMenuW(file, MF_STRING, CmdExit, L"E&xit");
    const HMENU edit = ::CreatePopupMenu();
    // No Ctrl+Z: the text boxes take it for their own undo.
    ::AppendMenuW(edit, MF_STRING, CmdUndoLastRun, L"&Undo Last Run");
    ::AppendMenuW(edit, MF_STRING, CmdCancelRun, L"&Cancel Run\tEsc");
    const HMENU view = ::CreatePopupMenu();
    ::AppendMenuW(view, MF_STRING, CmdViewList, L"&List\tCtrl+1");
    ::AppendMenuW(view, MF_STRING, CmdViewDetails, L"&Details\tCtrl+2");
    ::AppendMenuW(view, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(view, MF_STRING, CmdSearchAgain, L"&Search Again\tF5");
    ::AppendMenuW(view, MF_STRING, CmdStopSearch, L"S&top Search\tEsc");
    ::CheckMenuRadioItem(view, CmdViewList, CmdViewDetails, CmdViewList, MF_BYCOMMAND);
    const HMENU help = ::CreatePopupMenu();
    ::AppendMenuW(help, MF_STRING, CmdAbout, L"&About");
    ::AppendMenuW(Menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    ::AppendMenuW(Menu, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
    ::AppendMenuW(Menu, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
    ::AppendMenuW(Menu, MF_POPUP, reinterpret_cast<UINT_PTR>(help), L"&Help");
    ::SetMenu(Window, Menu);

    ACCEL keys[] = {
        {FVIRTKEY | FCONTROL, '1', CmdViewList},
        {FVIRTKEY | FCONTROL, '2', CmdViewDetails},
        {FVIRTKEY, VK_F5, CmdSearchAgain},
        // Cancel Run and Stop Search are never enabled together.
        {FVIRTKEY, VK_ESCAPE, CmdEscape},
    };
    Accelerators = ::CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

void TMainWindow::SetFonts()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(Dpi));
    // The old font is deleted after the children have been sent the new one, because a control
    // keeps the handle it is sent and not a copy of the font.
    const HFONT old = Font;
    Font = ::CreateFontIndirectW(&metrics.lfMessageFont);
    for (HWND child = ::GetWindow(Window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(Font), TRUE);
    if (old)
        ::DeleteObject(old);
}

// Places the controls anew from the client size, Dpi, Font and TreeWidth, and so has to be called
// when one of them changes. The lower strip keeps its height; the tree and the list share what is
// above it.
void TMainWindow::Layout()
{
    RECT client;
    ::GetClientRect(Window, &client);
    const int width = client.right;
    const int lower = Scaled(LowerHeight);
    // The upper area keeps at least Scaled(200). In a window lower than that the strip below runs
    // out at the bottom instead of covering the list.
    const int upper = std::max(Scaled(200), static_cast<int>(client.bottom) - lower);
    const int status = Scaled(StatusHeight);
    // The inner max keeps clamp's upper bound from falling below its lower one, which would be
    // undefined. At 120 dpi a width of 600 leaves 600 - 374 = 226 for the tree, so 321 is taken
    // for both bounds.
    const int tree = std::clamp(Scaled(TreeWidth), Scaled(MinTreeWidth),
                                std::max(Scaled(MinTreeWidth), width - Scaled(SplitterWidth + MinListWidth)));
    auto place = [&](int id, int x, int y, int w, int h) {
        ::SetWindowPos(Control(id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // Labels, check boxes and radio buttons as wide as their text needs in
    // the system's font, at least as wide as designed.
    const HDC dc = ::GetDC(Window);
    // A new device context has the system font selected, so the controls' own font goes in for
    // measuring. The old one is put back before the context is released.
    const HGDIOBJ oldFont = ::SelectObject(dc, Font);
    auto fitted = [&](int id, int width) {
        wchar_t type[16] = {};
        ::GetClassNameW(Control(id), type, 16);
        const std::wstring text = WindowText(Control(id));
        // Edits, combo boxes and labels without text keep the width they came with. GetClassNameW
        // gives the names as registered, "Static" and "Button", not the capitals that Build
        // passed.
        if (text.empty() || (std::wstring_view(type) != L"Static" && std::wstring_view(type) != L"Button"))
            return width;
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        const bool box = std::wstring_view(type) == L"Button";
        // A check box or radio button needs room for its mark beside the text, a label just a
        // little to spare.
        const int mark = box ? ::GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(Dpi)) + Scaled(8) : Scaled(2);
        return std::max(width, static_cast<int>(size.cx) + mark);
    };
    // Folder tree, its path line with the search's count and Cancel.
    place(IdShellTree1, 0, 0, tree, upper - status);
    // The line under the tree is filled from the right, and the path gets what is left. At 120 dpi
    // with the tree at 321, Cancel starts at 257, the count at 61, and the path is 38 wide from 17
    // on.
    const int cancelWidth = Scaled(60);
    const int stateWidth = Scaled(190);
    place(IdCancelSearch, tree - cancelWidth - Scaled(4), upper - status + Scaled(3), cancelWidth, Scaled(23));
    place(IdSearchState, tree - cancelWidth - stateWidth - Scaled(10), upper - status + Scaled(6), stateWidth,
          Scaled(18));
    place(IdLabel1, Scaled(17), upper - status + Scaled(6), tree - Scaled(17) - cancelWidth - stateWidth - Scaled(16),
          Scaled(18));
    // The wave list beyond the splitter.
    const int listLeft = tree + Scaled(SplitterWidth);
    place(IdLvWaves, listLeft, 0, std::max(0, width - listLeft), upper - status);
    place(IdCbxSubDirs, listLeft + Scaled(7), upper - status + Scaled(5), fitted(IdCbxSubDirs, Scaled(181)),
          Scaled(21));

    // Settings and From Each File.
    auto group = [&](int box, int x, int w, const auto& places) {
        place(box, Scaled(x), upper + Scaled(2), Scaled(w), Scaled(220));
        for (const TPlace& p : places) {
            // The offsets of box and control are added before scaling, so that rounding happens
            // once: IdSpinBeats, at 238 in a box at 9, lies at Scaled(247).
            const int px = Scaled(x + p.X), py = upper + Scaled(2 + p.Y), pw = Scaled(p.W), ph = Scaled(p.H);
            const bool isSpin = p.Id == IdSpinBeats || p.Id == IdSpinTempo || p.Id == IdSpinCountTempo;
            if (isSpin) {
                const int arrows = Scaled(SpinArrowsWidth);
                place(p.Id, px, py, pw - arrows, ph);
                place(p.Id + 1, px + pw - arrows, py, arrows, ph);
            } else {
                place(p.Id, px, py, fitted(p.Id, pw), ph);
            }
        }
    };
    // The boxes end at 9 + 386 = 395 and 401 + 260 = 661, short of SettingsWidth, 667, where the
    // output box begins. A wider box has to keep within that.
    group(IdGroupBox1, 9, 386, SettingsPlaces);
    group(IdGroupBox2, 401, 260, ValuesPlaces);

    // Output box, the link and Go! in the corner.
    const int left = Scaled(SettingsWidth);
    const int outputWidth = std::max(Scaled(100), width - left - Scaled(4));
    const int panel3 = Scaled(36);
    place(IdReOutputTxt, left, upper + Scaled(9), outputWidth, lower - Scaled(9) - panel3);
    const int panelTop = upper + lower - panel3;
    place(IdURLlabel, left + Scaled(6), panelTop + Scaled(7), Scaled(220), Scaled(18));
    place(IdBtnGo, left + outputWidth - Scaled(78), panelTop + panel3 - Scaled(28), Scaled(75), Scaled(25));
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(Window, dc);
    ::InvalidateRect(Window, nullptr, TRUE);
}

// ---- Messages ----

LRESULT CALLBACK TMainWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object is tied to its window here, and Window is set at once, because Build needs it
    // before CreateWindowExW has returned. Messages sent earlier, such as the first
    // WM_GETMINMAXINFO, find no object and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<TMainWindow*>(create->lpCreateParams)->Window = window;
    }
    auto* self = reinterpret_cast<TMainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->Handle(message, wParam, lParam) : ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TMainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: Build(); return 0;
    case WM_SIZE: Layout(); return 0;
    case WM_DPICHANGED: {
        // Dpi is set first, since SetFonts and Layout both scale by it.
        Dpi = HIWORD(wParam);
        SetFonts();
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(Window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        // Called directly because SetWindowPos sends no WM_SIZE when the size stays the same.
        Layout();
        return 0;
    }
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        // At 120 dpi the least size is 321 + 4 + 370 = 695 by 233 + 200 + 60 = 493, so that tree
        // and list both keep their least widths.
        limits->ptMinTrackSize.x = Scaled(MinTreeWidth + SplitterWidth + MinListWidth);
        limits->ptMinTrackSize.y = Scaled(LowerHeight + 200 + 60);
        return 0;
    }
    case WM_COMMAND: Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)); return 0;
    case WM_NOTIFY: return Notify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_TIMER:
        ::KillTimer(Window, wParam);
        // The progress box appears only if the run is still going when its timer fires, and not
        // while the question is being asked.
        if (wParam == SearchTimer)
            StartSearch();
        else if (wParam == ProgressTimer && Progress && RunState.Busy() && RunState.Stage() != TRunStage::Asking)
            ::ShowWindow(Progress, SW_SHOW);
        else if (wParam == CountTimer)
            ShowCount();
        return 0;
    case WorkArrived:
        // Short turns, so that input and painting come between them.
        Queue->Drain(std::chrono::milliseconds(15));
        // A new length makes the list lay itself out and draw its scroll
        // bar, tens of milliseconds under wine: it is given on a timer of
        // its own, a few times a second, never in the same turn as the work.
        if ((Waves->CountDue() || SearchStateDue) && !CountTimerSet) {
            // ShowCount clears the flag when the timer fires. Setting the timer again on each turn
            // would start its 250 ms afresh, and a steady flow of batches could put the count off
            // for as long as it lasted.
            CountTimerSet = true;
            ::SetTimer(Window, CountTimer, 250, nullptr);
        }
        return 0;
    case WM_DROPFILES: {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        wchar_t path[32768];
        // Index 0 takes the first item of the drop; further ones are ignored.
        const bool got = ::DragQueryFileW(drop, 0, path, static_cast<UINT>(std::size(path))) > 0;
        ::DragFinish(drop);
        if (got) {
            // Whether it is a folder or a file is asked off the window's thread.
            const std::string dropped = Utf8(path);
            Workers.Start([this, dropped] {
                std::wstring longPath;
                const DWORD attributes =
                    Win32LongPath(dropped, longPath) ? ::GetFileAttributesW(longPath.c_str()) : INVALID_FILE_ATTRIBUTES;
                std::string folder = dropped;
                if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
                Queue->Post([this, folder] { OpenFolder(folder); });
            });
        }
        return 0;
    }
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == Control(IdShellTree1)) {
            TreeMenu(lParam);
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == Window && LOWORD(lParam) == HTCLIENT) {
            POINT at;
            ::GetCursorPos(&at);
            ::ScreenToClient(Window, &at);
            RECT tree;
            ::GetWindowRect(Control(IdShellTree1), &tree);
            ::MapWindowPoints(nullptr, Window, reinterpret_cast<POINT*>(&tree), 2);
            if (at.x >= tree.right && at.x < tree.right + Scaled(SplitterWidth) && at.y < tree.bottom) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
                // TRUE ends the handling; DefWindowProcW would put the class's arrow back.
                return TRUE;
            }
        }
        break;
    case WM_LBUTTONDOWN: {
        // Only the gap between the tree and the list is the splitter.
        RECT tree;
        ::GetWindowRect(Control(IdShellTree1), &tree);
        ::MapWindowPoints(nullptr, Window, reinterpret_cast<POINT*>(&tree), 2);
        const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        if (x >= tree.right && x < tree.right + Scaled(SplitterWidth) && y < tree.bottom) {
            // The capture keeps the mouse messages coming when the pointer leaves the narrow gap,
            // until WM_LBUTTONUP lets it go.
            Dragging = true;
            ::SetCapture(Window);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (Dragging) {
            // The position is a signed 16-bit value: with the mouse captured and 10 pixels left of
            // the window, the word 65526 has to read as -10. The width is kept in design units, so
            // it outlives a change of dpi: 300 pixels at 96 dpi are stored as 375.
            TreeWidth = std::max(MinTreeWidth, ::MulDiv(static_cast<short>(LOWORD(lParam)), DesignDpi, Dpi));
            Layout();
        }
        return 0;
    case WM_LBUTTONUP:
        Dragging = false;
        ::ReleaseCapture();
        return 0;
    case WM_CLOSE:
        // A run stops after the file at hand; its journal is finished
        // before the window goes.
        if (RunCancel)
            RunCancel->store(true);
        // The window's thread waits here, so closing takes as long as the run needs to stop.
        if (RunThread.joinable())
            RunThread.join();
        ::DestroyWindow(Window);
        return 0;
    case WM_DESTROY:
        // Without QuitOnClose the message loop goes on after the window is gone.
        if (Options.QuitOnClose)
            ::PostQuitMessage(0);
        return 0;
    default: break;
    }
    return ::DefWindowProcW(Window, message, wParam, lParam);
}

// code is the control's notification. It is tested where a control sends several kinds that call
// for different answers, as the edits do with EN_CHANGE and EN_KILLFOCUS.
void TMainWindow::Command(int id, int code, HWND)
{
    switch (id) {
    case CmdExit: ::SendMessageW(Window, WM_CLOSE, 0, 0); return;
    case CmdUndoLastRun: Undo(); return;
    case CmdCancelRun: CancelRun(); return;
    case CmdViewList: ShowDetails(false); return;
    case CmdViewDetails: ShowDetails(true); return;
    case CmdSearchAgain:
        if (ListState.CanSearchAgain() && !RunState.Busy())
            StartSearch();
        return;
    case CmdStopSearch: StopSearch(); return;
    case CmdAbout: About->Show(); return;
    // Esc comes as CmdEscape from the accelerator table and as IDCANCEL from IsDialogMessageW;
    // both lead to the same place.
    case CmdEscape:
    case IDCANCEL: Escape(); return;
    case CmdTreeOpen:
    case CmdTreeCopyPath:
    case CmdTreeRefresh: TreeCommand(id); return;
    case IDOK:
        // Enter on the tree goes on to the files.
        if (::GetFocus() == Control(IdShellTree1))
            ::SetFocus(Control(IdLvWaves));
        else if (::GetFocus() == Control(IdBtnGo))
            Go();
        return;
    case IdCancelSearch: StopSearch(); return;
    case IdCbxSubDirs:
        // The box changes what the list is of: search again at once.
        if (code == BN_CLICKED && ListState.SubFoldersCallForSearch())
            StartSearch();
        return;
    case IdBtnGo:
        if (code == BN_CLICKED)
            Go();
        return;
    case IdRb1: SetMode(AcidModeOneShot); return;
    case IdRb2: SetMode(AcidModeLoop); return;
    case IdRb3: SetMode(AcidModeDiskBased); return;
    case IdRbBeatsSame:
    case IdRbBeatsFromLength:
        Check(Control(IdRbBeatsSame), id == IdRbBeatsSame);
        Check(Control(IdRbBeatsFromLength), id == IdRbBeatsFromLength);
        SettingsChanged();
        return;
    case IdCbTempo:
    case IdCbCountTempoFromName:
    case IdCbNoteFromName:
    case IdCbTempoFromName:
    case IdCbKeepExisting:
        if (code == BN_CLICKED)
            SettingsChanged();
        return;
    case IdSpinBeats:
    case IdSpinTempo:
    case IdSpinCountTempo:
        if (code == EN_CHANGE)
            SettingsChanged();
        else if (code == EN_KILLFOCUS) {
            // A value out of range is brought into it as the box is left.
            const int least = id == IdSpinBeats ? BeatsMin : TempoMin;
            const int most = id == IdSpinBeats ? BeatsMax : TempoMax;
            // Writing the text sends EN_CHANGE, which reads the settings again through the case
            // above; the comparison spares that when the text already fits. With a range of 60 to
            // 240, a typed 300 becomes 240 and an empty box 60.
            const std::wstring shown = std::to_wstring(SpinValue(Control(id), least, most));
            if (shown != WindowText(Control(id)))
                ::SetWindowTextW(Control(id), shown.c_str());
        }
        return;
    case IdCbRootNote:
        if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)
            SettingsChanged();
        else if (code == CBN_KILLFOCUS) {
            // What was typed becomes the note it names.
            const int typed = NoteIndexOf(WindowText(Control(IdCbRootNote)));
            if (typed >= 0)
                ::SendMessageW(Control(IdCbRootNote), CB_SETCURSEL, static_cast<WPARAM>(typed), 0);
            // CB_SETCURSEL sends no CBN_SELCHANGE, so the settings are read again here. A text
            // that names no note stays in the box as typed and reads as -1.
            SettingsChanged();
        }
        return;
    default: return;
    }
}

// The tree and the list see their notifications first and say by their return value whether result
// counts. What neither takes goes to DefWindowProcW.
LRESULT TMainWindow::Notify(const NMHDR& header)
{
    LRESULT result = 0;
    switch (header.idFrom) {
    case IdShellTree1:
        if (Tree->Notify(header, result))
            return result;
        break;
    case IdLvWaves:
        if (Waves->Notify(header, result))
            return result;
        break;
    case IdURLlabel:
        if (header.code == NM_CLICK || header.code == NM_RETURN) {
            Options.OpenLink(Wide(ProductInfo::WebAddress), SW_SHOWMAXIMIZED);
            return 0;
        }
        break;
    default: break;
    }
    return ::DefWindowProcW(Window, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void TMainWindow::Escape()
{
    // Asks the same function as UpdateControlStates, so Esc does what the enabled menu entry would
    // do, and nothing when neither entry is enabled.
    const TControlStates on = ControlStatesFor(ListState, RunState, ReadSettings(), ReadChoices());
    if (on.CancelRun)
        CancelRun();
    else if (on.StopSearch)
        StopSearch();
}

// True means that the message has been dealt with and must not be dispatched as well. The order
// decides who gets a key: a visible about box takes over completely, then come the progress box,
// the accelerators, the link and last the main window's own dialog keys.
bool TMainWindow::PreTranslate(MSG& message)
{
    if (About && ::IsWindowVisible(About->Handle())) {
        if (message.message == WM_KEYDOWN && message.wParam == VK_SPACE) {
            wchar_t type[32] = {};
            ::GetClassNameW(message.hwnd, type, 32);
            if (std::wstring_view(type) == WC_LINK) {
                ::SendMessageW(message.hwnd, WM_KEYDOWN, VK_RETURN, 0);
                return true;
            }
        }
        // Returning here in either case keeps the accelerators from working behind the open about
        // box.
        return ::IsDialogMessageW(About->Handle(), &message) != FALSE;
    }
    if (Progress && ::IsWindowVisible(Progress) && ::IsDialogMessageW(Progress, &message))
        return true;
    if (::TranslateAcceleratorW(Window, Accelerators, &message))
        return true;
    // Space opens a link, as Enter does.
    if (message.message == WM_KEYDOWN && message.wParam == VK_SPACE && message.hwnd == Control(IdURLlabel)) {
        Options.OpenLink(Wide(ProductInfo::WebAddress), SW_SHOWMAXIMIZED);
        return true;
    }
    return ::IsDialogMessageW(Window, &message) != FALSE;
}

// ---- The list ----

void TMainWindow::OpenFolder(const std::string& path)
{
    // No search is started here. Reveal ends in a selection, which comes back through OnSelect, or
    // in OnNotFound, and both lead to Select.
    Tree->Reveal(path);
}

// Ends a search or a reading of rows from both sides: the flag tells the worker to stop, and the
// new ListJob makes closures still in the queue drop themselves. The flag is replaced and not set
// back to false, because a slow worker still holds the old one and would otherwise carry on.
void TMainWindow::CancelListJob()
{
    if (ListCancel)
        ListCancel->store(true);
    ListCancel = std::make_shared<std::atomic<bool>>(false);
    ++ListJob;
}

void TMainWindow::SelectionChanged()
{
    Select(Tree->SelectedPath());
}

void TMainWindow::Select(const std::string& path)
{
    const TListStep step = ListState.Selected(path, false);
    // While a run holds the list the choice is not acted on here. RunEnded learns from Release
    // that a selection waits and calls SelectionChanged then.
    if (step == TListStep::Held)
        return;
    ::SetWindowTextW(Control(IdLabel1), ShownPath(path).c_str());
    // Whatever was being searched or read is of another folder now.
    CancelListJob();
    ::KillTimer(Window, SearchTimer);
    // Walking through the tree with the arrow keys comes here at every node. The timer starts
    // afresh each time, so the folder searched is the one where the selection rests for
    // SearchDelayMs.
    if (step == TListStep::SearchLater)
        ::SetTimer(Window, SearchTimer, Options.SearchDelayMs, nullptr);
    else if (step == TListStep::ClearGone)
        Waves->Clear();
    ShowSearchState();
    UpdateControlStates();
}

// One worker makes two passes: first it finds the names, batch by batch, then it reads a row for
// each of them, so the list fills before the slower details arrive. The worker works on copies and
// hands its results back through post.
void TMainWindow::StartSearch()
{
    ::KillTimer(Window, SearchTimer);
    if (ListState.SearchDue(IsTicked(Control(IdCbxSubDirs))) != TListStep::Search)
        return;
    // The old job is ended before the list is cleared, so that its batches still in the queue
    // cannot add another folder's names.
    CancelListJob();
    Waves->Clear();
    const std::string folder = ListState.Folder();
    const bool recursive = ListState.Recursive();
    Waves->SetRoot(folder, recursive);
    // The watch is asked for before the search starts. A change it reports while the search is
    // going on is kept in ChangeWaits and leads to one more search.
    Watch(folder, recursive);
    ChangeWaits = false;
    const int job = ListJob;
    const std::shared_ptr<std::atomic<bool>> cancel = ListCancel;
    // The number is compared when the closure's turn comes, on the window's thread. ListJob is
    // changed on that thread too, so no lock is needed.
    auto post = [this, job](std::function<void()> work) {
        Queue->Post([this, job, work = std::move(work)] {
            if (job == ListJob)
                work();
        });
    };
    Workers.Start([this, folder, recursive, cancel, post] {
        std::wstring longPath;
        const DWORD attributes =
            Win32LongPath(folder, longPath) ? ::GetFileAttributesW(longPath.c_str()) : INVALID_FILE_ATTRIBUTES;
        // A path that is gone, or that is a file, ends the search with exists false, and
        // SearchEnded may then clear the list.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            post([this] { SearchEnded(false, false); });
            return;
        }
        std::vector<std::string> all;
        TSearchControl control;
        control.BatchSize = 256;
        control.Cancel = cancel.get();
        // The names are copied into all for the second pass before the batch is moved into the
        // closure. The clear afterwards gives the moved-from vector a definite empty state, ready
        // to be filled again.
        control.OnBatch = [&](std::vector<std::string>& batch) {
            all.insert(all.end(), batch.begin(), batch.end());
            post([this, names = std::move(batch)]() mutable {
                Waves->Append(names);
                ListState.NamesShown(Waves->Files().size());
                // The count is shown once a turn, with the list's new length.
                SearchStateDue = true;
            });
            batch.clear();
            return !cancel->load();
        };
        // A search cancelled just as it finished still counts as incomplete, and the second pass
        // is left out.
        const bool complete = SearchWaveFiles(folder, recursive, control) && !cancel->load();
        post([this, complete] { SearchEnded(complete, true); });
        if (!complete)
            return;
        constexpr std::size_t Batch = 128;
        // first is the row at which a batch belongs, as all keeps the names in the order they were
        // appended. 300 files come back as rows 0 to 127, 128 to 255 and 256 to 299.
        for (std::size_t first = 0; first < all.size() && !cancel->load(); first += Batch) {
            std::vector<TWaveRow> rows;
            for (std::size_t i = first; i < std::min(all.size(), first + Batch) && !cancel->load(); ++i)
                rows.push_back(ReadWaveRow(all[i]));
            post([this, first, rows = std::move(rows)]() mutable { Waves->SetRows(first, rows); });
        }
        if (!cancel->load())
            post([this] { ListState.DetailsEnded(); });
    });
    ShowSearchState();
    UpdateControlStates();
}

// The second pass of StartSearch by itself, for names already in the list: paths[0] belongs to row
// firstRow. It is a list job like a search, so it ends whatever job was going on, and a new
// selection or run ends it in turn.
void TMainWindow::ReadRows(std::size_t firstRow, std::vector<std::string> paths)
{
    CancelListJob();
    const int job = ListJob;
    const std::shared_ptr<std::atomic<bool>> cancel = ListCancel;
    Workers.Start([this, job, cancel, firstRow, paths = std::move(paths)] {
        constexpr std::size_t Batch = 128;
        for (std::size_t first = 0; first < paths.size() && !cancel->load(); first += Batch) {
            std::vector<TWaveRow> rows;
            for (std::size_t i = first; i < std::min(paths.size(), first + Batch) && !cancel->load(); ++i)
                rows.push_back(ReadWaveRow(paths[i]));
            Queue->Post([this, job, row = firstRow + first, rows = std::move(rows)]() mutable {
                if (job == ListJob)
                    Waves->SetRows(row, rows);
            });
        }
        if (!cancel->load())
            Queue->Post([this, job] {
                if (job == ListJob)
                    ListState.DetailsEnded();
            });
    });
}

void TMainWindow::StopSearch()
{
    if (ListState.StopRequested() != TListStep::StopSearch)
        return;
    // The names found so far stay in the list; only the worker and the closures still waiting are
    // given up.
    CancelListJob();
    ::KillTimer(Window, SearchTimer);
    ShowSearchState();
    UpdateControlStates();
}

void TMainWindow::SearchEnded(bool complete, bool exists)
{
    // Every name found is in the list before the search is said to be over.
    Waves->ShowCount();
    if (ListState.SearchEnded(complete, exists) == TListStep::ClearGone) {
        CancelListJob();
        Waves->Clear();
    }
    ShowSearchState();
    UpdateControlStates();
    // The change may lie in a part that had been read already, so the folder is searched once
    // more. StartSearch clears ChangeWaits, so without a further change that search is the last.
    if (ChangeWaits && complete)
        ChangedOnDisk();
}

void TMainWindow::ShowCount()
{
    CountTimerSet = false;
    Waves->ShowCount();
    // The text is written here, together with the list's new length, rather than for each batch
    // that arrives.
    if (SearchStateDue)
        ShowSearchState();
}

void TMainWindow::ShowSearchState()
{
    SearchStateDue = false;
    const std::wstring text = Wide(SearchStateText(ListState.State(), ListState.Files()));
    ::SetWindowTextW(Control(IdSearchState), text.c_str());
    ::ShowWindow(Control(IdSearchState), text.empty() ? SW_HIDE : SW_SHOW);
}

void TMainWindow::ShowDetails(bool details)
{
    Waves->ShowDetails(details);
    ::CheckMenuRadioItem(Menu, CmdViewList, CmdViewDetails, details ? CmdViewDetails : CmdViewList, MF_BYCOMMAND);
}

void TMainWindow::Watch(const std::string& folder, bool withSubFolders)
{
    if (Watcher && Watcher->Folder() == folder && Watcher->WithSubFolders() == withSubFolders)
        return;
    Watcher.reset();
    // The old watch may still be stopping, or may have posted already. Its closures carry the
    // earlier number and do nothing when their turn comes. The callback itself runs on the watch's
    // worker and therefore does no more than post.
    const int id = ++WatchId;
    Watcher = std::make_unique<TFolderWatch>(
        folder, withSubFolders,
        [this, id] {
            Queue->Post([this, id] {
                if (id == WatchId)
                    ChangedOnDisk();
            });
        },
        Options.WatchQuietMs, Workers);
}

void TMainWindow::ChangedOnDisk()
{
    // A search or a run going on now may or may not have seen the change:
    // the folder is searched again after it.
    if (RunState.Busy() || ListState.Held() || ListState.Searching()) {
        // SearchEnded and RunEnded look at this flag and call this method again. Several changes
        // meanwhile add up to one search.
        ChangeWaits = true;
        return;
    }
    ChangeWaits = false;
    // Only the list the user sees; a folder chosen since has its own search.
    if (Watcher && Watcher->Folder() == ListState.Folder() && ListState.CanSearchAgain())
        StartSearch();
}

// ---- The folder tree's menu ----

void TMainWindow::TreeMenu(LPARAM at)
{
    const HWND tree = Control(IdShellTree1);
    POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    HTREEITEM item = nullptr;
    if (point.x == -1 && point.y == -1) {
        // From the keyboard: the selected node, the menu below it.
        item = TreeView_GetSelection(tree);
        RECT shown{};
        if (!item || !TreeView_GetItemRect(tree, item, &shown, TRUE))
            return;
        // The menu opens at the lower left corner of the node's text, the TRUE above asking for
        // the text's rectangle and not the whole row's.
        point = {shown.left, shown.bottom};
        ::ClientToScreen(tree, &point);
    } else {
        // A right click leaves the selection where it was.
        TVHITTESTINFO hit{};
        hit.pt = point;
        ::ScreenToClient(tree, &hit.pt);
        item = TreeView_HitTest(tree, &hit);
        if (!item || !(hit.flags & TVHT_ONITEM))
            return;
    }
    // "Computer" has an empty path, so opening and copying are greyed for it while Refresh stays.
    const bool folder = !Tree->PathOf(item).empty();
    const HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING | (folder ? 0 : MF_GRAYED), CmdTreeOpen, L"&Open in Explorer");
    ::AppendMenuW(menu, MF_STRING | (folder ? 0 : MF_GRAYED), CmdTreeCopyPath, L"&Copy Path");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, CmdTreeRefresh, L"&Refresh");
    // TreeCommand acts on this node instead of the selected one. It is cleared once the menu is
    // done, so that a later command falls back to the selection.
    MenuItem = item;
    // TPM_RETURNCMD hands the choice back instead of sending WM_COMMAND, and 0 when the menu is
    // dismissed. The command thus runs below, while MenuItem is still set.
    const int chosen = static_cast<int>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x, point.y, 0, Window, nullptr));
    ::DestroyMenu(menu);
    if (chosen)
        TreeCommand(chosen);
    MenuItem = nullptr;
}

void TMainWindow::TreeCommand(int id)
{
    const HTREEITEM item = MenuItem ? MenuItem : TreeView_GetSelection(Control(IdShellTree1));
    const std::string path = Tree->PathOf(item);
    switch (id) {
    case CmdTreeOpen:
        if (!path.empty())
            Options.ExploreFolder(ShownPath(path));
        break;
    case CmdTreeCopyPath:
        if (!path.empty())
            CopyText(Window, ShownPath(path));
        break;
    case CmdTreeRefresh: Tree->Refresh(item); break;
    default: break;
    }
}

// ---- The settings ----

TAcidSettings TMainWindow::ReadSettings() const
{
    TAcidSettings settings;
    // One Shot is what is left when neither of the other two buttons is ticked.
    settings.AcidMode = IsTicked(Control(IdRb2))   ? AcidModeLoop
                        : IsTicked(Control(IdRb3)) ? AcidModeDiskBased
                                                   : AcidModeOneShot;
    settings.Beats = SpinValue(Control(IdSpinBeats), BeatsMin, BeatsMax);
    // The index by itself is not enough, as the text can differ from the item it names. In that
    // case NoteIndexOf decides, and -1 stands for a text that is no note.
    int note = static_cast<int>(::SendMessageW(Control(IdCbRootNote), CB_GETCURSEL, 0, 0));
    const std::wstring typed = WindowText(Control(IdCbRootNote));
    // Typing into the box leaves it without a selection; what was typed counts.
    if (note < 0 ||
        (note < static_cast<int>(RootNoteItems.size()) && typed != Wide(RootNoteItems[static_cast<std::size_t>(note)])))
        note = NoteIndexOf(typed);
    settings.RootNoteIndex = note;
    settings.UseTempo = IsTicked(Control(IdCbTempo));
    settings.Tempo = SpinValue(Control(IdSpinTempo), TempoMin, TempoMax);
    return settings;
}

TValueChoices TMainWindow::ReadChoices() const
{
    TValueChoices choices;
    choices.BeatsFromLength = IsTicked(Control(IdRbBeatsFromLength));
    choices.CountTempoFromName = IsTicked(Control(IdCbCountTempoFromName));
    choices.CountTempo = SpinValue(Control(IdSpinCountTempo), TempoMin, TempoMax);
    choices.RootNoteFromName = IsTicked(Control(IdCbNoteFromName));
    choices.TempoFromName = IsTicked(Control(IdCbTempoFromName));
    return choices;
}

void TMainWindow::SetMode(int mode)
{
    Check(Control(IdRb1), mode == AcidModeOneShot);
    Check(Control(IdRb2), mode == AcidModeLoop);
    Check(Control(IdRb3), mode == AcidModeDiskBased);
    SettingsChanged();
}

// Meant for controls fresh from Build: it sets ticks and clears none, so a button ticked earlier
// would stay ticked.
void TMainWindow::ResetSettings()
{
    ::SetWindowTextW(Control(IdSpinBeats), L"4");
    ::SendMessageW(Control(IdCbRootNote), CB_SETCURSEL, 0, 0);
    ::SetWindowTextW(Control(IdSpinTempo), L"120");
    ::SetWindowTextW(Control(IdSpinCountTempo), L"120");
    Check(Control(IdRbBeatsSame), true);
    Check(Control(IdCbCountTempoFromName), true);
    Check(Control(IdRb1), true);
}

void TMainWindow::SettingsChanged()
{
    // The edits can send EN_CHANGE while Build is still making controls, before there is a list to
    // give a plan to.
    if (!Waves)
        return;
    UpdateControlStates();
    // The plan is handed over whole each time, so the list needs no word of which setting changed.
    Waves->SetPlan(TWavePlan{ReadSettings(), ReadChoices(), IsTicked(Control(IdCbKeepExisting))});
}

void TMainWindow::UpdateControlStates()
{
    // Works out the states from ListState, RunState and the boxes alone, not from what is enabled
    // now. It can therefore be called at any time after Build has made the controls, and has to be
    // called after a change to either state.
    const TControlStates on = ControlStatesFor(ListState, RunState, ReadSettings(), ReadChoices());
    auto enable = [&](int id, bool enabled) {
        const HWND control = Control(id);
        // A control already in the wanted state is left alone, which spares it needless messages
        // during frequent calls.
        if ((::IsWindowEnabled(control) != FALSE) != enabled)
            ::EnableWindow(control, enabled);
    };
    // A box that is off turns off all it holds.
    for (int id : {IdGroupBox1, IdRb1, IdRb2, IdRb3})
        enable(id, on.Settings);
    for (int id : {IdLblNumBeats, IdLblNote})
        enable(id, on.Settings && on.LoopRows);
    for (int id : {IdSpinBeats, IdSpinBeatsArrows})
        enable(id, on.Settings && on.Beats);
    enable(IdCbRootNote, on.Settings && on.RootNote);
    for (int id : {IdCbTempo, IdSpinTempo, IdSpinTempoArrows})
        enable(id, on.Settings && on.Tempo);
    for (int id : {IdGroupBox2, IdCbKeepExisting})
        enable(id, on.FileValues);
    for (int id : {IdLblBeatsFrom, IdRbBeatsSame, IdRbBeatsFromLength, IdCbNoteFromName})
        enable(id, on.FileValues && on.LoopRows);
    for (int id : {IdCbCountTempoFromName, IdLblCountBpm})
        enable(id, on.FileValues && on.CountTempoRow);
    for (int id : {IdSpinCountTempo, IdSpinCountTempoArrows})
        enable(id, on.FileValues && on.CountTempo);
    enable(IdCbTempoFromName, on.FileValues && on.TempoFromName);
    enable(IdBtnGo, on.Go);
    ::ShowWindow(Control(IdCancelSearch), on.CancelSearchShown ? SW_SHOW : SW_HIDE);
    auto menu = [&](int id, bool enabled) {
        ::EnableMenuItem(Menu, static_cast<UINT>(id), enabled ? MF_ENABLED : MF_GRAYED);
    };
    menu(CmdUndoLastRun, on.UndoLastRun);
    menu(CmdCancelRun, on.CancelRun);
    menu(CmdSearchAgain, on.SearchAgain);
    menu(CmdStopSearch, on.StopSearch);
}

// ---- The output box ----

void TMainWindow::SetOutput(const std::vector<std::string>& lines)
{
    ::SetWindowTextW(Control(IdReOutputTxt), JoinLines(lines).c_str());
    // Tells AddOutput whether its lines are the first ones or need a line break before them.
    OutputEmpty = lines.empty();
}

void TMainWindow::AddOutput(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    const HWND output = Control(IdReOutputTxt);
    // The line break goes in front of the new lines and not after them: after SetOutput({}) the
    // first batch starts at the top, and the next one begins on a line of its own.
    const std::wstring text = (OutputEmpty ? L"" : L"\r\n") + JoinLines(lines);
    OutputEmpty = false;
    // An empty selection at the very end makes EM_REPLACESEL append, which spares setting the
    // whole text again for each batch. Its FALSE keeps the change out of the box's undo.
    const int end = ::GetWindowTextLengthW(output);
    ::SendMessageW(output, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
    ::SendMessageW(output, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

// ---- The run ----

namespace {

// Report lines and progress gathered on the worker and handed to the window
// a batch at a time, so that a run of many small files does not flood it.
class TReportBatch : public TRunReport {
public:
    using TSend = std::function<void(std::vector<std::string> lines, std::size_t done, std::size_t total)>;
    TReportBatch(TSend send, std::size_t total) : Send(std::move(send)), Total(total), Last(Clock::now()) {}
    void Add(const std::string& line) override { Lines.push_back(line); }
    void FileDone(std::size_t done) override
    {
        Done = done;
        // Sends at 512 lines or once 100 ms have passed since the last sending, whichever comes
        // first. The test is made as a file is done, so lines added after that wait for the next
        // file or for a Flush.
        if (Lines.size() >= 512 || Clock::now() - Last >= std::chrono::milliseconds(100))
            Flush();
    }
    void Flush() override
    {
        Last = Clock::now();
        // Send takes the lines by value, so the move hands them over without a copy, and the clear
        // gives Lines a definite empty state for the next batch.
        Send(std::move(Lines), Done, Total);
        Lines.clear();
    }

private:
    using Clock = std::chrono::steady_clock;
    TSend Send;
    std::size_t Total;
    std::size_t Done = 0;
    Clock::time_point Last;
    std::vector<std::string> Lines;
};

// Turns a path into the form shown to the user and back to UTF-8, for the report lines of a stamp
// or an undo.
std::string Shown(const std::string& path)
{
    return Utf8(ShownPath(path));
}

} // namespace

void TMainWindow::StartRunJob(std::function<void(const TCancel&)> job)
{
    if (RunThread.joinable())
        RunThread.join(); // the last job has posted its end: it is done
    // Each job gets a flag of its own, so an earlier Cancel does not reach it. The thread is given
    // a reference too and does not depend on the member staying the same.
    RunCancel = std::make_shared<std::atomic<bool>>(false);
    RunThread = std::thread(std::move(job), RunCancel);
}

void TMainWindow::LookForLastRun()
{
    // On a worker of its own: the journals are on the disk.
    const std::string folder = Options.RunsFolder;
    // Copied here because UndoneJournal is written on the window's thread.
    const std::string undone = UndoneJournal;
    TFileIo* io = Options.Io;
    Workers.Start([this, folder, undone, io] {
        const TLastRun last = FindLastRun(folder, *io, TJournalDetail::CountOnly);
        // A journal that has been taken back completely is not offered a second time, though it
        // may still be the last one found.
        const bool undoable = last.Path && *last.Path != undone;
        Queue->Post([this, undoable] {
            RunState.SetUndoable(undoable);
            UpdateControlStates();
        });
    });
}

// The first of two steps: the files are checked on RunThread and none is stamped yet; Checked then
// asks, stamps or ends. Settings and choices are read once into GoJob, so what the user changes
// afterwards does not reach this run.
void TMainWindow::Go()
{
    if (!RunState.Go(ListState.Complete() && !Waves->Files().empty()))
        return;
    // Details still being read would be of the files before the run.
    CancelListJob();
    // From here on a folder chosen in the tree waits. RunEnded lets the list go again, so each way
    // out of a run has to lead there.
    ListState.Hold();
    GoJob.Settings = ReadSettings();
    GoJob.Choices = ReadChoices();
    GoJob.KeepExisting = IsTicked(Control(IdCbKeepExisting));
    ShowProgress(L"Checking %2 files...", Waves->Files().size());
    UpdateControlStates();
    const TStampJob job = GoJob;
    const std::string folder = ListState.Folder();
    TFileIo* io = Options.Io;
    // The thread gets its own copy of the names and the job, and reaches the window again through
    // closures posted to Queue.
    StartRunJob([this, job, folder, io, paths = Waves->Files()](const TCancel& cancel) {
        TStampJob inFlight = job;
        inFlight.Jobs = DefaultJobsFor(folder);
        // The check's lines are dropped; just its counts move the progress box.
        TReportBatch progress(
            [this](std::vector<std::string>, std::size_t done, std::size_t total) {
                Queue->Post([this, done, total] { UpdateProgress(done, total); });
            },
            paths.size());
        const TStampPreview counts = PreviewForWindow(inFlight, paths, *cancel, progress, *io);
        // Posted as the thread's last act. Checked may go straight on to StartStamp, which joins
        // this thread, and by then it has nothing left to do but return.
        Queue->Post([this, counts, cancelled = cancel->load()] { Checked(counts, cancelled); });
    });
}

void TMainWindow::Checked(const TStampPreview& preview, bool cancelled)
{
    HideProgress();
    // Stamp follows what the user ticked, while StampKeepingExisting passes true for this run and
    // leaves GoJob as it was.
    switch (RunState.Checked(cancelled, StampNeedsQuestion(preview))) {
    case TRunStep::Ask: Ask(preview); break;
    case TRunStep::Stamp: StartStamp(GoJob.KeepExisting); break;
    case TRunStep::StampKeepingExisting: StartStamp(true); break;
    case TRunStep::End: RunEnded(0); break;
    }
}

void TMainWindow::Ask(const TStampPreview& preview)
{
    // Done before the dialog opens, because the dialog's own loop keeps serving the main window,
    // whose controls have to show by then that a question is open.
    UpdateControlStates();
    const std::wstring caption = Wide(ProductInfo::MainCaption);
    const std::wstring question = Wide(StampQuestion(preview));
    const TASKDIALOG_BUTTON buttons[] = {
        {IdAnswerStamp, L"&Stamp"},
        {IdAnswerOnlyWithout, L"&Only files without properties"},
        {IDCANCEL, L"Cancel"},
    };
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = Window;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszMainInstruction = question.c_str();
    config.cButtons = static_cast<UINT>(std::size(buttons));
    config.pButtons = buttons;
    config.nDefaultButton = IdAnswerStamp;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
    // Without captures the lambda converts to a plain function pointer; the window comes in
    // through lpCallbackData instead. QuestionShown gets the dialog's handle as soon as the dialog
    // exists.
    config.pfCallback = [](HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR data) -> HRESULT {
        auto* self = reinterpret_cast<TMainWindow*>(data);
        if (notification == TDN_CREATED && self->Options.QuestionShown)
            self->Options.QuestionShown(dialog);
        return S_OK;
    };
    // Esc and the close button answer IDCANCEL. A dialog that could not be shown counts as the
    // same, so that nothing is stamped without an answer.
    int answer = IDCANCEL;
    if (FAILED(::TaskDialogIndirect(&config, &answer, nullptr, nullptr)))
        answer = IDCANCEL;
    const TRunAnswer given = answer == IdAnswerStamp         ? TRunAnswer::Stamp
                             : answer == IdAnswerOnlyWithout ? TRunAnswer::OnlyWithout
                                                             : TRunAnswer::Cancel;
    switch (RunState.Answered(given)) {
    case TRunStep::Stamp: StartStamp(GoJob.KeepExisting); break;
    case TRunStep::StampKeepingExisting: StartStamp(true); break;
    // No file was visited, yet RunEnded has to be called, since it releases the list that Go held.
    case TRunStep::Ask:
    case TRunStep::End: RunEnded(0); break;
    }
}

void TMainWindow::StartStamp(bool keepExisting)
{
    SetOutput({});
    ShowProgress(L"Stamping file %1 of %2...", Waves->Files().size());
    UpdateControlStates();
    // A copy, so that the answer to the question changes this run's KeepExisting and not the one
    // in GoJob.
    TStampJob job = GoJob;
    job.KeepExisting = keepExisting;
    const std::string folder = ListState.Folder();
    const std::string runs = Options.RunsFolder;
    TFileIo* io = Options.Io;
    StartRunJob([this, job, folder, runs, io, paths = Waves->Files()](const TCancel& cancel) {
        TStampJob inFlight = job;
        inFlight.Jobs = DefaultJobsFor(folder);
        TReportBatch report(
            [this](std::vector<std::string> lines, std::size_t done, std::size_t all) {
                Queue->Post([this, lines = std::move(lines), done, all] {
                    AddOutput(lines);
                    UpdateProgress(done, all);
                });
            },
            paths.size());
        const TStampResult result = StampForWindow(inFlight, runs, paths, *cancel, report, {Shown, {}}, *io);
        // Looked up after the stamping on the same thread, so that a journal this run wrote is
        // taken into account.
        const TLastRun last = FindLastRun(runs, *io, TJournalDetail::CountOnly);
        Queue->Post([this, visited = result.Visited, last = last.Path] {
            // Compared in the closure, on the window's thread, where UndoneJournal is also
            // written.
            RunState.SetUndoable(last && *last != UndoneJournal);
            RunEnded(visited);
        });
    });
}

void TMainWindow::Undo()
{
    if (!RunState.Undo(ListState.Searching()))
        return;
    // As in Go, rows still being read would show the files as they were before the undo.
    CancelListJob();
    ListState.Hold();
    SetOutput({});
    ShowProgress(L"Restoring file %1 of %2...", 0);
    UpdateControlStates();
    const std::string runs = Options.RunsFolder;
    TFileIo* io = Options.Io;
    StartRunJob([this, runs, io](const TCancel& cancel) {
        TReportBatch report(
            [this](std::vector<std::string> lines, std::size_t done, std::size_t all) {
                Queue->Post([this, lines = std::move(lines), done, all] {
                    AddOutput(lines);
                    UpdateProgress(done, all);
                });
            },
            0);
        const TWindowUndo undo = UndoForWindow(runs, *cancel, report, {Shown, {}}, *io);
        const std::size_t visited = undo.Visited;
        // Left empty unless the undo's result is Ok, so that after an undo that did not go
        // through, the journal can be undone again.
        const std::string undone = undo.Result.Ok() ? undo.Result.JournalPath : std::string();
        const TLastRun last = FindLastRun(runs, *io, TJournalDetail::CountOnly);
        Queue->Post([this, visited, undone, last = last.Path] {
            if (!undone.empty())
                UndoneJournal = undone;
            // A journal a complete undo took back has nothing more to undo.
            RunState.SetUndoable(last && *last != UndoneJournal);
            RunEnded(visited);
        });
    });
}

// The common end of a stamp, an undo, a cancelled check and a declined question. visited is the
// number of rows, counted from the top, that the stamping has put out of date; it is 0 when no
// file was reached.
void TMainWindow::RunEnded(std::size_t visited)
{
    HideProgress();
    // An undo may have restored any of the files.
    const bool undone = RunState.Ended() == TRunStage::Undoing;
    const std::vector<std::string>& files = Waves->Files();
    Waves->ForgetRows(0, undone ? files.size() : visited);
    // The rows show what the files hold now, read back from them.
    const bool rereading = !files.empty();
    if (rereading)
        ReadRows(0, files);
    // Comes after ReadRows, so that the list state is told whether rows are being read again. The
    // return value says whether a folder was chosen while the list was held.
    const bool selectionWaits = ListState.Release(rereading);
    UpdateControlStates();
    // A waiting selection goes first, because it brings a search of its own; a change in the old
    // folder matters only when the user has stayed there.
    if (selectionWaits)
        SelectionChanged();
    else if (ChangeWaits)
        ChangedOnDisk();
}

void TMainWindow::CancelRun()
{
    // RunCancel is null before the first run. Setting the flag is all that happens here; the run's
    // own last closure still brings it to its end.
    if (RunCancel && RunState.Cancellable()) {
        RunCancel->store(true);
        ::SetWindowTextW(::GetDlgItem(Progress, IdProgressLabel), L"Cancelling after the file at hand...");
    }
}

// In the label %1 stands for the file at hand and %2 for the total; UpdateProgress fills them in.
// The box is made without WS_VISIBLE and stays hidden until its timer fires.
void TMainWindow::ShowProgress(const std::wstring& label, std::size_t total)
{
    HideProgress();
    ProgressText = label;
    RECT owner;
    ::GetWindowRect(Window, &owner);
    // Centred on the main window: with that at 100 and 1000 wide, a box of 360 starts at 100 + 640
    // / 2 = 420.
    const int w = Scaled(360), h = Scaled(140);
    Progress = ::CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, ProgressClassName, L"Beatstamp",
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU, owner.left + (owner.right - owner.left - w) / 2,
                                 owner.top + (owner.bottom - owner.top - h) / 2, w, h, Window, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    auto add = [&](const wchar_t* type, const wchar_t* text, DWORD style, int id, int x, int y, int cw, int ch) {
        const HWND control = ::CreateWindowExW(
            0, type, text, WS_CHILD | WS_VISIBLE | style, Scaled(x), Scaled(y), Scaled(cw), Scaled(ch), Progress,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
        return control;
    };
    add(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, IdProgressLabel, 12, 12, 320, 18);
    add(PROGRESS_CLASSW, L"Progress", 0, IdProgressBar, 12, 36, 320, 18);
    // With the identifier IDCANCEL the button and the Esc key, which IsDialogMessageW translates,
    // reach ProgressProc as the same command.
    add(L"BUTTON", L"Cancel", BS_DEFPUSHBUTTON | WS_TABSTOP, IDCANCEL, 252, 66, 80, 25);
    UpdateProgress(0, total);
    // Shown only when the run lasts: a short run passes without it.
    ::SetTimer(Window, ProgressTimer, 1000, nullptr);
}

void TMainWindow::UpdateProgress(std::size_t done, std::size_t total)
{
    if (!Progress)
        return;
    std::wstring text = ProgressText;
    // done counts finished files, so the one at hand is done + 1, held to the total: of 12 files,
    // 0 done shows 1, and 12 done still shows 12. A label without %1 is left as it is.
    if (const std::size_t at = text.find(L"%1"); at != std::wstring::npos)
        text.replace(at, 2, std::to_wstring(std::min(done + 1, std::max<std::size_t>(total, 1))));
    // A total of 0 means that it is not known: the label shows a question mark and the bar below
    // stays at 0, which also avoids dividing by zero.
    if (const std::size_t at = text.find(L"%2"); at != std::wstring::npos)
        text.replace(at, 2, total ? std::to_wstring(total) : L"?");
    const HWND label = ::GetDlgItem(Progress, IdProgressLabel);
    // Setting the same text again would make the label redraw for nothing.
    if (WindowText(label) != text)
        ::SetWindowTextW(label, text.c_str());
    // For 3 of 8 files the position is 3000 / 8 = 375.
    const HWND bar = ::GetDlgItem(Progress, IdProgressBar);
    // The bar counts in thousandths, so any number of files fits its range.
    ::SendMessageW(bar, PBM_SETRANGE32, 0, 1000);
    ::SendMessageW(bar, PBM_SETPOS, total ? static_cast<WPARAM>(done * 1000 / total) : 0, 0);
}

void TMainWindow::HideProgress()
{
    ::KillTimer(Window, ProgressTimer);
    if (Progress) {
        // Asked before the box is destroyed, because Windows then activates another window of its
        // own choice, which need not be this program's.
        const bool hadFocus = ::GetActiveWindow() == Progress;
        ::DestroyWindow(Progress);
        Progress = nullptr;
        if (hadFocus)
            ::SetActiveWindow(Window);
    }
}
