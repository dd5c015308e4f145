#include "ui/main.h"

#include "ui/About.h"

#include "acid/AcidChunkApi.h"
#include "engine/StampPreview.h"
#include "ui/Build.h"
#include "search/FindWaveFiles.h"
#include "ui/Controls.h"
#include "ui/DesignScale.h"
#include "ui/Graphics.h"
#include "ui/ProductInfo.h"
#include "ui/RunProgress.h"
#include "ui/RunReport.h"
#include "ui/NativePath.h"
#include "ui/ShellTree.h"
#include "ui/StampRun.h"
#include "ui/WaveListModel.h"
#include "ui/WaveSearch.h"

#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

using DesignScale::Scaled;

namespace {

const char* const StartLines[] = {"Press the Go! Button to set all the files to the ", "current ", "acid settings...",
                                  ""};

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(Text(ProductInfo::MainCaption));
    setWindowIcon(Graphics::ProductIcon());
    setFont(DesignScale::DesignFont(14));
    BuildWindow();
    BuildMenu();
    BuildStampRun();
    FormCreate();
    // The tree is built last, so its first selection finds the window ready.
    ShellTree1->Build();
}

TMainForm::~TMainForm()
{
    // The worker's callbacks reach into the window: it goes first.
    delete StampRun;
    StampRun = nullptr;
}

