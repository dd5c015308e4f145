// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main.h"

#include "ui/About.h"
#include "ui/Audition.h"
#include "ui/Build.h"
#include "ui/Controls.h"
#include "ui/DesignScale.h"
#include "ui/Graphics.h"
#include "ui/ListController.h"
#include "ui/NativePath.h"
#include "ui/Panels.h"
#include "ui/PlaceKeeper.h"
#include "ui/ReportSaver.h"
#include "ui/RunController.h"
#include "ui/ShellTree.h"
#include "ui/WaveListMenu.h"
#include "windowlogic/ControlStates.h"
#include "windowlogic/ListMenuStates.h"
#include "windowlogic/ProductInfo.h"
#include "windowlogic/ReportText.h"

#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

using DesignScale::Scaled;

// Builds the main window, joins its panels to the controllers behind them and turns menu, drop,
// resize and close events into calls on those. Widgets and menus are laid out first, since the
// controllers are handed the panels and views, and the signals are connected before the first
// settings go out. Changes reported by the list, the run, the player or the report lead to
// UpdateControlStates, which works out one set of states and gives it to the panels. Settings are
// not kept in the window: they are read from the panels at each use. The destructor takes the
// controllers down in a fixed order.
TMainForm::TMainForm(QWidget* parent, TFileIo& io) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(Text(ProductInfo::MainCaption));
    setWindowIcon(Graphics::ProductIcon());
    setFont(DesignScale::DesignFont(14));
    setAcceptDrops(true);
    // These two calls fill in the pointers used below: List takes *FileView, Run takes *Output,
    // and the player's menu needs MainMenu1 and Help1. Creating a controller earlier would hand it
    // a pointer that is not set yet.
    BuildWindow();
    BuildMenu();
    List = new TListController(*FileView, this);
    Run = new TRunController(this, *Output, *List, io);
    Player = new TAudition(lvWaves, lvWavesDetails, List->Files(), this);
    // The player's status goes through List, so List has to outlive Player; the destructor keeps
    // to that.
    Player->OnStatus = [this](const QString& text) { List->ShowAudition(text); };
    Player->OnStateChanged = [this] { UpdateControlStates(); };
    Player->AddMenu(MainMenu1, Help1);
    Report = new TReportSaver(*this, io);
    Keeper = new TPlaceKeeper(*this);
    ListMenu = new TWaveListMenu(*this);
    Report->OnStateChanged = [this] { UpdateControlStates(); };
    ListMenu->OnTargetChanged = [this] { UpdateControlStates(); };

    // Changed goes to SettingsChanged and not straight to UpdateControlStates, because a new value
    // alters the planned result of each file as well as which controls are enabled.
    connect(Settings, &TSettingsPanel::Changed, this, &TMainForm::SettingsChanged);
    connect(FileValues, &TFileValuesPanel::Changed, this, &TMainForm::SettingsChanged);
    connect(List, &TListController::StateChanged, this, &TMainForm::UpdateControlStates);
    connect(Run, &TRunController::StateChanged, this, &TMainForm::UpdateControlStates);
    // A signal joined to a signal: the window passes the end of a run on as its own RunFinished,
    // with no slot between.
    connect(Run, &TRunController::Finished, this, &TMainForm::RunFinished);
    connect(ShellTree1, &TShellTree::OnChange, List, &TListController::SelectionChanged);
    connect(cbxSubDirs, &QCheckBox::clicked, List, &TListController::SubFoldersClicked);
    connect(btnCancelSearch, &QToolButton::clicked, List, &TListController::StopSearch);
    connect(btnGo, &QPushButton::clicked, this, &TMainForm::GoClick);

    Settings->Reset();
    Output->SetLines(ReportText::Greeting());
    // Called by hand, so that the controls and the plan match the reset values whether or not
    // Reset emitted Changed.
    SettingsChanged();
    Output->PlaceGo();
    // The tree is built last, so its first selection finds the window ready.
    ShellTree1->Build();
}

