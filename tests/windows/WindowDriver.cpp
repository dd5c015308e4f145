// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/WindowDriver.h"

#include "platform/Win32Text.h"
#include "win32/ControlIds.h"

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>

// Plain conversion from UTF-8 with no long-path prefix, so the result can be compared with the
// names the tree shows.
std::wstring W(const std::string& utf8)
{
    std::wstring wide;
    Utf8ToWide(utf8, wide);
    return wide;
}

namespace {

std::wstring TextOf(HWND window)
{
    // The reported length leaves out the NUL, hence the extra character. It may also be larger
    // than the real text, so the string is cut to the number of characters actually copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring TreeText(HWND tree, HTREEITEM item)
{
    // The control copies at most 511 characters and a NUL, so longer item names come back cut.
    wchar_t text[512] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 512;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

// The how argument is a TVGN_ value that picks the relation: root, first child or next sibling. A
// null result means there is no such item, which ends the loops that walk the tree.
HTREEITEM Next(HWND tree, HTREEITEM item, UINT how)
{
    return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// Collects what the question shows, then answers it with its button.
BOOL CALLBACK CollectText(HWND child, LPARAM into)
{
    *reinterpret_cast<std::wstring*>(into) += TextOf(child) + L"\n";
    return TRUE;
}

} // namespace

TWindowTestFolder::TWindowTestFolder(const std::string& name)
{
    wchar_t drive[8] = L"C:";
    ::GetEnvironmentVariableW(L"SystemDrive", drive, 8);
    std::string root;
    for (wchar_t c : std::wstring(drive))
        root.push_back(static_cast<char>(c));
    // The process id keeps test programs running side by side apart, and the name does the same
    // for folders within one process. Process 1234 with the name "run" gets C:\bstest-1234-run
    // when the system drive is C:.
    Root = root + "\\bstest-" + std::to_string(::GetCurrentProcessId()) + "-" + name;
    // Process ids are reused, so a folder left by an earlier process could have the same name. It
    // is emptied out before the test fills it.
    std::filesystem::remove_all(std::filesystem::path(W(Root)));
    std::filesystem::create_directories(std::filesystem::path(W(Root)));
}

TWindowTestFolder::~TWindowTestFolder()
{
    // The error_code form does not throw for file system errors, which matters in a destructor: a
    // file still held open must not end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(W(Root)), ignored);
}

namespace {

// Replaces the window's ways out to the user with recorders on the driver. The hooks keep the raw
// driver pointer, so the driver must stay at the same address for as long as the window can call
// them.
TWindowOptions WithHooks(TWindowOptions options, TWindowDriver* driver)
{
    options.QuitOnClose = false;
    options.SearchDelayMs = 10;
    options.OpenLink = [driver](const std::wstring& link, int) { driver->OpenedLinks.push_back(link); };
    options.ExploreFolder = [driver](const std::wstring& folder) { driver->Explored.push_back(folder); };
    // QuestionText is cleared each time and holds only the latest question, while Questions counts
    // them all. The answer is posted, not sent, so the button is pressed from the dialog's message
    // loop after this hook has returned. Answer must therefore be set before the action that
    // raises the question.
    options.QuestionShown = [driver](HWND question) {
        ++driver->Questions;
        driver->QuestionText.clear();
        ::EnumChildWindows(question, CollectText, reinterpret_cast<LPARAM>(&driver->QuestionText));
        ::PostMessageW(question, TDM_CLICK_BUTTON, static_cast<WPARAM>(driver->Answer), 0);
    };
    return options;
}

} // namespace

TWindowDriver::TWindowDriver(TWindowOptions options) : Main(WithHooks(std::move(options), this))
{
    // The window class has to be registered before Create can use it, and the short-circuit keeps
    // that order.
    if (!RegisterMainWindow(::GetModuleHandleW(nullptr)) || !Main.Create(SW_SHOWMAXIMIZED))
        throw std::runtime_error("the window could not be made");
}

TWindowDriver::~TWindowDriver() = default;

// Runs the window's message loop until the condition holds or the time is up. The condition is
// tested before the clock, so one that already holds gives true even with a limit of zero. The
// clock is read between batches of messages, so a slow handler can overrun the limit.
bool TWindowDriver::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG message;
        bool any = false;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            // The window sees each message first, as in a real message loop. What it takes is not
            // translated or dispatched again.
            if (!Main.PreTranslate(message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
        // Waits only when the queue was empty, and for at most 5 ms, because a condition may come
        // true through a worker thread without any message arriving.
        if (!any)
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

void TWindowDriver::Pump(std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    // The condition itself ends the wait at the chosen time. The limit is a second longer so that
    // it does not cut in first.
    PumpUntil([&] { return std::chrono::steady_clock::now() >= end; }, time + std::chrono::seconds(1));
}

// The keys are posted so that they pass through PumpUntil and its PreTranslate call, which a sent
// message would skip. In the last argument 1 is the repeat count, and bits 30 and 31 mark the key
// as down before and now released.
void TWindowDriver::Key(HWND control, WPARAM key)
{
    ::PostMessageW(control, WM_KEYDOWN, key, 1);
    ::PostMessageW(control, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
    Pump(std::chrono::milliseconds(50));
}

// Walks the tree from its root to the folder and selects it there. False means that some part of
// the path did not show up in time, and then the selection is not touched.
bool TWindowDriver::ChooseFolder(const std::string& folder)
{
    const HWND tree = Control(IdShellTree1);
    // The parts of the path: the drive ("C:"), then each folder.
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : W(folder)) {
        if (c == L'\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    // C:\a\b gives "C:", "a" and "b". A path that ends in a backslash has already stored its last
    // part, so no empty part is added for the tree to look for.
    if (!part.empty())
        parts.push_back(part);

    HTREEITEM node = Next(tree, nullptr, TVGN_ROOT); // "Computer"
    for (std::size_t level = 0; level < parts.size(); ++level) {
        const std::wstring& want = parts[level];
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
        HTREEITEM found = nullptr;
        // Children may be filled in after the expand message returns, so the search is repeated
        // while messages are pumped. Each pass starts again from the first child, since the list
        // may have grown in between.
        const bool arrived = PumpUntil([&] {
            for (HTREEITEM child = Next(tree, node, TVGN_CHILD); child; child = Next(tree, child, TVGN_NEXT)) {
                const std::wstring text = TreeText(tree, child);
                // A drive shows as "C:" or "Label (C:)".
                const bool match =
                    level == 0 ? (::CompareStringOrdinal(text.c_str(), -1, want.c_str(), -1, TRUE) == CSTR_EQUAL ||
                                  text.ends_with(L"(" + want + L")"))
                               : ::CompareStringOrdinal(text.c_str(), -1, want.c_str(), -1, TRUE) == CSTR_EQUAL;
                // Names are compared without regard to case. Only at level 0 does a label before
                // the drive also match: "System (C:)" ends with "(C:)".
                if (match) {
                    found = child;
                    return true;
                }
            }
            return false;
        });
        if (!arrived)
            return false;
        node = found;
    }
    ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node));
    return true;
}

bool TWindowDriver::ListFolder(const std::string& folder)
{
    // Selecting the node only starts the listing. The wait ends when the list is on this folder,
    // its details are filled and no work is pending. The folder is compared exactly, so it must be
    // spelled as the list reports it, case included.
    return ChooseFolder(folder) && PumpUntil([&] {
               return Main.List().Folder() == folder && Main.List().DetailsFilled() && !Main.WorkPending();
           });
}

// The click is sent, so its handler has finished before the short pump begins. The pump then
// delivers what the handler posted.
void TWindowDriver::Click(int id)
{
    ::SendMessageW(Control(id), BM_CLICK, 0, 0);
    Pump(std::chrono::milliseconds(20));
}

// The high word and the last argument are zero, which is how a WM_COMMAND from a menu looks.
void TWindowDriver::Command(int command)
{
    ::SendMessageW(Main.Handle(), WM_COMMAND, static_cast<WPARAM>(command), 0);
    Pump(std::chrono::milliseconds(20));
}

void TWindowDriver::SetText(int id, const std::wstring& text)
{
    ::SetWindowTextW(Control(id), text.c_str()); // the edit control says EN_CHANGE itself
    Pump(std::chrono::milliseconds(20));
}

// A combo box does not send CBN_SELCHANGE for a selection set by message, so the notice has to be
// sent by hand for the window to react.
void TWindowDriver::SelectNote(int index)
{
    // What a pick from the drop-down does: the selection, then its notice.
    ::SendMessageW(Control(IdCbRootNote), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(Main.Handle(), WM_COMMAND, MAKEWPARAM(IdCbRootNote, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(Control(IdCbRootNote)));
    Pump(std::chrono::milliseconds(20));
}

bool TWindowDriver::MenuEnabled(int command) const
{
    const UINT state = ::GetMenuState(::GetMenu(Main.Handle()), static_cast<UINT>(command), MF_BYCOMMAND);
    // GetMenuState gives -1 for a command the menu does not have. That value has all bits set, and
    // testing for it by name makes an absent command count as not enabled.
    return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

// Asks the control for each cell's text, so the result is what the user would see, in the current
// row order. A cell longer than 1023 characters is cut.
std::vector<std::wstring> TWindowDriver::ListColumn(int column) const
{
    const HWND list = Control(IdLvWaves);
    const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    std::vector<std::wstring> texts;
    for (int item = 0; item < count; ++item) {
        wchar_t text[1024] = {};
        LVITEMW lv{};
        lv.iSubItem = column;
        lv.pszText = text;
        lv.cchTextMax = 1024;
        ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
        texts.emplace_back(text);
    }
    return texts;
}

std::vector<std::wstring> TWindowDriver::ListColumn(const std::wstring& title) const
{
    const std::vector<std::wstring> titles = HeaderTitles();
    const auto at = std::find(titles.begin(), titles.end(), title);
    // An unknown title gives one row that names it, so a failed comparison in a test shows which
    // column was missing.
    if (at == titles.end())
        return {L"(no column " + title + L")"};
    // The position in the header is used directly as the subitem number of the cells.
    return ListColumn(static_cast<int>(at - titles.begin()));
}

std::vector<std::wstring> TWindowDriver::HeaderTitles() const
{
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(Control(IdLvWaves), LVM_GETHEADER, 0, 0));
    std::vector<std::wstring> titles;
    const int count = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        HDITEMW item{};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = 128;
        ::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        titles.emplace_back(text);
    }
    return titles;
}

bool TWindowDriver::ClickColumn(const std::wstring& title)
{
    const std::vector<std::wstring> titles = HeaderTitles();
    const auto at = std::find(titles.begin(), titles.end(), title);
    if (at == titles.end())
        return false;
    // Hands the window the notification a header click would cause, with no mouse involved. The
    // window gets the column as an index, so the title is looked up first.
    NMLISTVIEW click{};
    click.hdr.hwndFrom = Control(IdLvWaves);
    click.hdr.idFrom = IdLvWaves;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iSubItem = static_cast<int>(at - titles.begin());
    ::SendMessageW(Main.Handle(), WM_NOTIFY, IdLvWaves, reinterpret_cast<LPARAM>(&click));
    return true;
}

// False means that the sort was still going when the limit ran out.
bool TWindowDriver::SortDone()
{
    return PumpUntil([&] { return !Main.ListSorting(); });
}

// Splits at each CR LF and keeps empty lines. Text that ends in a line break gives a last empty
// line, so "a" and "b", each with its break, come back as "a", "b" and "". An empty box gives one
// empty line.
std::vector<std::wstring> TWindowDriver::OutputLines() const
{
    const std::wstring text = TextOf(Control(IdReOutputTxt));
    std::vector<std::wstring> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(L"\r\n", from);
        lines.push_back(text.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
        if (at == std::wstring::npos)
            break;
        from = at + 2;
    }
    return lines;
}

// The end of the run alone is not enough: the details must be filled and no work pending before a
// test can compare the list.
bool TWindowDriver::RunDone() const
{
    return !Main.Run().Busy() && Main.List().DetailsFilled() && !Main.WorkPending();
}