void TMainForm::BuildWindow()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("MainFormClient"));
    setCentralWidget(client);
    auto* formStack = Stack<QVBoxLayout>(client);

    // Upper area: folder tree | splitter | wave list.
    DiskViewPanel = NewPanel(client, "DiskViewPanel");
    Splitter1 = Named(new QSplitter(Qt::Horizontal, DiskViewPanel), "Splitter1");
    Splitter1->setHandleWidth(Scaled(4));
    Splitter1->setChildrenCollapsible(false);
    Stack<QHBoxLayout>(DiskViewPanel)->addWidget(Splitter1);

    PanelTree = NewPanel(Splitter1, "PanelTree");
    PanelTree->setMinimumSize(Scaled(321, 200));
    ShellTree1 = Named(new TShellTree(PanelTree), "ShellTree1");
    Panel2 = NewPanel(PanelTree, "Panel2");
    Panel2->setFixedHeight(Scaled(29));
    Label1 = Place(new TPathLabel(Panel2), "Label1", Scaled(17, 5, 356, 18));
    lblSearchState = Named(new QLabel(Panel2), "lblSearchState");
    // Sized once for its longest text: a count that changes many times a
    // second must not lay the window out again each time.
    lblSearchState->setFixedSize(
        lblSearchState->fontMetrics().horizontalAdvance(QStringLiteral("Search stopped: 9,999,999 files")) + Scaled(4),
        Scaled(18));
    lblSearchState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnCancelSearch = Named(new QToolButton(Panel2), "btnCancelSearch");
    btnCancelSearch->setText(QStringLiteral("Cancel"));
    btnCancelSearch->setToolTip(QStringLiteral("Stop the search (Esc)"));
    auto* pathLine = new QHBoxLayout(Panel2);
    pathLine->setContentsMargins(Scaled(17), 0, Scaled(4), 0);
    pathLine->setSpacing(Scaled(6));
    pathLine->addWidget(Label1, 1);
    pathLine->addWidget(lblSearchState);
    pathLine->addWidget(btnCancelSearch);
    auto* treeStack = Stack<QVBoxLayout>(PanelTree);
    treeStack->addWidget(ShellTree1, 1);
    treeStack->addWidget(Panel2);

    Panel1 = NewPanel(Splitter1, "Panel1");
    BuildWaveViews();
    PanelFilesCtrl = NewPanel(Panel1, "PanelFilesCtrl");
    PanelFilesCtrl->setFixedHeight(Scaled(29));
    cbxSubDirs = Place(new QCheckBox(QStringLiteral("Search Sub Directories?"), PanelFilesCtrl), "cbxSubDirs",
                       Scaled(7, 5, 181, 21));
    auto* listStack = Stack<QVBoxLayout>(Panel1);
    listStack->addWidget(WaveViews, 1);
    listStack->addWidget(PanelFilesCtrl);

    Splitter1->addWidget(PanelTree);
    Splitter1->addWidget(Panel1);
    // The tree keeps its width when the window grows; the list takes the rest.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({Scaled(395), Scaled(370)});

    // Lower area: settings | output box with the link and Go!.
    ButtonsPanel = NewPanel(client, "ButtonsPanel");
    ButtonsPanel->setFixedHeight(Scaled(233));
    Panel5 = NewPanel(ButtonsPanel, "Panel5");
    // The values taken from each file stand in a column of their own beside
    // the settings they replace, row for row.
    Panel5->setFixedWidth(Scaled(667));
    GroupBox1 = Place(new QGroupBox(QStringLiteral("Acid Properties"), Panel5), "GroupBox1", Scaled(9, 2, 386, 220));
    GroupBox2 = Place(new QGroupBox(QStringLiteral("From Each File"), Panel5), "GroupBox2", Scaled(401, 2, 260, 220));
    BuildSettings();
    BuildFileValues();

    LockGoPanel = NewPanel(ButtonsPanel, "LockGoPanel");
    Panel4 = NewPanel(LockGoPanel, "Panel4");
    Panel4->setFixedHeight(Scaled(9));
    reOutputTxt = Named(new QPlainTextEdit(LockGoPanel), "reOutputTxt");
    reOutputTxt->setReadOnly(true);
    reOutputTxt->setTabChangesFocus(true);
    reOutputTxt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reOutputTxt->setTabStopDistance(Scaled(40));
    QPalette outputPalette = reOutputTxt->palette();
    outputPalette.setColor(QPalette::Base, outputPalette.color(QPalette::Light));
    reOutputTxt->setPalette(outputPalette);
    Panel3 = NewPanel(LockGoPanel, "Panel3");
    Panel3->setFixedHeight(Scaled(36));
    Panel3->resize(Scaled(368), Scaled(36));
    Panel3->installEventFilter(this);
    URLlabel = Place(new TLinkLabel(Panel3), "URLlabel", Scaled(6, 7, 130, 16));
    URLlabel->setFont(DesignScale::DesignFont(15));
    URLlabel->setText(Text(ProductInfo::WebCaption));
    URLlabel->Hint = Text(ProductInfo::WebAddress);
    AutoSize(URLlabel);
    // Room for the link and Go! side by side, which the layout cannot see.
    Panel3->setMinimumWidth(URLlabel->geometry().right() + Scaled(8 + 78));
    btnGo = Named(new QPushButton(QStringLiteral("Go!"), Panel3), "btnGo");
    btnGo->setMaximumSize(Scaled(75, 25));
    btnGo->resize(Scaled(54, 25));
    auto* goStack = Stack<QVBoxLayout>(LockGoPanel);
    goStack->addWidget(Panel4);
    goStack->addWidget(reOutputTxt, 1);
    goStack->addWidget(Panel3);

    auto* buttonsStack = Stack<QHBoxLayout>(ButtonsPanel);
    buttonsStack->addWidget(Panel5);
    buttonsStack->addWidget(LockGoPanel, 1);

    formStack->addWidget(DiskViewPanel, 1);
    formStack->addWidget(ButtonsPanel);

    setTabOrder(btnCancelSearch, ShellTree1);
    setTabOrder(ShellTree1, lvWaves);
    setTabOrder(lvWaves, lvWavesDetails);
    setTabOrder(lvWavesDetails, cbxSubDirs);
    setTabOrder(cbxSubDirs, reOutputTxt);
    setTabOrder(reOutputTxt, URLlabel);
    setTabOrder(URLlabel, btnGo);
    setTabOrder(btnGo, rb1);

    Label1->SetPath(QString());
    lblSearchState->setAccessibleName(QStringLiteral("Search"));
    btnCancelSearch->setAccessibleName(QStringLiteral("Cancel search"));
    ShellTree1->setAccessibleName(QStringLiteral("Folders"));
    lvWaves->setAccessibleName(QStringLiteral("Wave files"));
    lvWavesDetails->setAccessibleName(QStringLiteral("Wave files with details"));
    cbxSubDirs->setAccessibleName(cbxSubDirs->text());
    reOutputTxt->setAccessibleName(QStringLiteral("Output"));
    URLlabel->setAccessibleName(URLlabel->text());
    btnGo->setAccessibleName(btnGo->text());

    connect(URLlabel, &TLinkLabel::clicked, this, &TMainForm::URLlabelClick);
    connect(ShellTree1, &TShellTree::OnChange, this, &TMainForm::ShellTree1Change);
    connect(ShellTree1, &TShellTree::EnterPressed, this, [this] { WaveViews->currentWidget()->setFocus(); });
    connect(cbxSubDirs, &QCheckBox::clicked, this, &TMainForm::cbxSubDirsClick);
    connect(btnCancelSearch, &QToolButton::clicked, this, &TMainForm::StopSearchClick);
    connect(btnGo, &QPushButton::clicked, this, &TMainForm::btnGoClick);
    resize(Scaled(1000), Scaled(581));
}