TMainForm::~TMainForm()
{
    // The run's worker reports into the list, and the list's worker into
    // the views: each goes before what it reports to, and no control that
    // goes down afterwards reaches them.
    disconnect(Settings, nullptr, this, nullptr);
    disconnect(FileValues, nullptr, this, nullptr);
    // Player, Report and ListMenu are set to null once deleted, because UpdateControlStates tests
    // them before use and may still be called while the rest goes down. Run and List go last: it
    // uses both without a test.
    delete ListMenu;
    ListMenu = nullptr;
    delete Report;
    Report = nullptr;
    delete Player;
    Player = nullptr;
    delete Run;
    Run = nullptr;
    delete List;
    List = nullptr;
}

// Creates the panels, copies their controls into the window's members, then sets the Tab order
// through those members. The three steps depend on each other in this order.
void TMainForm::BuildWindow()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("MainFormClient"));
    setCentralWidget(client);
    auto* formStack = Stack<QVBoxLayout>(client);

    // Upper area: folder tree | splitter | wave list.
    FileView = new TFileViewPanel(client);

    // Lower area: settings | output box with the link and Go!.
    ButtonsPanel = NewPanel(client, "ButtonsPanel");
    // Tall enough for the last row of each group to clear the frame at every scale.
    ButtonsPanel->setFixedHeight(Scaled(248));
    Panel5 = NewPanel(ButtonsPanel, "Panel5");
    // The values taken from each file stand in a column of their own beside
    // the settings they replace, row for row.
    Panel5->setFixedWidth(Scaled(767));
    // Left, top, width and height in design units. The left box spans 9 to 395 and the right one
    // 401 to 761, which leaves 6 between them and 6 up to the panel's width of 767. Widening one
    // box means changing the other box and the panel too.
    GroupBox1 = Place(new QGroupBox(QStringLiteral("Acid Properties"), Panel5), "GroupBox1", Scaled(9, 2, 386, 235));
    GroupBox2 = Place(new QGroupBox(QStringLiteral("From Each File"), Panel5), "GroupBox2", Scaled(401, 2, 360, 235));
    Settings = new TSettingsPanel(GroupBox1);
    FileValues = new TFileValuesPanel(GroupBox2);
    Output = new TOutputPanel(ButtonsPanel);

    auto* buttonsStack = Stack<QHBoxLayout>(ButtonsPanel);
    buttonsStack->addWidget(Panel5);
    buttonsStack->addWidget(Output->LockGoPanel, 1);
    // Spare height goes to the tree and the wave list through the stretch of 1; the lower area has
    // a fixed height. In the row above, spare width goes to the output box in the same way.
    formStack->addWidget(FileView->DiskViewPanel, 1);
    formStack->addWidget(ButtonsPanel);
    NameControls();

    // Each row's choice follows the setting it replaces in the Tab order.
    setTabOrder(spinBeats, rbBeatsSame);
    setTabOrder(rbBeatsSame, rbBeatsFromLength);
    setTabOrder(rbBeatsFromLength, spinCountTempo);
    setTabOrder(spinCountTempo, cbCountTempoFromName);
    setTabOrder(cbCountTempoFromName, cbCountTempoFromSound);
    setTabOrder(cbCountTempoFromSound, cbRootNote);
    setTabOrder(cbRootNote, cbNoteFromName);
    setTabOrder(cbNoteFromName, cbNoteFromSound);
    setTabOrder(cbNoteFromSound, rb3);
    // A new chain starts here. No call moves cbTempo or spinTempo, so their places come from the
    // order they already had in the settings panel.
    setTabOrder(spinTempo, cbTempoFromName);
    setTabOrder(cbTempoFromName, cbKeepExisting);

    setTabOrder(btnCancelSearch, ShellTree1);
    setTabOrder(ShellTree1, lvWaves);
    setTabOrder(lvWaves, lvWavesDetails);
    setTabOrder(lvWavesDetails, cbxSubDirs);
    setTabOrder(cbxSubDirs, reOutputTxt);
    setTabOrder(reOutputTxt, URLlabel);
    setTabOrder(URLlabel, btnGo);
    setTabOrder(btnGo, rb1);
    resize(Scaled(1000), Scaled(581));
}

