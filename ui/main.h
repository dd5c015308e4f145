#pragma once
// The main window: folder tree and wave list above, the ACID settings, the
// output box and Go! below.

#include "acid/AcidSettings.h"

#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListView;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class TAbout;
class TComboEdit;
class TLinkLabel;
class TRunProgress;
class TShellTree;
class TSpinEdit;
class TWaveListModel;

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
    // The output box, one string per line.
    QStringList OutputLines() const;

    // Called after each file of a run with the count visited so far.
    std::function<void(std::size_t visited)> RunFileHook;
    // Stops the running batch after the file being written, as Cancel does.
    void CancelRun();

    QWidget* DiskViewPanel;
    QWidget* PanelTree;
    TShellTree* ShellTree1;
    QWidget* Panel2;
    QLabel* Label1;
    QSplitter* Splitter1;
    QWidget* Panel1;
    QListView* lvWaves;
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
    TComboEdit* cbRootNote;
    QRadioButton* rb3;
    QCheckBox* cbTempo;
    TSpinEdit* spinTempo;
    QWidget* LockGoPanel;
    QWidget* Panel4;
    QPlainTextEdit* reOutputTxt;
    QWidget* Panel3;
    TLinkLabel* URLlabel;
    QPushButton* btnGo;
    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Exit1;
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
    void btnGoClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void BuildSettings();
    void BuildMenu();
    void SetOutputLines(const QStringList& lines);
    void AddOutputLine(const QString& line);
    // The one place that decides which controls are enabled.
    void UpdateControlStates();

    TAbout* AboutBox = nullptr;
    TWaveListModel* WaveList = nullptr;
    bool FolderHasWaves = false;
    TRunProgress* Run = nullptr;
    bool ChangeDuringRun = false;
};
