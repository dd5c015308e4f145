// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/AboutBox.h"

#include "win32/ControlIds.h"
#include "win32/Wide.h"
#include "windowlogic/ProductInfo.h"

#include <commctrl.h>

namespace {

// Shows the About box as a window of its own class, with credits that fold in and out. The
// constructor registers the class, creates the window hidden and fills it with controls; Proc ties
// the window to its object during WM_NCCREATE and passes later messages to Handle. Show centres
// the box and disables the owner, Close enables the owner and hides the box, so one window serves
// repeated showings until the destructor destroys it. Sizes are written in design units and scaled
// by the DPI read once in the constructor.
const wchar_t* const ClassName = L"BeatstampAbout";

// A multiline edit control breaks lines at \r\n; a bare \n would not start a new one.
const wchar_t* const Greetings = L"Thanks for using Beatstamp.\r\n"
                                 L"\r\n"
                                 L"Greetings to everyone who makes loops and samples and shares them, "
                                 L"and to all who sent ideas, bug reports and kind words.\r\n"
                                 L"\r\n"
                                 L"Beatstamp is free. Have fun making music!";

// The design's sizes are at 120 pixels per inch.
constexpr int DesignDpi = 120;
// The unfolded box is 305 by 241. The line at 132 marks where the folded box is cut, so controls
// above it are seen in both states.
constexpr int DesignWidth = 305;
constexpr int DesignExpanded = 241;
constexpr int DesignBevelTop = 132;

// Copies the base font's description and changes height and weight, which keeps the typeface. The
// minus sign asks for the height of the characters, not of the whole line cell. The caller owns
// the result and has to delete it.
HFONT FontOf(HFONT base, int pixelHeight, bool bold)
{
    LOGFONTW font{};
    ::GetObjectW(base, sizeof font, &font);
    font.lfHeight = -pixelHeight;
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    return ::CreateFontIndirectW(&font);
}

} // namespace

TAboutBox::TAboutBox(HWND owner, HFONT font, std::function<void(const std::wstring&, int)> openLink)
    : Owner(owner), Font(font), OpenLink(std::move(openLink))
{
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &TAboutBox::Proc;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // Windows takes a system colour plus one in place of a brush; the one keeps colour 0 from
    // looking like no brush.
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = ClassName;
    type.hIcon = ::LoadIconW(type.hInstance, MAKEINTRESOURCEW(1));
    ::RegisterClassExW(&type); // fails harmlessly when already there
    Dpi = static_cast<int>(::GetDpiForWindow(owner));
    // GetDpiForWindow gives 0 for a handle that is no window. Falling back to 96, the Windows
    // default, keeps Scaled from turning all sizes into 0.
    if (Dpi <= 0)
        Dpi = 96;
    // The size of 10 by 10 is a placeholder until SetClientHeight sets the real one. Without
    // WS_VISIBLE the window stays hidden until Show. The last argument is how Proc gets to know
    // the object.
    Window = ::CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_CONTROLPARENT, ClassName, L"About",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0, 0, 10, 10, owner, nullptr,
                               type.hInstance, this);
    Build();
    // Starts folded at every program start.
    IsExpanded = false;
    SetClientHeight(CollapsedHeight());
}

TAboutBox::~TAboutBox()
{
    // The window goes before the fonts, because its controls keep using the handles they were
    // given and do not own them. Font came from outside and is not deleted here.
    if (Window)
        ::DestroyWindow(Window);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(BoldFont), static_cast<HGDIOBJ>(LinkFont)})
        if (object)
            ::DeleteObject(object);
    if (CreditsIcon)
        ::DestroyIcon(CreditsIcon);
}

// MulDiv rounds to the nearest pixel: at 96 DPI a design size of 241 gives 192.8, so 193, and 305
// gives 244.
int TAboutBox::Scaled(int design) const
{
    return ::MulDiv(design, Dpi, DesignDpi);
}