void TMainForm::BuildWaveViews()
{
    WaveViews = Named(new QStackedWidget(Panel1), "WaveViews");
    WaveViews->setMinimumSize(Scaled(370, 200));
    lvWaves = Named(new QListView(WaveViews), "lvWaves");
    lvWaves->setViewMode(QListView::ListMode);
    lvWaves->setFlow(QListView::TopToBottom);
    lvWaves->setWrapping(true);
    lvWaves->setResizeMode(QListView::Adjust);
    lvWaves->setUniformItemSizes(true);
    lvWaves->setLayoutMode(QListView::Batched);
    // Laid out 500 items per turn of the event loop: short turns while a long list grows.
    lvWaves->setBatchSize(500);
    lvWaves->setIconSize(Scaled(20, 20));
    lvWaves->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvWaves->setSelectionMode(QAbstractItemView::ExtendedSelection);
    WaveList = new TWaveListModel(WaveFiles, this);
    lvWaves->setModel(WaveList);

    // The details view sorts through a proxy; the list and the run keep the
    // search's order.
    SortedWaves = new QSortFilterProxyModel(this);
    SortedWaves->setSourceModel(WaveList);
    SortedWaves->setSortRole(TWaveListModel::SortRole);
    SortedWaves->setSortCaseSensitivity(Qt::CaseInsensitive);
    lvWavesDetails = Named(new QTreeView(WaveViews), "lvWavesDetails");
    lvWavesDetails->setRootIsDecorated(false);
    lvWavesDetails->setItemsExpandable(false);
    lvWavesDetails->setUniformRowHeights(true);
    lvWavesDetails->setAllColumnsShowFocus(true);
    lvWavesDetails->setAlternatingRowColors(true);
    lvWavesDetails->setIconSize(Scaled(16, 16));
    lvWavesDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvWavesDetails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvWavesDetails->setModel(SortedWaves);
    QHeaderView* header = lvWavesDetails->header();
    header->setSectionsMovable(false);
    header->setStretchLastSection(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    lvWavesDetails->setSortingEnabled(true);
    const int widths[WaveColumnCount] = {200, 120, 80, 190, 80, 50, 80, 60, 280, 160};
    for (int column = 0; column < WaveColumnCount; ++column)
        if (WaveList->ColumnOf(TWaveColumn(column)) >= 0)
            header->resizeSection(WaveList->ColumnOf(TWaveColumn(column)), Scaled(widths[column]));
    FolderColumnWidth = Scaled(widths[ColFolder]);

    WaveViews->addWidget(lvWaves);
    WaveViews->addWidget(lvWavesDetails);
    WaveViews->setCurrentWidget(lvWaves);

    WaveSearch = new TWaveSearch(this);
    WaveSearch->OnNames = [this](std::vector<std::string>& batch) { ShowNames(batch); };
    WaveSearch->OnSearchEnd = [this](bool complete, bool exists) { SearchEnded(complete, exists); };
    WaveSearch->OnDetails = [this](std::size_t first, std::vector<TWaveDetails>& details) {
        WaveList->SetDetails(first, details);
    };
    WaveSearch->OnDetailsEnd = [this] { Filled = true; };
    SearchDelay = new QTimer(this);
    SearchDelay->setSingleShot(true);
    SearchDelay->setInterval(150);
    connect(SearchDelay, &QTimer::timeout, this, &TMainForm::StartSearch);
    NamesDue = new QTimer(this);
    NamesDue->setSingleShot(true);
    NamesDue->setInterval(100);
    connect(NamesDue, &QTimer::timeout, this, &TMainForm::FlushNames);
}

void TMainForm::BuildSettings()
{
    rb1 = Place(new QRadioButton(QStringLiteral("One Shot"), GroupBox1), "rb1", Scaled(15, 31, 85, 21));
    rb2 = Place(new QRadioButton(QStringLiteral("Loop"), GroupBox1), "rb2", Scaled(15, 59, 60, 21));
    lblNumBeats = Place(new QLabel(QStringLiteral("Number of beats (1 to 10,000)"), GroupBox1), "lblNumBeats",
                        Scaled(48, 87, 172, 16));
    spinBeats = Place(new TSpinEdit(GroupBox1), "spinBeats", Scaled(238, 81, 82, 26));
    spinBeats->setRange(BeatsMin, BeatsMax);
    spinBeats->setValue(1);
    lblNote =
        Place(new QLabel(QStringLiteral("Root Note for transposing"), GroupBox1), "lblNote", Scaled(48, 117, 152, 16));
    cbRootNote = Place(new TNoteBox(GroupBox1), "cbRootNote", Scaled(238, 113, 134, 24));
    for (std::string_view item : RootNoteItems)
        cbRootNote->addItem(Text(item));
    rb3 = Place(new QRadioButton(QStringLiteral("Disk-Based"), GroupBox1), "rb3", Scaled(15, 149, 99, 21));
    cbTempo =
        Place(new QCheckBox(QStringLiteral("Tempo (60 - 240 bpm)"), GroupBox1), "cbTempo", Scaled(55, 178, 163, 21));
    spinTempo = Place(new TSpinEdit(GroupBox1), "spinTempo", Scaled(278, 175, 91, 26));
    spinTempo->setRange(TempoMin, TempoMax);
    spinTempo->setValue(TempoMin);
    rb1->setChecked(true);
    AutoSize(lblNumBeats);
    AutoSize(lblNote);

    lblNumBeats->setBuddy(spinBeats);
    lblNote->setBuddy(cbRootNote);
    for (QWidget* control : std::initializer_list<QWidget*>{rb1, rb2, rb3, cbTempo, GroupBox1})
        control->setAccessibleName(control->property("text").toString().isEmpty()
                                       ? control->property("title").toString()
                                       : control->property("text").toString());
    lblNumBeats->setAccessibleName(lblNumBeats->text());
    lblNote->setAccessibleName(lblNote->text());
    spinBeats->setAccessibleName(lblNumBeats->text());
    cbRootNote->setAccessibleName(lblNote->text());
    spinTempo->setAccessibleName(cbTempo->text());

    setTabOrder(rb1, rb2);
    setTabOrder(rb2, spinBeats);
    setTabOrder(spinBeats, cbRootNote);
    setTabOrder(cbRootNote, rb3);
    setTabOrder(rb3, cbTempo);
    setTabOrder(cbTempo, spinTempo);

    // A mode takes effect however its button gets checked: mouse, keys or
    // an accessibility tool.
    connect(rb1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rb1Click();
    });
    connect(rb2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rb2Click();
    });
    connect(rb3, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rb3Click();
    });
}

