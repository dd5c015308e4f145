#pragma once
// The main window: folder tree and wave list above, the ACID settings, the
// output box and Go! below.

#include "acid/AcidSettings.h"
#include "acid/FileValues.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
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
class QSortFilterProxyModel;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeView;
class TAbout;
class TLinkLabel;
class TNoteBox;
class TPathLabel;
class TRunProgress;
class TShellTree;
class TStampRun;
struct TStampPreview;
struct TStampJob;
class TSpinEdit;
class TWaveListModel;
class TWaveSearch;

// Where the wave list stands with the selected folder.
enum class TListState {
    NoFolder,  // nothing searched, or the selection has no folder
    Waiting,   // a folder was selected; its search starts when the selection settles
    Searching, // names are coming in
    Stopped,   // the user stopped the search; the list is partial
    Done,      // the search ran to its end; details may still be filling in
    Gone,      // the selected folder no longer exists
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The selected mode: 1 One Shot, 2 Loop, 3 Disk-Based.
    int AcidMode = AcidModeOneShot;
    // Full paths of the files the next run stamps, as native bytes.
    std::vector<std::string> WaveFiles;

    // The about box lives as long as the program; the window only shows it.
    void SetAboutBox(TAbout* about) { AboutBox = about; }

    // The settings as the controls hold them now.
    TAcidSettings ReadSettings() const;
    // Which values come from each file, as the controls hold them now.
    TValueChoices ReadChoices() const;
    // The output box, one string per line.
    QStringList OutputLines() const;

    // Called after each file of a run or an undo with the count visited so
    // far, on the worker thread that writes the files.
    std::function<void(std::size_t visited)> RunFileHook;
    // Stops the running batch after the file being written, as Cancel does.
    // Safe from any thread.
    void CancelRun();
    // A check, question, run or undo is under way.
    bool Busy() const { return Stage != TRunStage::None; }
    // The question asked before a run, while it waits for an answer.
    QMessageBox* StampQuestionBox() const { return Question; }

    TListState ListState() const { return State; }
    // Every listed file's details have been read (after the search or a run).
    bool DetailsFilled() const;
    // The worker behind the list, for tests and benchmarks to watch.
    TWaveSearch* Search() const { return WaveSearch; }
    // The worker behind Go! and Undo Last Run.
    TStampRun* Runner() const { return StampRun; }
    // Waits this long after a change of the selection before searching.
    int SearchDelayMs() const;
    void SetSearchDelayMs(int ms);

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

public slots:
    void FormCreate();
    void FormResize();
    void Exit1Click();
    void URLlabelClick();
    void rb1Click();
    void rb2Click();
    void rb3Click();
    void About1Click();
    void ShellTree1Change();
    void cbxSubDirsClick();
    void ViewListClick();
    void ViewDetailsClick();
    void RefreshClick();
    void StopSearchClick();
    void btnGoClick();
    void UndoLastRunClick();

signals:
    // A run or an undo has ended and its report is complete; also when a
    // run ends at its check or its question.
    void RunFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void BuildSettings();
    void BuildFileValues();
    // The details view previews what the settings would write.
    void ShowPlan();
    void FileValuesChange();
    void BuildMenu();
    void BuildWaveViews();
    void StartSearch();
    void ShowNames(std::vector<std::string>& batch);
    void FlushNames();
    void DropPendingNames();
    void ClearList();
    void SearchEnded(bool complete, bool exists);
    void FolderGone();
    void ShowSearchState();
    void ShowFolderColumn(bool show);
    void SetOutputLines(const QStringList& lines);
    void AddOutputLine(const QString& line);
    // The one place that decides which controls are enabled.
    void UpdateControlStates();
    void BuildStampRun();
    void StartProgress(std::size_t total, const QString& label);
    void PreviewEnded(const TStampPreview& preview, bool cancelled);
    void AskBeforeStamp(const TStampPreview& preview);
    void StartStamp(bool keepExisting);
    // What Go! was pressed with, with files in flight for the listed folder.
    TStampJob GoJob(bool keepExisting) const;
    void RunEnded(std::size_t visited);

    TAbout* AboutBox = nullptr;
    TWaveListModel* WaveList = nullptr;
    QSortFilterProxyModel* SortedWaves = nullptr;
    TWaveSearch* WaveSearch = nullptr;
    QTimer* SearchDelay = nullptr;
    QTimer* NamesDue = nullptr;
    std::vector<std::string> PendingNames; // found, not yet shown
    std::size_t LongestMeasured = 0;       // longest name in bytes whose width was measured
    struct TSearchEnd {
        bool Complete;
        bool Exists;
    };
    std::optional<TSearchEnd> EndPending; // the search ended; names still to show
    TListState State = TListState::NoFolder;
    std::string ListFolder; // the folder the list is of, or is to be of
    bool ListRecursive = false;
    bool Filled = false; // details read for every row
    int FolderColumnWidth = 0;
    enum class TRunStage { None, Checking, Asking, Stamping, Undoing };
    TRunStage Stage = TRunStage::None;
    TStampRun* StampRun = nullptr;
    std::unique_ptr<TRunProgress> Progress;
    QMessageBox* Question = nullptr;
    // What Go! was pressed with: later changes to the controls do not reach it.
    TAcidSettings GoSettings{};
    TValueChoices GoChoices{};
    bool GoKeepExisting = false;
    bool LastRunUndoable = false;
    bool ChangeDuringRun = false;
};