// Copies pointers, not controls: spinBeats and Settings->spinBeats are the same widget afterwards,
// and deleting it through either name would leave the other dangling. A control added to a panel
// needs a line here before the window can use it under its short name.
void TMainForm::NameControls()
{
    DiskViewPanel = FileView->DiskViewPanel;
    PanelTree = FileView->PanelTree;
    ShellTree1 = FileView->ShellTree1;
    Panel2 = FileView->Panel2;
    Label1 = FileView->Label1;
    lblSearchState = FileView->lblSearchState;
    btnCancelSearch = FileView->btnCancelSearch;
    Splitter1 = FileView->Splitter1;
    Panel1 = FileView->Panel1;
    WaveViews = FileView->WaveViews;
    lvWaves = FileView->lvWaves;
    lvWavesDetails = FileView->lvWavesDetails;
    PanelFilesCtrl = FileView->PanelFilesCtrl;
    cbxSubDirs = FileView->cbxSubDirs;
    rb1 = Settings->rb1;
    rb2 = Settings->rb2;
    lblNumBeats = Settings->lblNumBeats;
    spinBeats = Settings->spinBeats;
    lblNote = Settings->lblNote;
    cbRootNote = Settings->cbRootNote;
    rb3 = Settings->rb3;
    cbTempo = Settings->cbTempo;
    spinTempo = Settings->spinTempo;
    lblBeatsFrom = FileValues->lblBeatsFrom;
    rbBeatsSame = FileValues->rbBeatsSame;
    rbBeatsFromLength = FileValues->rbBeatsFromLength;
    spinCountTempo = FileValues->spinCountTempo;
    lblCountBpm = FileValues->lblCountBpm;
    cbCountTempoFromName = FileValues->cbCountTempoFromName;
    cbNoteFromName = FileValues->cbNoteFromName;
    cbTempoFromName = FileValues->cbTempoFromName;
    cbCountTempoFromSound = FileValues->cbCountTempoFromSound;
    cbNoteFromSound = FileValues->cbNoteFromSound;
    cbKeepExisting = FileValues->cbKeepExisting;
    LockGoPanel = Output->LockGoPanel;
    Panel4 = Output->Panel4;
    reOutputTxt = Output->reOutputTxt;
    Panel3 = Output->Panel3;
    URLlabel = Output->URLlabel;
    btnGo = Output->btnGo;
}

