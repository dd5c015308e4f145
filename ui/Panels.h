// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's panels. Each builds its controls into a place the window
// gives it, reads them and sets them from the control states; none decides
// anything about the list or the run.

#include "acid/AcidSettings.h"
#include "acid/FileValues.h"
#include "windowlogic/ControlStates.h"

#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeView;
class TLinkLabel;
class TNoteBox;
class TPathLabel;
class TShellTree;
class TSpinEdit;

// "Acid Properties": the mode and the one value of each kind for every file.
class TSettingsPanel : public QObject {
    Q_OBJECT
public:
    explicit TSettingsPanel(QGroupBox* box);

    TAcidSettings Read() const;
    void Apply(const TControlStates& on);
    // What a new window starts with.
    void Reset();

    QGroupBox* Box;
    QRadioButton* rb1;
    QRadioButton* rb2;
    QLabel* lblNumBeats;
    TSpinEdit* spinBeats;
    QLabel* lblNote;
    TNoteBox* cbRootNote;
    QRadioButton* rb3;
    QCheckBox* cbTempo;
    TSpinEdit* spinTempo;

signals:
    // A value that goes into a body changed, or the mode.
    void Changed();
};

// "From Each File": the values taken from each file in place of the
// settings beside them, and whether files that carry properties are kept.
class TFileValuesPanel : public QObject {
    Q_OBJECT
public:
    explicit TFileValuesPanel(QGroupBox* box);

    TValueChoices Read() const;
    bool KeepExisting() const;
    void Apply(const TControlStates& on);

    QGroupBox* Box;
    QLabel* lblBeatsFrom;
    QRadioButton* rbBeatsSame;
    QRadioButton* rbBeatsFromLength;
    TSpinEdit* spinCountTempo;
    QLabel* lblCountBpm;
    QCheckBox* cbCountTempoFromName;
    QCheckBox* cbNoteFromName;
    QCheckBox* cbTempoFromName;
    QCheckBox* cbKeepExisting;
    // The sound as a source, tried after the name when both are ticked;
    // hidden where the program is built without the analysis.
    QCheckBox* cbCountTempoFromSound;
    QCheckBox* cbNoteFromSound;

signals:
    void Changed();
};

// The upper area: the folder tree with its path and search line, and the
// wave list in its two views with the sub-folder box.
class TFileViewPanel : public QObject {
    Q_OBJECT
public:
    explicit TFileViewPanel(QWidget* area);

    // The list's views, each keeping the focus if the other had it.
    void ShowList();
    void ShowDetails();
    void Apply(const TControlStates& on);
    // How many files the list holds, under it; empty hides the line.
    void ShowCount(const QString& count);

    QWidget* DiskViewPanel;
    QSplitter* Splitter1;
    QWidget* PanelTree;
    TShellTree* ShellTree1;
    QWidget* Panel2;
    TPathLabel* Label1;
    QLabel* lblSearchState;
    QToolButton* btnCancelSearch;
    QWidget* Panel1;
    QStackedWidget* WaveViews;
    QListView* lvWaves;
    QTreeView* lvWavesDetails;
    QWidget* PanelFilesCtrl;
    QCheckBox* cbxSubDirs;
    QLabel* lblFileCount;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceCount();
};

// The output box with the link and Go! under it.
class TOutputPanel : public QObject {
    Q_OBJECT
public:
    explicit TOutputPanel(QWidget* area);

    void SetLines(const std::vector<std::string>& lines);
    void AddLines(const QStringList& lines);
    void Clear();
    QStringList Lines() const;
    void Apply(const TControlStates& on);
    // Go! sits 3 pixels inside the bottom-right corner of its panel.
    void PlaceGo();

    QWidget* LockGoPanel;
    QWidget* Panel4;
    QPlainTextEdit* reOutputTxt;
    QWidget* Panel3;
    TLinkLabel* URLlabel;
    QPushButton* btnGo;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