void TMainForm::BuildFileValues()
{
    QWidget* box = GroupBox2;
    // Rows line up with the settings they stand for: beats, root note, tempo.
    lblBeatsFrom = Place(new QLabel(QStringLiteral("Number of beats:"), box), "lblBeatsFrom", Scaled(12, 33, 100, 16));
    rbBeatsSame =
        Place(new QRadioButton(QStringLiteral("Same for every file"), box), "rbBeatsSame", Scaled(12, 56, 240, 21));
    rbBeatsFromLength = Place(new QRadioButton(QStringLiteral("From each file's length at"), box), "rbBeatsFromLength",
                              Scaled(12, 83, 240, 21));
    spinCountTempo = Place(new TSpinEdit(box), "spinCountTempo", Scaled(31, 108, 60, 26));
    spinCountTempo->setRange(TempoMin, TempoMax);
    spinCountTempo->setValue(120);
    lblCountBpm = Place(new QLabel(QStringLiteral("bpm"), box), "lblCountBpm", Scaled(95, 113, 26, 16));
    cbCountTempoFromName =
        Place(new QCheckBox(QStringLiteral("from the name"), box), "cbCountTempoFromName", Scaled(125, 110, 130, 21));
    cbNoteFromName = Place(new QCheckBox(QStringLiteral("Root note from the file name"), box), "cbNoteFromName",
                           Scaled(12, 143, 240, 21));
    cbTempoFromName = Place(new QCheckBox(QStringLiteral("Tempo from the file name"), box), "cbTempoFromName",
                            Scaled(12, 178, 240, 21));
    // Off by default: a run writes every file, as it always has.
    cbKeepExisting = Place(new QCheckBox(QStringLiteral("Keep existing ACID properties"), box), "cbKeepExisting",
                           Scaled(12, 198, 240, 20));
    cbKeepExisting->setAccessibleName(cbKeepExisting->text());
    connect(cbKeepExisting, &QCheckBox::toggled, this, &TMainForm::ShowPlan);
    rbBeatsSame->setChecked(true);
    cbCountTempoFromName->setChecked(true);
    for (QLabel* label : {lblBeatsFrom, lblCountBpm})
        AutoSize(label);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             rbBeatsSame, rbBeatsFromLength, cbCountTempoFromName, cbNoteFromName, cbTempoFromName})
        button->resize(std::max(button->width(), button->sizeHint().width()), button->height());

    GroupBox2->setAccessibleName(GroupBox2->title());
    for (QLabel* label : {lblBeatsFrom, lblCountBpm})
        label->setAccessibleName(label->text());
    // Each says in full what it sets, since a screen reader reads it alone.
    rbBeatsSame->setAccessibleName(QStringLiteral("Beats: same for every file"));
    rbBeatsFromLength->setAccessibleName(QStringLiteral("Beats: from each file's length"));
    spinCountTempo->setAccessibleName(QStringLiteral("Tempo the beats are counted at (60 - 240 bpm)"));
    cbCountTempoFromName->setAccessibleName(QStringLiteral("Count the beats at the tempo in the name"));
    cbNoteFromName->setAccessibleName(cbNoteFromName->text());
    cbTempoFromName->setAccessibleName(cbTempoFromName->text());

    // Each row's choice follows the setting it replaces in the Tab order.
    setTabOrder(spinBeats, rbBeatsSame);
    setTabOrder(rbBeatsSame, rbBeatsFromLength);
    setTabOrder(rbBeatsFromLength, spinCountTempo);
    setTabOrder(spinCountTempo, cbCountTempoFromName);
    setTabOrder(cbCountTempoFromName, cbRootNote);
    setTabOrder(cbRootNote, cbNoteFromName);
    setTabOrder(cbNoteFromName, rb3);
    setTabOrder(spinTempo, cbTempoFromName);
    setTabOrder(cbTempoFromName, cbKeepExisting);

    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             rbBeatsSame, rbBeatsFromLength, cbCountTempoFromName, cbNoteFromName, cbTempoFromName})
        connect(button, &QAbstractButton::toggled, this, &TMainForm::FileValuesChange);
    // The preview follows every setting that goes into a body.
    for (TSpinEdit* spin : {spinBeats, spinTempo, spinCountTempo})
        connect(spin, &QSpinBox::textChanged, this, &TMainForm::ShowPlan);
    connect(cbRootNote, &QComboBox::currentIndexChanged, this, &TMainForm::ShowPlan);
    connect(cbTempo, &QCheckBox::toggled, this, &TMainForm::ShowPlan);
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
    auto* viewGroup = new QActionGroup(this);
    for (QAction* view : {ViewList1, ViewDetails1}) {
        view->setCheckable(true);
        viewGroup->addAction(view);
    }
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
    connect(UndoLastRun1, &QAction::triggered, this, &TMainForm::UndoLastRunClick);
    connect(CancelRun1, &QAction::triggered, this, &TMainForm::CancelRun);
    connect(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    connect(ViewList1, &QAction::triggered, this, &TMainForm::ViewListClick);
    connect(ViewDetails1, &QAction::triggered, this, &TMainForm::ViewDetailsClick);
    connect(Refresh1, &QAction::triggered, this, &TMainForm::RefreshClick);
    connect(StopSearch1, &QAction::triggered, this, &TMainForm::StopSearchClick);
    connect(About1, &QAction::triggered, this, &TMainForm::About1Click);
}

