// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drives the real window in the test's own process, as a user would, with
// the messages the controls get from the system: clicks, selections, keys.
// What a test checks is what the controls show.

#include "win32/MainWindow.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// A folder of its own at the top of the system drive, where the folder tree
// reaches it through folders a user sees (no hidden ones on the way), and
// removed with everything in it afterwards.
class TWindowTestFolder {
public:
    explicit TWindowTestFolder(const std::string& name);
    ~TWindowTestFolder();
    const std::string& Path() const { return Root; }
    std::string File(const std::string& name) const { return Root + "\\" + name; }

private:
    std::string Root;
};

class TWindowDriver {
public:
    explicit TWindowDriver(TWindowOptions options = {});
    ~TWindowDriver();

    TMainWindow& Window() { return Main; }
    HWND Control(int id) const { return Main.Control(id); }

    // Runs the window's messages until done() holds; false when it did not
    // within the time.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));
    void Pump(std::chrono::milliseconds time);
    // Posts a key to a control and lets the message loop take it, the
    // accelerators and dialog keys included.
    void Key(HWND control, WPARAM key);

    // Opens the tree's nodes down to folder with TVM_EXPAND, each level as
    // its folders arrive, and selects it with TVM_SELECTITEM.
    bool ChooseFolder(const std::string& folder);
    // Chooses the folder and waits until its search and details are done.
    bool ListFolder(const std::string& folder);

    void Click(int id);
    void Command(int command);
    void SetText(int id, const std::wstring& text);
    void SelectNote(int index);
    bool Enabled(int id) const { return ::IsWindowEnabled(Control(id)) != FALSE; }
    bool MenuEnabled(int command) const;

    // The list view's rows as it shows them, column by column.
    std::vector<std::wstring> ListColumn(int column) const;
    // The column under this title; fails the test when there is none.
    std::vector<std::wstring> ListColumn(const std::wstring& title) const;
    std::vector<std::wstring> HeaderTitles() const;
    // A click on the header of the column under this title, as the list
    // view tells its window; false when there is no such column. The order
    // may come later: SortDone says when it has.
    bool ClickColumn(const std::wstring& title);
    bool SortDone();
    // The output box, a string per line.
    std::vector<std::wstring> OutputLines() const;
    // A run or an undo has ended and the list has been read back.
    bool RunDone() const;

    // Links handed to the shell.
    std::vector<std::wstring> OpenedLinks;
    // Folders handed to Explorer.
    std::vector<std::wstring> Explored;
    // How the next question is answered (IdAnswerStamp, IdAnswerOnlyWithout,
    // IDCANCEL) and what it asked.
    int Answer = IDCANCEL;
    std::wstring QuestionText;
    int Questions = 0;

private:
    TMainWindow Main;
};

std::wstring W(const std::string& utf8);
