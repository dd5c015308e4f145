// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window on the Windows controls: the folder tree and the wave
// list above, the ACID settings, From Each File, the output box, the link
// and Go! below. The list's and the run's states, which controls they
// enable and the report's lines come from windowlogic, as in every window of
// the program; this file carries them out with the system's own controls.
// The disk is read and written on workers only; their results come back
// through the window's queue.

#include "acid/AcidSettings.h"
#include "acid/FileIo.h"
#include "acid/FileValues.h"
#include "engine/StampEngine.h"
#include "win32/UiQueue.h"
#include "win32/Workers.h"
#include "windowlogic/ListMachine.h"
#include "windowlogic/RunMachine.h"

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TAboutBox;
class TFolderTree;
class TFolderWatch;
class TWaveList;

struct TWindowOptions {
    // The file calls of every check, run and undo.
    TFileIo* Io = &TFileIo::System();
    // Where the undo journals go.
    std::string RunsFolder = ::RunsFolder();
    // Hands a link to the shell; tests record it.
    std::function<void(const std::wstring& link, int show)> OpenLink;
    // Opens a folder in Explorer; tests record it.
    std::function<void(const std::wstring& folder)> ExploreFolder;
    // How long the shown folder must be quiet after a change on disk before
    // it is searched again.
    DWORD WatchQuietMs = 300;
    // Called with the question's window once it is up (tests answer it).
    std::function<void(HWND question)> QuestionShown;
    // The program ends when the window goes.
    bool QuitOnClose = true;
    // How long the selection must settle before its folder is searched.
    UINT SearchDelayMs = 150;
};

class TMainWindow {
public:
    explicit TMainWindow(TWindowOptions options = {});
    ~TMainWindow();
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    // Makes the window; false when the system refused.
    bool Create(int show);
    HWND Handle() const { return Window; }
    HWND Control(int id) const { return ::GetDlgItem(Window, id); }
    HWND AboutWindow() const;
    HWND ProgressWindow() const { return Progress; }

    // The folder given on the command line or dropped: opened in the tree
    // and listed.
    void OpenFolder(const std::string& path);

    // Keyboard handling of the message loop: the accelerators, Tab between
    // the controls, Enter and Space on the links. True when taken.
    bool PreTranslate(MSG& message);

    // For tests and benches: what the window stands at.
    const TListMachine& List() const { return ListState; }
    const TRunMachine& Run() const { return RunState; }
    const std::vector<std::string>& WaveFiles() const;
    // Results queued for the window, or the list being sorted.
    bool WorkPending() const;
    // The list is being sorted on a worker.
    bool ListSorting() const;

    // The window class's procedure.
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Build();
    void BuildMenu();
    void SetFonts();
    void Layout();
    int Scaled(int design) const;
    HWND Add(const wchar_t* type, const std::wstring& text, DWORD style, int id, DWORD exStyle = 0);

    // Commands and notifications.
    void Command(int id, int code, HWND control);
    LRESULT Notify(const NMHDR& header);
    void Escape();

    // The list.
    void SelectionChanged();
    // The list is to be of this folder (empty: of none).
    void Select(const std::string& path);
    void StartSearch();
    void StopSearch();
    void CancelListJob();
    void ShowSearchState();
    // The list's new length and the search's count, on their timer.
    void ShowCount();
    void SearchEnded(bool complete, bool exists);
    void ReadRows(std::size_t first, std::vector<std::string> paths);
    void ShowDetails(bool details);
    // The shown folder changed on disk.
    void ChangedOnDisk();
    void Watch(const std::string& folder, bool withSubFolders);

    // The folder tree's menu.
    void TreeMenu(LPARAM at);
    void TreeCommand(int id);

    // The settings.
    TAcidSettings ReadSettings() const;
    TValueChoices ReadChoices() const;
    void SetMode(int mode);
    void SettingsChanged();
    void ResetSettings();

    // The run.
    void Go();
    void Checked(const TStampPreview& preview, bool cancelled);
    void Ask(const TStampPreview& preview);
    void StartStamp(bool keepExisting);
    void Undo();
    void RunEnded(std::size_t visited);
    void CancelRun();
    using TCancel = std::shared_ptr<std::atomic<bool>>;
    // Runs job on the run's thread with the token Cancel Run sets.
    void StartRunJob(std::function<void(const TCancel&)> job);
    void LookForLastRun();
    void ShowProgress(const std::wstring& label, std::size_t total);
    void UpdateProgress(std::size_t done, std::size_t total);
    void HideProgress();

    // The output box.
    void SetOutput(const std::vector<std::string>& lines);
    void AddOutput(const std::vector<std::string>& lines);

    // The one place that decides which controls are enabled.
    void UpdateControlStates();

    TWindowOptions Options;
    HWND Window = nullptr;
    HWND Progress = nullptr;
    HACCEL Accelerators = nullptr;
    HMENU Menu = nullptr;
    HFONT Font = nullptr;
    int Dpi = 96;
    int TreeWidth = 395; // at the design's scale
    bool Dragging = false;
    bool OutputEmpty = true;
    bool SearchStateDue = false; // names came in since the count was shown
    bool CountTimerSet = false;

    std::unique_ptr<TUiQueue> Queue;
    TWorkers Workers;
    std::unique_ptr<TFolderTree> Tree;
    std::unique_ptr<TWaveList> Waves;
    std::unique_ptr<TAboutBox> About;
    std::unique_ptr<TFolderWatch> Watcher;
    int WatchId = 0;
    bool ChangeWaits = false;     // a change came while a search or a run was going on
    HTREEITEM MenuItem = nullptr; // the node the tree's menu was opened on

    TListMachine ListState;
    TRunMachine RunState;
    // A job's results reach the window only while it is the current one.
    int ListJob = 0;
    std::shared_ptr<std::atomic<bool>> ListCancel;
    std::shared_ptr<std::atomic<bool>> RunCancel;
    std::thread RunThread;
    TStampJob GoJob;
    std::string UndoneJournal; // the journal a complete undo took back
    std::wstring ProgressText;
};

// Registers the window's class and the common controls; once per process.
bool RegisterMainWindow(HINSTANCE instance);