void TMainForm::FormCreate()
{
    spinBeats->setValue(4);
    cbRootNote->setCurrentIndex(0);
    spinTempo->setValue(120);
    AcidMode = AcidModeOneShot;
    WaveList->Clear();
    QStringList lines;
    for (const char* line : StartLines)
        lines << QString::fromLatin1(line);
    SetOutputLines(lines);
    UpdateControlStates();
    ShowPlan();
    FormResize();
}

void TMainForm::FormResize()
{
    // Go! sits 3 pixels inside the bottom-right corner of its panel.
    btnGo->setGeometry(Panel3->width() - Scaled(78), Panel3->height() - Scaled(28), Scaled(75), Scaled(25));
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The panel gets its new size from the layouts after the window does.
    if (watched == Panel3 && event->type() == QEvent::Resize)
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::Exit1Click()
{
    close();
}

void TMainForm::URLlabelClick()
{
    QDesktopServices::openUrl(QUrl(URLlabel->Hint));
}

void TMainForm::rb1Click()
{
    AcidMode = AcidModeOneShot;
    UpdateControlStates();
    ShowPlan();
}

void TMainForm::rb2Click()
{
    AcidMode = AcidModeLoop;
    UpdateControlStates();
    ShowPlan();
}

void TMainForm::rb3Click()
{
    AcidMode = AcidModeDiskBased;
    UpdateControlStates();
    ShowPlan();
}

void TMainForm::FileValuesChange()
{
    UpdateControlStates();
    ShowPlan();
}

void TMainForm::ShowPlan()
{
    const bool wasShown = WaveList->WillWriteShown();
    WaveList->SetPlan(ReadSettings(), ReadChoices(), cbKeepExisting->isChecked());
    if (WaveList->WillWriteShown() && !wasShown)
        lvWavesDetails->header()->resizeSection(WaveList->ColumnOf(ColWillWrite), Scaled(280));
}

void TMainForm::About1Click()
{
    if (AboutBox)
        AboutBox->exec();
}

void TMainForm::ShellTree1Change()
{
    if (Busy()) {
        // The list a run works through stays as it was; look again afterwards.
        ChangeDuringRun = true;
        return;
    }
    const std::string path = ShellTree1->Path();
    Label1->SetPath(DisplayPath(path));
    // Whatever was being searched or read is of another folder now.
    WaveSearch->Cancel();
    DropPendingNames();
    SearchDelay->stop();
    if (!path.empty()) {
        // Arrowing through the tree settles before anything is searched.
        ListFolder = path;
        State = TListState::Waiting;
        SearchDelay->start();
    } else if (ShellTree1->SelectionLost() && !ListFolder.empty()) {
        FolderGone();
    } else {
        // A node without a folder: the list stays as it was, but no run.
        State = TListState::NoFolder;
    }
    ShowSearchState();
    UpdateControlStates();
}

void TMainForm::StartSearch()
{
    SearchDelay->stop();
    if (Busy()) {
        // The list a run works through stays as it was; search afterwards.
        ChangeDuringRun = true;
        return;
    }
    if (ListFolder.empty())
        return;
    WaveSearch->Cancel();
    DropPendingNames();
    ClearList();
    WaveList->SetRoot(ListFolder);
    WaveList->SetItemSize({});
    LongestMeasured = 0;
    ListRecursive = cbxSubDirs->isChecked();
    ShowFolderColumn(ListRecursive);
    Filled = false;
    State = TListState::Searching;
    WaveSearch->Start(ListFolder, ListRecursive);
    ShowSearchState();
    UpdateControlStates();
}

void TMainForm::ShowFolderColumn(bool show)
{
    QHeaderView* header = lvWavesDetails->header();
    if (!show && WaveList->ColumnOf(ColFolder) >= 0)
        FolderColumnWidth = header->sectionSize(WaveList->ColumnOf(ColFolder));
    WaveList->ShowFolderColumn(show);
    if (show)
        header->resizeSection(WaveList->ColumnOf(ColFolder), FolderColumnWidth);
}

void TMainForm::ShowNames(std::vector<std::string>& batch)
{
    // Every insert makes the views lay out the whole list again, so names
    // that come fast are shown a few times a second, the first ones at once.
    const bool first = WaveFiles.empty() && PendingNames.empty();
    if (PendingNames.empty())
        PendingNames = std::move(batch);
    else
        PendingNames.insert(PendingNames.end(), std::make_move_iterator(batch.begin()),
                            std::make_move_iterator(batch.end()));
    if (first)
        FlushNames();
    else if (!NamesDue->isActive())
        NamesDue->start();
}

void TMainForm::FlushNames()
{
    NamesDue->stop();
    NamesDue->setInterval(100);
    if (PendingNames.empty())
        return;
    // Only names longer in bytes than any measured so far can need a wider
    // item, and only a wider item makes the list lay itself out again.
    std::vector<std::string> longer;
    for (const std::string& path : PendingNames) {
        if (path.size() - NativePath::NameStart(path) > LongestMeasured)
            longer.push_back(path);
    }
    if (!longer.empty()) {
        const QSize size = WaveItemSize(longer, lvWaves->fontMetrics(), lvWaves->iconSize().width());
        for (const std::string& path : longer)
            LongestMeasured = std::max(LongestMeasured, path.size() - NativePath::NameStart(path));
        const QSize shown = WaveList->GetItemSize();
        if (!shown.isValid() || size.width() > shown.width()) {
            WaveList->SetItemSize(shown.isValid() ? size.expandedTo(shown) : size);
            if (!WaveFiles.empty())
                lvWaves->doItemsLayout();
        }
    }
    // A long list comes in parts, so that no turn of the event loop
    // carries more than one part's insert.
    constexpr std::size_t MaxNamesAtOnce = 16384;
    if (PendingNames.size() <= MaxNamesAtOnce) {
        WaveList->Append(PendingNames);
        PendingNames.clear();
    } else {
        std::vector<std::string> part(std::make_move_iterator(PendingNames.begin()),
                                      std::make_move_iterator(PendingNames.begin() + MaxNamesAtOnce));
        PendingNames.erase(PendingNames.begin(), PendingNames.begin() + MaxNamesAtOnce);
        WaveList->Append(part);
        NamesDue->start(0);
    }
    if (PendingNames.empty() && EndPending) {
        const TSearchEnd end = *EndPending;
        EndPending.reset();
        SearchEnded(end.Complete, end.Exists);
        return;
    }
    ShowSearchState();
}

void TMainForm::SearchEnded(bool complete, bool exists)
{
    if (!PendingNames.empty()) {
        // The end is told once the last names are shown.
        EndPending = TSearchEnd{complete, exists};
        FlushNames();
        return;
    }
    if (!exists) {
        FolderGone();
        return;
    }
    if (State == TListState::Searching)
        State = complete ? TListState::Done : TListState::Stopped;
    if (State == TListState::Done && WaveFiles.empty())
        Filled = true;
    ShowSearchState();
    UpdateControlStates();
}

void TMainForm::ClearList()
{
    // The widths the user gave the columns outlive the reset.
    QHeaderView* header = lvWavesDetails->header();
    std::vector<int> widths;
    for (int column = 0; column < header->count(); ++column)
        widths.push_back(header->sectionSize(column));
    const int sortColumn = header->sortIndicatorSection();
    const Qt::SortOrder sortOrder = header->sortIndicatorOrder();
    WaveList->Clear();
    for (int column = 0; column < header->count() && column < static_cast<int>(widths.size()); ++column)
        header->resizeSection(column, widths[static_cast<std::size_t>(column)]);
    header->setSortIndicator(sortColumn, sortOrder);
}

void TMainForm::DropPendingNames()
{
    NamesDue->stop();
    PendingNames.clear();
    EndPending.reset();
}

void TMainForm::FolderGone()
{
    WaveSearch->Cancel();
    DropPendingNames();
    SearchDelay->stop();
    WaveList->Clear();
    State = TListState::Gone;
    ShowSearchState();
    UpdateControlStates();
}

void TMainForm::cbxSubDirsClick()
{
    // The box changes what the list is of: search again at once.
    if (State != TListState::NoFolder && State != TListState::Gone && !ListFolder.empty())
        StartSearch();
}

void TMainForm::RefreshClick()
{
    if (!ListFolder.empty() && State != TListState::NoFolder)
        StartSearch();
}

void TMainForm::StopSearchClick()
{
    if (State != TListState::Searching && State != TListState::Waiting)
        return;
    WaveSearch->Cancel();
    SearchDelay->stop();
    // What was found before the stop is shown.
    FlushNames();
    State = TListState::Stopped;
    ShowSearchState();
    UpdateControlStates();
}

void TMainForm::ViewListClick()
{
    ViewList1->setChecked(true);
    const bool hadFocus = WaveViews->currentWidget()->hasFocus();
    WaveViews->setCurrentWidget(lvWaves);
    if (hadFocus)
        lvWaves->setFocus();
}

void TMainForm::ViewDetailsClick()
{
    ViewDetails1->setChecked(true);
    const bool hadFocus = WaveViews->currentWidget()->hasFocus();
    WaveViews->setCurrentWidget(lvWavesDetails);
    if (hadFocus)
        lvWavesDetails->setFocus();
}

void TMainForm::ShowSearchState()
{
    const QLocale numbers(QLocale::English, QLocale::UnitedStates);
    const QString count = numbers.toString(static_cast<qulonglong>(WaveFiles.size()));
    QString text;
    switch (State) {
    case TListState::Waiting:
    case TListState::Searching: text = QStringLiteral("Searching... %1 files").arg(count); break;
    case TListState::Stopped: text = QStringLiteral("Search stopped: %1 files").arg(count); break;
    case TListState::Gone: text = QStringLiteral("Folder not found"); break;
    case TListState::NoFolder:
    case TListState::Done: break;
    }
    lblSearchState->setText(text);
    lblSearchState->setVisible(!text.isEmpty());
    const bool searching = State == TListState::Searching || State == TListState::Waiting;
    btnCancelSearch->setVisible(searching);
}

bool TMainForm::DetailsFilled() const
{
    return State == TListState::Done && Filled;
}

int TMainForm::SearchDelayMs() const
{
    return SearchDelay->interval();
}

void TMainForm::SetSearchDelayMs(int ms)
{
    SearchDelay->setInterval(ms);
}

void TMainForm::BuildStampRun()
{
    StampRun = new TStampRun(this);
    StampRun->OnLines = [this](QStringList& lines) { reOutputTxt->appendPlainText(lines.join(QLatin1Char('\n'))); };
    StampRun->OnProgress = [this](std::size_t done, std::size_t total) {
        if (Progress)
            Progress->Update(done, total);
    };
    StampRun->OnPreviewEnd = [this](const TStampPreview& preview, bool cancelled) { PreviewEnded(preview, cancelled); };
    StampRun->OnRunEnd = [this](std::size_t visited, bool) { RunEnded(visited); };
    StampRun->OnUndoable = [this](bool undoable) {
        LastRunUndoable = undoable;
        UpdateControlStates();
    };
    StampRun->LookForLastRun();
}

void TMainForm::StartProgress(std::size_t total, const QString& label)
{
    Progress = std::make_unique<TRunProgress>(this, total, label, [this] { CancelRun(); });
}

void TMainForm::btnGoClick()
{
    if (WaveFiles.empty() || Busy() || State != TListState::Done)
        return;
    // Details still being read would be of the files before the run.
    WaveSearch->Cancel();
    Filled = false;
    GoSettings = ReadSettings();
    GoChoices = ReadChoices();
    GoKeepExisting = cbKeepExisting->isChecked();
    Stage = TRunStage::Checking;
    StartProgress(WaveFiles.size(), QStringLiteral("Checking %2 files..."));
    UpdateControlStates();
    StampRun->FileHook = nullptr;
    StampRun->Preview(WaveFiles, GoJob(GoKeepExisting));
}

void TMainForm::PreviewEnded(const TStampPreview& preview, bool cancelled)
{
    Progress.reset();
    if (cancelled) {
        RunEnded(0);
        return;
    }
    if (StampNeedsQuestion(preview))
        AskBeforeStamp(preview);
    else
        StartStamp(GoKeepExisting);
}

void TMainForm::AskBeforeStamp(const TStampPreview& preview)
{
    Stage = TRunStage::Asking;
    UpdateControlStates();
    Question = new QMessageBox(QMessageBox::Question, Text(ProductInfo::MainCaption),
                               QString::fromStdString(StampQuestion(preview)), QMessageBox::NoButton, this);
    Question->setObjectName(QStringLiteral("StampQuestion"));
    Question->setAccessibleName(QStringLiteral("Stamp the files?"));
    QPushButton* stamp = Question->addButton(QStringLiteral("&Stamp"), QMessageBox::AcceptRole);
    QPushButton* onlyWithout =
        Question->addButton(QStringLiteral("&Only files without properties"), QMessageBox::AcceptRole);
    QPushButton* cancel = Question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    stamp->setObjectName(QStringLiteral("btnStamp"));
    onlyWithout->setObjectName(QStringLiteral("btnOnlyWithout"));
    cancel->setObjectName(QStringLiteral("btnCancelStamp"));
    for (QPushButton* button : {stamp, onlyWithout, cancel})
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
    Question->setDefaultButton(stamp);
    Question->setEscapeButton(cancel);
    Question->setWindowModality(Qt::WindowModal);
    connect(Question, &QMessageBox::finished, this, [this, stamp, onlyWithout] {
        QAbstractButton* answer = Question->clickedButton();
        Question->deleteLater();
        Question = nullptr;
        if (answer == stamp)
            StartStamp(GoKeepExisting);
        else if (answer == onlyWithout)
            StartStamp(true);
        else
            RunEnded(0);
    });
    Question->open();
}

void TMainForm::StartStamp(bool keepExisting)
{
    Stage = TRunStage::Stamping;
    reOutputTxt->clear();
    StartProgress(WaveFiles.size(), QStringLiteral("Stamping file %1 of %2..."));
    UpdateControlStates();
    StampRun->FileHook = RunFileHook;
    StampRun->Stamp(WaveFiles, GoJob(keepExisting));
}

TStampJob TMainForm::GoJob(bool keepExisting) const
{
    TStampJob job{GoSettings, GoChoices, keepExisting};
    job.Jobs = DefaultJobsFor(ListFolder);
    return job;
}

void TMainForm::UndoLastRunClick()
{
    if (Busy() || !LastRunUndoable || State == TListState::Searching || State == TListState::Waiting)
        return;
    WaveSearch->Cancel();
    Filled = false;
    Stage = TRunStage::Undoing;
    reOutputTxt->clear();
    StartProgress(0, QStringLiteral("Restoring file %1 of %2..."));
    UpdateControlStates();
    StampRun->FileHook = RunFileHook;
    StampRun->Undo();
}

void TMainForm::RunEnded(std::size_t visited)
{
    Progress.reset();
    const TRunStage stage = Stage;
    Stage = TRunStage::None;
    // The rows show what the files hold now, read back from them. An undo
    // may have restored any of them.
    WaveList->ForgetDetails(0, stage == TRunStage::Undoing ? WaveFiles.size() : visited);
    if (!WaveFiles.empty())
        WaveSearch->ReadDetails(0, WaveFiles);
    else if (State == TListState::Done)
        Filled = true;
    UpdateControlStates();
    if (ChangeDuringRun) {
        ChangeDuringRun = false;
        ShellTree1Change();
    }
    emit RunFinished();
}

void TMainForm::CancelRun()
{
    StampRun->Cancel();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A run stops after the file at hand; its journal is finished before
    // the window goes.
    if (Busy()) {
        if (Question)
            Question->reject();
        if (Progress)
            Progress->Cancel();
        StampRun->Cancel();
        StampRun->Wait();
    }
    QMainWindow::closeEvent(event);
}

void TMainForm::UpdateControlStates()
{
    const bool loop = AcidMode == AcidModeLoop;
    const bool diskBased = AcidMode == AcidModeDiskBased;
    const bool beatsFromLength = loop && rbBeatsFromLength->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{lblNumBeats, lblNote, lblBeatsFrom, rbBeatsSame,
                                                            rbBeatsFromLength, cbNoteFromName})
        control->setEnabled(loop);
    spinBeats->setEnabled(loop && !beatsFromLength);
    cbCountTempoFromName->setEnabled(beatsFromLength);
    lblCountBpm->setEnabled(beatsFromLength);
    spinCountTempo->setEnabled(beatsFromLength && !cbCountTempoFromName->isChecked());
    cbRootNote->setEnabled(loop && !cbNoteFromName->isChecked());
    // A tempo from the name is always written, whatever the check box says.
    const bool tempoFromName = cbTempoFromName->isChecked();
    cbTempoFromName->setEnabled(diskBased);
    cbTempo->setEnabled(diskBased && !tempoFromName);
    spinTempo->setEnabled(diskBased && !tempoFromName);
    // A run works through a complete list only.
    const bool busy = Busy();
    const bool searching = State == TListState::Searching || State == TListState::Waiting;
    btnGo->setEnabled(State == TListState::Done && !WaveFiles.empty() && !busy);
    // The settings of a run are taken when Go! is pressed; while it lasts
    // they would only seem to change it.
    GroupBox1->setEnabled(!busy);
    GroupBox2->setEnabled(!busy);
    UndoLastRun1->setEnabled(LastRunUndoable && !busy && !searching);
    CancelRun1->setEnabled(busy && Stage != TRunStage::Asking);
    Refresh1->setEnabled(!ListFolder.empty() && State != TListState::NoFolder && !busy);
    StopSearch1->setEnabled(searching && !busy);
}

TAcidSettings TMainForm::ReadSettings() const
{
    TAcidSettings settings;
    settings.AcidMode = AcidMode;
    settings.Beats = spinBeats->Value();
    settings.RootNoteIndex = cbRootNote->currentIndex();
    settings.UseTempo = cbTempo->isChecked();
    settings.Tempo = spinTempo->Value();
    return settings;
}

TValueChoices TMainForm::ReadChoices() const
{
    TValueChoices choices;
    choices.BeatsFromLength = rbBeatsFromLength->isChecked();
    choices.CountTempoFromName = cbCountTempoFromName->isChecked();
    choices.CountTempo = spinCountTempo->Value();
    choices.RootNoteFromName = cbNoteFromName->isChecked();
    choices.TempoFromName = cbTempoFromName->isChecked();
    return choices;
}

void TMainForm::SetOutputLines(const QStringList& lines)
{
    reOutputTxt->setPlainText(lines.join(QLatin1Char('\n')));
}

void TMainForm::AddOutputLine(const QString& line)
{
    reOutputTxt->appendPlainText(line);
}

QStringList TMainForm::OutputLines() const
{
    return reOutputTxt->toPlainText().split(QLatin1Char('\n'));
}