// The 2 is taken off after scaling, so it is two real pixels at any DPI. At 96 DPI the line lies
// at 106 and the folded box ends at 104.
int TAboutBox::CollapsedHeight() const
{
    // The dividing line and the greetings are cut off.
    return Scaled(DesignBevelTop) - 2;
}

int TAboutBox::ExpandedHeight() const
{
    return Scaled(DesignExpanded);
}

void TAboutBox::Build()
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    BoldFont = FontOf(Font, Scaled(15), true);
    LinkFont = FontOf(Font, Scaled(15), false);
    // Takes places and sizes in design units and scales them itself, so callers must not scale
    // first. For a child window the menu argument carries the control's id, by which Handle and
    // GetDlgItem find it. The order of the calls is also the Tab order.
    auto add = [&](DWORD exStyle, const wchar_t* type, const std::wstring& text, DWORD style, int id, int x, int y,
                   int w, int h, HFONT font) {
        const HWND control = ::CreateWindowExW(exStyle, type, text.c_str(), WS_CHILD | WS_VISIBLE | style, Scaled(x),
                                               Scaled(y), Scaled(w), Scaled(h), Window,
                                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return control;
    };
    const HWND image =
        add(0, L"STATIC", L"Beatstamp picture", SS_ICON | SS_CENTERIMAGE, IdAboutImage, 10, 11, 40, 41, Font);
    const HICON product = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, Scaled(40), Scaled(40), LR_DEFAULTCOLOR));
    ::SendMessageW(image, STM_SETICON,
                   reinterpret_cast<WPARAM>(product ? product : ::LoadIconW(nullptr, IDI_APPLICATION)), 0);
    add(0, L"STATIC", Wide(ProductInfo::MakerName), SS_LEFT | SS_NOPREFIX, IdAboutLabel1, 59, 14, 200, 18, BoldFont);
    add(0, L"STATIC", L"Loop properties for WAV files", SS_LEFT, IdAboutLabel2, 59, 36, 200, 16, Font);
    // The panel's sunken frame, behind its labels.
    add(0, L"STATIC", L"", SS_SUNKEN | WS_CLIPSIBLINGS, IdAboutPanel1, 10, 66, 287, 53, Font);
    add(0, L"STATIC", L"Online:", SS_LEFT, IdAboutLabel4, 19, 71, 41, 16, Font);
    // The link text is SysLink markup. The href is not what gets opened: Handle goes by the
    // control's id and takes the address from ProductInfo again.
    const std::wstring web =
        L"<a href=\"" + Wide(ProductInfo::WebAddress) + L"\">" + Wide(ProductInfo::WebCaption) + L"</a>";
    add(0, WC_LINK, web, WS_TABSTOP, IdAboutURLLabel, 63, 71, 200, 18, LinkFont);
    add(0, L"STATIC", L"E-mail:", SS_LEFT, IdAboutLabel3, 20, 94, 41, 16, Font);
    const std::wstring mail = L"<a href=\"" + Wide(ProductInfo::MailLink) + L"\">contact the author</a>";
    add(0, WC_LINK, mail, WS_TABSTOP, IdAboutELabel, 63, 94, 135, 18, LinkFont);
    // A picture button, not a tab stop; its text is what a screen reader says.
    const HWND credits =
        add(0, L"BUTTON", L"Show credits", BS_PUSHBUTTON | BS_ICON, IdAboutShowCredits, 266, 93, 25, 23, Font);
    CreditsIcon = static_cast<HICON>(::LoadImageW(nullptr, MAKEINTRESOURCEW(32516) /* OIC_INFORMATION */, IMAGE_ICON,
                                                  Scaled(16), Scaled(16), LR_SHARED));
    ::SendMessageW(credits, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(CreditsIcon));
    CreditsIcon = nullptr; // shared: not ours to free
    add(0, L"STATIC", L"", SS_ETCHEDHORZ, IdAboutBevel1, 10, DesignBevelTop, 287, 2, Font);
    // Lies from 143 to 233, below the cut of the folded box. It is not hidden or created anew when
    // the credits are toggled; the window just grows over it or shrinks away from it.
    const HWND memo = add(WS_EX_CLIENTEDGE, L"EDIT", Greetings, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                          IdAboutMemo1, 10, 143, 287, 90, LinkFont);
    (void)memo;
}

