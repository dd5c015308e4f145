#include "ui/main.h"

#include "ui/About.h"

#include "acid/AcidChunkApi.h"
#include "ui/Build.h"
#include "search/FindWaveFiles.h"
#include "ui/Controls.h"
#include "ui/DesignScale.h"
#include "ui/Graphics.h"
#include "ui/ProductInfo.h"
#include "ui/RunProgress.h"
#include "ui/RunReport.h"
#include "ui/ShellTree.h"
#include "ui/WaveListModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

using DesignScale::Scaled;

namespace {

const char* const StartLines[] = {"Press the Go! Button to set all the files to the ", "current ", "acid settings...", ""};

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(Text(ProductInfo::MainCaption));
    setWindowIcon(Graphics::ProductIcon());
    setFont(DesignScale::DesignFont(14));
    BuildWindow();
    BuildMenu();
    FormCreate();
    // The tree is built last, so its first selection finds the window ready.
    ShellTree1->Build();
}

TMainForm::~TMainForm() = default;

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
    Label1 = Place(new QLabel(Panel2), "Label1", Scaled(17, 5, 356, 18));
    auto* treeStack = Stack<QVBoxLayout>(PanelTree);
    treeStack->addWidget(ShellTree1, 1);
    treeStack->addWidget(Panel2);

    Panel1 = NewPanel(Splitter1, "Panel1");
    lvWaves = Named(new QListView(Panel1), "lvWaves");
    lvWaves->setMinimumSize(Scaled(370, 200));
    lvWaves->setViewMode(QListView::ListMode);
    lvWaves->setFlow(QListView::TopToBottom);
    lvWaves->setWrapping(true);
    lvWaves->setResizeMode(QListView::Adjust);
    lvWaves->setUniformItemSizes(true);
    lvWaves->setLayoutMode(QListView::Batched);
    lvWaves->setBatchSize(2000);
    lvWaves->setIconSize(Scaled(20, 20));
    lvWaves->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvWaves->setSelectionMode(QAbstractItemView::ExtendedSelection);
    WaveList = new TWaveListModel(lvWaves);
    lvWaves->setModel(WaveList);
    PanelFilesCtrl = NewPanel(Panel1, "PanelFilesCtrl");
    PanelFilesCtrl->setFixedHeight(Scaled(29));
    cbxSubDirs = Place(new QCheckBox(QStringLiteral("Search Sub Directories?"), PanelFilesCtrl), "cbxSubDirs",
                       Scaled(7, 5, 181, 21));
    auto* listStack = Stack<QVBoxLayout>(Panel1);
    listStack->addWidget(lvWaves, 1);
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
    Panel5->setFixedWidth(Scaled(401));
    GroupBox1 = Place(new QGroupBox(QStringLiteral("Acid Properties"), Panel5), "GroupBox1", Scaled(9, 2, 386, 220));
    BuildSettings();

    LockGoPanel = NewPanel(ButtonsPanel, "LockGoPanel");
    Panel4 = NewPanel(LockGoPanel, "Panel4");
    Panel4->setFixedHeight(Scaled(9));
    reOutputTxt = Named(new QPlainTextEdit(LockGoPanel), "reOutputTxt");
    reOutputTxt->setReadOnly(true);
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

    setTabOrder(ShellTree1, lvWaves);
    setTabOrder(lvWaves, cbxSubDirs);
    setTabOrder(cbxSubDirs, reOutputTxt);
    setTabOrder(reOutputTxt, btnGo);
    setTabOrder(btnGo, rb1);

    Label1->setAccessibleName(QStringLiteral("Selected folder"));
    ShellTree1->setAccessibleName(QStringLiteral("Folders"));
    lvWaves->setAccessibleName(QStringLiteral("Wave files"));
    cbxSubDirs->setAccessibleName(cbxSubDirs->text());
    reOutputTxt->setAccessibleName(QStringLiteral("Output"));
    URLlabel->setAccessibleName(URLlabel->text());
    btnGo->setAccessibleName(btnGo->text());

    connect(URLlabel, &TLinkLabel::clicked, this, &TMainForm::URLlabelClick);
    connect(ShellTree1, &TShellTree::OnChange, this, &TMainForm::ShellTree1Change);
    connect(btnGo, &QPushButton::clicked, this, &TMainForm::btnGoClick);
    resize(Scaled(769), Scaled(581));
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
    lblNote = Place(new QLabel(QStringLiteral("Root Note for transposing"), GroupBox1), "lblNote",
                    Scaled(48, 117, 152, 16));
    cbRootNote = Place(new TComboEdit(GroupBox1), "cbRootNote", Scaled(238, 113, 134, 24));
    for (std::string_view item : RootNoteItems)
        cbRootNote->addItem(Text(item));
    cbRootNote->setCurrentIndex(-1);
    rb3 = Place(new QRadioButton(QStringLiteral("Disk-Based"), GroupBox1), "rb3", Scaled(15, 149, 99, 21));
    cbTempo = Place(new QCheckBox(QStringLiteral("Tempo (60 - 240 bpm)"), GroupBox1), "cbTempo",
                    Scaled(55, 178, 163, 21));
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
    connect(rb1, &QRadioButton::toggled, this, [this](bool on) { if (on) rb1Click(); });
    connect(rb2, &QRadioButton::toggled, this, [this](bool on) { if (on) rb2Click(); });
    connect(rb3, &QRadioButton::toggled, this, [this](bool on) { if (on) rb3Click(); });
}

