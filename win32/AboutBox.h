// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about box: the product, the maker's web and e-mail links, and the
// greetings that fold out under a picture button. Made once at start and
// only shown and hidden after that, so it keeps its folding from one showing
// to the next. While shown, the main window takes no input, as with any
// modal box, but no loop of its own runs: the main window's loop serves it.

#include <windows.h>

#include <functional>
#include <string>

class TAboutBox {
public:
    // openLink: hands an address to the shell (tests record it instead).
    TAboutBox(HWND owner, HFONT font, std::function<void(const std::wstring& link, int show)> openLink);
    ~TAboutBox();
    TAboutBox(const TAboutBox&) = delete;
    TAboutBox& operator=(const TAboutBox&) = delete;

    HWND Handle() const { return Window; }
    void Show();
    void Close();
    bool Expanded() const { return IsExpanded; }
    // The client height folded and unfolded, at the box's scale.
    int CollapsedHeight() const;
    int ExpandedHeight() const;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Build();
    void SetClientHeight(int height);
    void ToggleCredits();
    int Scaled(int design) const;

    HWND Owner;
    HWND Window = nullptr;
    HFONT Font;
    HFONT BoldFont = nullptr;
    HFONT LinkFont = nullptr;
    HICON CreditsIcon = nullptr;
    std::function<void(const std::wstring&, int)> OpenLink;
    bool IsExpanded = false;
    int Dpi = 96;
};