// The height is that of the client area in real pixels, already scaled, while the width is scaled
// here. Caption and border are added according to the window's own styles. The top left corner
// stays, so the box grows downwards.
void TAboutBox::SetClientHeight(int height)
{
    RECT frame{0, 0, Scaled(DesignWidth), height};
    ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongPtrW(Window, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(::GetWindowLongPtrW(Window, GWL_EXSTYLE)), static_cast<UINT>(Dpi));
    ::SetWindowPos(Window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Flips the state first, then picks the height for it. The focus moves to the web link, which is
// in view in both states, so it does not stay on the button or in the greetings being cut off.
void TAboutBox::ToggleCredits()
{
    IsExpanded = !IsExpanded;
    SetClientHeight(IsExpanded ? ExpandedHeight() : CollapsedHeight());
    ::SetFocus(::GetDlgItem(Window, IdAboutURLLabel));
}

// Returns at once and runs no message loop of its own. The box is modal just because the owner is
// disabled, which lasts until Close.
void TAboutBox::Show()
{
    // Centred on the screen the main window is on.
    RECT box;
    ::GetWindowRect(Window, &box);
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is filled in first.
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(Owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // The left edge is added for screens that do not start at 0. With a work area from 1920 to
    // 3840 and a box 250 wide, x is 1920 + (1920 - 250) / 2 = 2755.
    const int x = work.left + ((work.right - work.left) - (box.right - box.left)) / 2;
    const int y = work.top + ((work.bottom - work.top) - (box.bottom - box.top)) / 2;
    ::SetWindowPos(Window, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
    ::EnableWindow(Owner, FALSE);
    ::ShowWindow(Window, SW_SHOW);
    ::SetFocus(::GetDlgItem(Window, IdAboutURLLabel));
}

void TAboutBox::Close()
{
    // A second close while the box is hidden does nothing, so it cannot pull the activation to the
    // owner.
    if (!::IsWindowVisible(Window))
        return;
    // The owner first, so that the system hands it the activation.
    ::EnableWindow(Owner, TRUE);
    ::ShowWindow(Window, SW_HIDE);
    ::SetActiveWindow(Owner);
}

LRESULT CALLBACK TAboutBox::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        // Set here because messages arrive while CreateWindowExW is still running, and Handle
        // passes Window on to DefWindowProcW before the constructor has its return value.
        static_cast<TAboutBox*>(create->lpCreateParams)->Window = window;
    }
    auto* box = reinterpret_cast<TAboutBox*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE find no object stored and get the default treatment.
    return box ? box->Handle(message, wParam, lParam) : ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TAboutBox::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IdAboutShowCredits: ToggleCredits(); return 0;
        // IsDialogMessage turns Esc and Enter into these two ids, even in a window without such
        // buttons.
        case IDCANCEL:
        case IDOK: Close(); return 0;
        default: break;
        }
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // NM_CLICK is the mouse and NM_RETURN the Enter key on a focused link; both open the same
        // target.
        if ((header->code == NM_CLICK || header->code == NM_RETURN) &&
            (header->idFrom == IdAboutURLLabel || header->idFrom == IdAboutELabel)) {
            // The web address opens maximized, the mail program as it likes.
            if (header->idFrom == IdAboutURLLabel)
                OpenLink(Wide(ProductInfo::WebAddress), SW_SHOWMAXIMIZED);
            else
                OpenLink(Wide(ProductInfo::MailLink), SW_SHOWNORMAL);
            return 0;
        }
        break;
    }
    // Answered here because DefWindowProcW would destroy the window, and the next Show needs it.
    case WM_CLOSE: Close(); return 0;
    default: break;
    }
    return ::DefWindowProcW(Window, message, wParam, lParam);
}