void TMainForm::BuildMenu()
{
    MainMenu1 = Named(menuBar(), "MainMenu1");
    File1 = Named(MainMenu1->addMenu(QStringLiteral("&File")), "File1");
    Exit1 = Named(File1->addAction(QStringLiteral("E&xit")), "Exit1");

    Edit1 = Named(MainMenu1->addMenu(QStringLiteral("&Edit")), "Edit1");
    UndoLastRun1 = Named(Edit1->addAction(QStringLiteral("&Undo Last Run")), "UndoLastRun1");
    // No Ctrl+Z: text boxes of the window take it for their own undo.
    CancelRun1 = Named(Edit1->addAction(QStringLiteral("&Cancel Run")), "CancelRun1");
    // Never enabled together with Stop Search, so Esc always means one of them.
    CancelRun1->setShortcut(QKeySequence(Qt::Key_Escape));

    View1 = Named(MainMenu1->addMenu(QStringLiteral("&View")), "View1");
    ViewList1 = Named(View1->addAction(QStringLiteral("&List")), "ViewList1");
    ViewList1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    ViewDetails1 = Named(View1->addAction(QStringLiteral("&Details")), "ViewDetails1");
    ViewDetails1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    // A QActionGroup is exclusive by default, so checking one view takes the mark off the other.
    auto* viewGroup = new QActionGroup(this);
    for (QAction* view : {ViewList1, ViewDetails1}) {
        view->setCheckable(true);
        viewGroup->addAction(view);
    }
    // Sets the mark and nothing else: setChecked emits toggled, not triggered, so ShowList does
    // not run from here.
    ViewList1->setChecked(true);
    View1->addSeparator();
    Refresh1 = Named(View1->addAction(QStringLiteral("&Search Again")), "Refresh1");
    Refresh1->setShortcut(QKeySequence(Qt::Key_F5));
    StopSearch1 = Named(View1->addAction(QStringLiteral("S&top Search")), "StopSearch1");
    StopSearch1->setShortcut(QKeySequence(Qt::Key_Escape));

    Help1 = Named(MainMenu1->addMenu(QStringLiteral("&Help")), "Help1");
    About1 = Named(Help1->addAction(QStringLiteral("&About")), "About1");

    // Shortcuts work with the menu bar hidden or out of reach as well.
    for (QAction* action : {UndoLastRun1, CancelRun1, ViewList1, ViewDetails1, Refresh1, StopSearch1})
        addAction(action);
    // The handlers capture the window and look up Run and List when the action fires. Neither
    // exists yet while the menu is built, so capturing the pointers themselves would store unset
    // values.
    connect(UndoLastRun1, &QAction::triggered, this, [this] { Run->Undo(); });
    connect(CancelRun1, &QAction::triggered, this, &TMainForm::CancelRun);
    // Exit goes through close(), so closeEvent stops the run and saves the place just as it does
    // for the window's close button.
    connect(Exit1, &QAction::triggered, this, &TMainForm::close);
    connect(ViewList1, &QAction::triggered, this, [this] {
        ViewList1->setChecked(true);
        FileView->ShowList();
    });
    connect(ViewDetails1, &QAction::triggered, this, [this] {
        ViewDetails1->setChecked(true);
        FileView->ShowDetails();
    });
    connect(Refresh1, &QAction::triggered, this, [this] { List->SearchAgain(); });
    connect(StopSearch1, &QAction::triggered, this, [this] { List->StopSearch(); });
    connect(About1, &QAction::triggered, this, [this] {
        if (AboutBox)
            AboutBox->exec();
    });
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Go! is positioned by code and not by a layout, so it has to be placed again whenever the
    // window changes size. The constructor does it once for the first showing.
    Output->PlaceGo();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The run is stopped before the place is saved. Neither call's outcome is looked at, so the
    // close goes on to the base class in any case.
    Run->StopForClose();
    Keeper->Save();
    QMainWindow::closeEvent(event);
}

// Brings the window in line with the panels' present values. The player is told last, when the
// list already has the new plan. List and Player must both exist, so the constructor calls this
// after creating them.
void TMainForm::SettingsChanged()
{
    UpdateControlStates();
    List->ShowPlan(ReadSettings(), ReadChoices(), FileValues->KeepExisting());
    Player->PlanChanged();
}

// Gathers the settings, the choices and the keep flag as they stand at the click. The files are
// not filled in here: Run was given the list when it was built.
void TMainForm::GoClick()
{
    TStampJob job;
    job.Settings = ReadSettings();
    job.Choices = ReadChoices();
    job.KeepExisting = FileValues->KeepExisting();
    Run->Go(job);
}

// Works everything out afresh from the two machines, the settings and the shown files, and takes
// no hint of what changed. Callers can therefore signal it in whatever order and as often as they
// like, and a new condition belongs here or in ControlStatesFor, not in a handler.
void TMainForm::UpdateControlStates()
{
    const TControlStates on =
        ControlStatesFor(List->Machine(), Run->Machine(), ReadSettings(), ReadChoices(), List->ShownFiles());
    Settings->Apply(on);
    FileValues->Apply(on);
    FileView->Apply(on);
    Output->Apply(on);
    UndoLastRun1->setEnabled(on.UndoLastRun);
    CancelRun1->setEnabled(on.CancelRun);
    Refresh1->setEnabled(on.SearchAgain);
    StopSearch1->setEnabled(on.StopSearch);
    // The player's two actions are not part of TControlStates. Playing needs at least one listed
    // file; stopping needs a player that is active.
    if (Player) {
        Player->PlayFile1->setEnabled(List->FileCount() > 0);
        Player->StopPlaying1->setEnabled(Player->Active());
    }
    // A run's output is still coming in, and a reset would change what the
    // list holds under it.
    if (Report)
        Report->SaveReport1->setEnabled(!Run->Machine().Busy() && !Report->Saving());
    if (Keeper)
        Keeper->ResetSettings1->setEnabled(!Run->Machine().Busy());
    // The list menu's states depend on its target, which is why OnTargetChanged leads here too.
    if (ListMenu)
        ListMenu->Apply(ListMenuStatesFor(ListMenu->Target()));
}