void TMainForm::BuildMenu()
{
    MainMenu1 = Named(menuBar(), "MainMenu1");
    File1 = Named(MainMenu1->addMenu(QStringLiteral("&File")), "File1");
    Exit1 = Named(File1->addAction(QStringLiteral("E&xit")), "Exit1");
    Help1 = Named(MainMenu1->addMenu(QStringLiteral("&Help")), "Help1");
    About1 = Named(Help1->addAction(QStringLiteral("&About")), "About1");
    connect(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    connect(About1, &QAction::triggered, this, &TMainForm::About1Click);
}

void TMainForm::FormCreate()
{
    spinBeats->setValue(4);
    cbRootNote->setCurrentIndex(0);
    spinTempo->setValue(120);
    AcidMode = AcidModeOneShot;
    WaveFiles.clear();
    WaveList->ShowFiles(&WaveFiles);
    QStringList lines;
    for (const char* line : StartLines)
        lines << QString::fromLatin1(line);
    SetOutputLines(lines);
    UpdateControlStates();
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
}

void TMainForm::rb2Click()
{
    AcidMode = AcidModeLoop;
    UpdateControlStates();
}

void TMainForm::rb3Click()
{
    AcidMode = AcidModeDiskBased;
    UpdateControlStates();
}

void TMainForm::About1Click()
{
    if (AboutBox)
        AboutBox->exec();
}

namespace {

bool IsDirectory(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(std::filesystem::path(path), error);
}

} // namespace

void TMainForm::ShellTree1Change()
{
    if (Run) {
        // The list a run works through stays as it was; look again afterwards.
        ChangeDuringRun = true;
        return;
    }
    const std::string path = ShellTree1->Path();
    Label1->setText(DisplayPath(ShellTree1->Path()));
    FolderHasWaves = IsDirectory(path);
    if (FolderHasWaves) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WaveList->ShowFiles(nullptr);
        WaveFiles.clear();
        SearchWaveFiles(path, cbxSubDirs->isChecked(), WaveFiles);
        WaveList->SetItemSize(WaveItemSize(WaveFiles, lvWaves->fontMetrics(), lvWaves->iconSize().width()));
        WaveList->ShowFiles(&WaveFiles);
        QApplication::restoreOverrideCursor();
    }
    UpdateControlStates();
}

void TMainForm::btnGoClick()
{
    if (WaveFiles.empty() || Run)
        return;
    TAcidRiffChunk chunk;
    chunk.Clear();
    BuildAcidChunkData(ReadSettings(), chunk.AcidData);

    const std::size_t total = WaveFiles.size();
    TRunProgress progress(this, total);
    Run = &progress;
    struct TRunEnd {
        TMainForm* Form;
        ~TRunEnd() { Form->Run = nullptr; }
    } runEnd{this};

    reOutputTxt->clear();
    AddOutputLine(QStringLiteral("Processing..."));
    AddOutputLine(QString());
    std::size_t visited = 0;
    while (visited < total && !progress.IsCancelled()) {
        const std::string& path = WaveFiles[visited];
        const TWriteOutcome outcome = chunk.WriteToFile(path);
        ++visited;
        AddOutputLine(RunFileLine(visited, path, outcome));
        if (RunFileHook)
            RunFileHook(visited);
        progress.FileDone(visited);
    }
    if (visited < total)
        AddOutputLine(RunCancelledLine(visited, total));
    AddOutputLine(QString());
    AddOutputLine(Text(ProductInfo::CreditLine));
    AddOutputLine(Text(ProductInfo::WebSiteLine));

    if (ChangeDuringRun) {
        ChangeDuringRun = false;
        Run = nullptr;
        ShellTree1Change();
    }
}

void TMainForm::CancelRun()
{
    if (Run)
        Run->Cancel();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Closing in the middle of a run would leave it writing into a dead window.
    if (Run) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TMainForm::UpdateControlStates()
{
    const bool loop = AcidMode == AcidModeLoop;
    const bool diskBased = AcidMode == AcidModeDiskBased;
    for (QWidget* control : std::initializer_list<QWidget*>{lblNumBeats, spinBeats, lblNote, cbRootNote})
        control->setEnabled(loop);
    cbTempo->setEnabled(diskBased);
    spinTempo->setEnabled(diskBased);
    btnGo->setEnabled(FolderHasWaves && !WaveFiles.empty());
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
