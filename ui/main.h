// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: folder tree and wave list above, the ACID settings, the
// output box and Go! below. It lays out its panels and menus, hands each
// event to the list or the run controller, and sets every control from the
// control states in one place.

#include "acid/AcidSettings.h"
#include "acid/FileIo.h"
#include "acid/FileValues.h"
#include "windowlogic/ListMachine.h"
#include "windowlogic/PathList.h"

#include <QMainWindow>

#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListView;
class QMessageBox;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeView;
class TAbout;
class TAudition;
class TFileValuesPanel;
class TFileViewPanel;
class TLinkLabel;
class TListController;
class TNoteBox;
class TOutputPanel;
class TPathLabel;
class TPlaceKeeper;
class TReportSaver;
class TWaveListMenu;
class TRunController;
class TSettingsPanel;
class TShellTree;
class TSpinEdit;
class TStampRun;
class TWaveSearch;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // io: the file calls of every check, run and undo.
    explicit TMainForm(QWidget* parent = nullptr, TFileIo& io = TFileIo::System());
    ~TMainForm() override;

    // The about box lives as long as the program; the window only shows it.
    void SetAboutBox(TAbout* about) { AboutBox = about; }

    // The settings as the controls hold them now.
    TAcidSettings ReadSettings() const;
    // Which values come from each file, as the controls hold them now.
    TValueChoices ReadChoices() const;
    // The output box, one string per line.
    QStringList OutputLines() const;
    // Full paths of the files the next run stamps, as native bytes.
    // The listed files' paths, as strings: for a short list.
    std::vector<std::string> WaveFiles() const;
    // All the list holds: the paths of the rows shown, then of names found
    // and not shown yet.
    const TPathList& ListedFiles() const;
    std::size_t ListedCount() const;

    // Stops the running batch after the file being written, as Cancel does.
    // Safe from any thread.
    void CancelRun();
    // A check, question, run or undo is under way.
    bool Busy() const;
    // The question asked before a run, while it waits for an answer.
    QMessageBox* StampQuestionBox() const;

    TListState ListState() const;
    // Every listed file's details have been read (after the search or a run).
    bool DetailsFilled() const;
    // The worker behind the list, for tests and benchmarks to watch.
    TWaveSearch* Search() const;
    // The worker behind Go! and Undo Last Run.
    TStampRun* Runner() const;
    // Opens the tree at a folder given on the command line or dropped on the
    // window; a WAV file stands for its folder. Nothing is looked up on the
    // disk here: a path that names no folder is said so by the search. False
    // when it lies under no place the tree shows.
    bool OpenAt(const std::string& path);
    // The folder OpenAt opens for a path: the path itself, or the folder of a
    // name that ends in ".wav" (any case).
    static std::string FolderToOpen(const std::string& path);

    // Puts back the place the last window kept (settings, view, columns,
    // size) and keeps this one's when it closes; with openRemembered, the
    // folder it showed as well. True when the window's size and place were
    // kept, so that it is shown as it was.
    bool KeepPlace(bool openRemembered);

    // Waits this long after a change of the selection before searching.
    int SearchDelayMs() const;
    void SetSearchDelayMs(int ms);

    TSettingsPanel* Settings;
    TFileValuesPanel* FileValues;
    TFileViewPanel* FileView;
    TOutputPanel* Output;
    TListController* List;
    TRunController* Run;
    TAudition* Player;
    TPlaceKeeper* Keeper = nullptr;
    TReportSaver* Report = nullptr;
    TWaveListMenu* ListMenu = nullptr;

    // The panels' controls under the names the window has always given them.
    QWidget* DiskViewPanel;
    QWidget* PanelTree;
    TShellTree* ShellTree1;
    QWidget* Panel2;
    TPathLabel* Label1;
    QLabel* lblSearchState;
    QToolButton* btnCancelSearch;
    QSplitter* Splitter1;
    QWidget* Panel1;
    QStackedWidget* WaveViews;
    QListView* lvWaves;
    QTreeView* lvWavesDetails;
    QWidget* PanelFilesCtrl;
    QCheckBox* cbxSubDirs;
    QWidget* ButtonsPanel;
    QWidget* Panel5;
    QGroupBox* GroupBox1;
    QRadioButton* rb1;
    QRadioButton* rb2;
    QLabel* lblNumBeats;
    TSpinEdit* spinBeats;
    QLabel* lblNote;
    TNoteBox* cbRootNote;
    QRadioButton* rb3;
    QCheckBox* cbTempo;
    TSpinEdit* spinTempo;
    QGroupBox* GroupBox2;
    QLabel* lblBeatsFrom;
    QRadioButton* rbBeatsSame;
    QRadioButton* rbBeatsFromLength;
    TSpinEdit* spinCountTempo;
    QLabel* lblCountBpm;
    QCheckBox* cbCountTempoFromName;
    QCheckBox* cbNoteFromName;
    QCheckBox* cbTempoFromName;
    QCheckBox* cbCountTempoFromSound;
    QCheckBox* cbNoteFromSound;
    QCheckBox* cbKeepExisting;
    QWidget* LockGoPanel;
    QWidget* Panel4;
    QPlainTextEdit* reOutputTxt;
    QWidget* Panel3;
    TLinkLabel* URLlabel;
    QPushButton* btnGo;
    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Exit1;
    QMenu* Edit1;
    QAction* UndoLastRun1;
    QAction* CancelRun1;
    QMenu* View1;
    QAction* ViewList1;
    QAction* ViewDetails1;
    QAction* Refresh1;
    QAction* StopSearch1;
    QMenu* Help1;
    QAction* About1;

signals:
    // A run or an undo has ended and its report is complete; also when a
    // run ends at its check or its question.
    void RunFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void BuildMenu();
    void NameControls();
    // A setting changed: the controls it governs and the details' preview follow.
    void SettingsChanged();
    void GoClick();
    // The one place that decides which controls are enabled.
    void UpdateControlStates();

    TAbout* AboutBox = nullptr;
};