TAcidSettings TMainForm::ReadSettings() const
{
    return Settings->Read();
}

TValueChoices TMainForm::ReadChoices() const
{
    return FileValues->Read();
}

QStringList TMainForm::OutputLines() const
{
    return Output->Lines();
}

// Builds a new string for each listed file, so the cost grows with the list. ListedFiles gives the
// same paths without copying them.
std::vector<std::string> TMainForm::WaveFiles() const
{
    return List->Files().Paths(0, List->FileCount());
}

// Hands out the list's own object, so the reference is good for as long as List lives, and what it
// shows changes as the list does.
const TPathList& TMainForm::ListedFiles() const
{
    return List->Files();
}

std::size_t TMainForm::ListedCount() const
{
    return List->FileCount();
}

// Callers may be on another thread, so this must stay free of widgets, which Qt allows on the
// window's thread alone. The controls follow later through the run's StateChanged.
void TMainForm::CancelRun()
{
    Run->Cancel();
}

// Covers checks, runs and undos, not searches: a folder search under way leaves this false.
bool TMainForm::Busy() const
{
    return Run->Machine().Busy();
}

QMessageBox* TMainForm::StampQuestionBox() const
{
    return Run->Question();
}

TListState TMainForm::ListState() const
{
    return List->Machine().State();
}

bool TMainForm::DetailsFilled() const
{
    return List->Machine().DetailsFilled();
}

TWaveSearch* TMainForm::Search() const
{
    return List->Search();
}

TStampRun* TMainForm::Runner() const
{
    return Run->Runner();
}

// Cuts a wave file's name off its path by the ending alone. For "/loops/Kick.WAV" the name is
// "Kick.WAV", its last four characters match ".wav" in lower case, and the path is cut where the
// name starts. A folder whose name ends in ".wav" is cut in the same way, since the disk is not
// asked.
std::string TMainForm::FolderToOpen(const std::string& path)
{
    std::string tidy = NativePath::Tidy(AbsolutePath(path));
    // A view, not a copy, so it must not be used once tidy is cut below.
    const std::string_view name = NativePath::NamePart(tidy);
    constexpr std::string_view wav = ".wav";
    // The name must be longer than the ending: a bare ".wav" has four characters and stays as it
    // is. The test also keeps name.end() - 4 inside the name. The cast is needed because tolower
    // is undefined for negative char values, which bytes above 127 can be.
    const bool wave = name.size() > wav.size() &&
                      std::equal(wav.begin(), wav.end(), name.end() - wav.size(),
                                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    if (wave)
        tidy.resize(NativePath::NameStart(tidy));
    // Tidied a second time, because the cut leaves the separator that stood before the name.
    return NativePath::Tidy(tidy);
}

bool TMainForm::OpenAt(const std::string& path)
{
    return ShellTree1->SelectPath(FolderToOpen(path));
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Asks just for URLs, so a web link gets past this point and is sorted out in dropEvent. While
    // a run is under way the drag is not accepted, which keeps the selection from changing under
    // it.
    if (event->mimeData()->hasUrls() && !Busy())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    // The first local path is opened: one folder is shown at a time.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        if (OpenAt(NativePath::FromQt(url.toLocalFile())))
            event->acceptProposedAction();
        // Ends at the first local path even if the tree could not open it. With a web link and two
        // folders dropped, the link is skipped, the first folder is tried and the second is
        // ignored.
        return;
    }
}

bool TMainForm::KeepPlace(bool openRemembered)
{
    return Keeper->Restore(openRemembered);
}

int TMainForm::SearchDelayMs() const
{
    return List->SearchDelayMs();
}

void TMainForm::SetSearchDelayMs(int ms)
{
    List->SetSearchDelayMs(ms);
}
