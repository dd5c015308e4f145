// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Panels.h"

#include "ui/Build.h"
#include "ui/Controls.h"
#include "ui/DesignScale.h"
#include "ui/ShellTree.h"
#include "windowlogic/ProductInfo.h"

#include "acid/AcidChunkApi.h"
#include "engine/SoundSource.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using DesignScale::Scaled;

// Builds the window's groups of controls and translates between them and plain values. Changed
// only says that something moved; the receiver then calls Read() for the current values. In the
// other direction Apply() takes one TControlStates and enables or shows controls by it, without
// touching what the user entered. Controls that sit in a strip without a layout are placed by
// hand, from an event filter that watches the strip for resizing. Each panel object is a child of
// the widget it is built on and is destroyed with it.
TSettingsPanel::TSettingsPanel(QGroupBox* box) : QObject(box), Box(box)
{
    rb1 = Place(new QRadioButton(QStringLiteral("One Shot"), box), "rb1", Scaled(15, 31, 85, 21));
    rb2 = Place(new QRadioButton(QStringLiteral("Loop"), box), "rb2", Scaled(15, 59, 60, 21));
    lblNumBeats =
        Place(new QLabel(QStringLiteral("Number of beats (1 to 10,000)"), box), "lblNumBeats", Scaled(48, 87, 172, 16));
    spinBeats = Place(new TSpinEdit(box), "spinBeats", Scaled(238, 81, 82, 26));
    // The range goes in before the value, because a spin box clamps a value to the range it has at
    // the time.
    spinBeats->setRange(BeatsMin, BeatsMax);
    spinBeats->setValue(1);
    lblNote = Place(new QLabel(QStringLiteral("Root Note for transposing"), box), "lblNote", Scaled(48, 117, 152, 16));
    cbRootNote = Place(new TNoteBox(box), "cbRootNote", Scaled(238, 113, 134, 24));
    // Read() hands on the row number as RootNoteIndex, so the order of RootNoteItems is part of
    // the setting's meaning.
    for (std::string_view item : RootNoteItems)
        cbRootNote->addItem(Text(item));
    rb3 = Place(new QRadioButton(QStringLiteral("Disk-Based"), box), "rb3", Scaled(15, 149, 99, 21));
    cbTempo = Place(new QCheckBox(QStringLiteral("Tempo (60 - 240 bpm)"), box), "cbTempo", Scaled(55, 178, 163, 21));
    spinTempo = Place(new TSpinEdit(box), "spinTempo", Scaled(278, 175, 91, 26));
    spinTempo->setRange(TempoMin, TempoMax);
    spinTempo->setValue(TempoMin);
    // Set before the signals are connected below, so building the panel emits no Changed.
    rb1->setChecked(true);
    AutoSize(lblNumBeats);
    AutoSize(lblNote);

    lblNumBeats->setBuddy(spinBeats);
    lblNote->setBuddy(cbRootNote);
    // The buttons have a text property. A group box has none, reads as empty here and is named by
    // its title.
    for (QWidget* control : std::initializer_list<QWidget*>{rb1, rb2, rb3, cbTempo, box})
        control->setAccessibleName(control->property("text").toString().isEmpty()
                                       ? control->property("title").toString()
                                       : control->property("text").toString());
    lblNumBeats->setAccessibleName(lblNumBeats->text());
    lblNote->setAccessibleName(lblNote->text());
    spinBeats->setAccessibleName(lblNumBeats->text());
    cbRootNote->setAccessibleName(lblNote->text());
    // The tempo has no label of its own; the check box in front of it says what the number is.
    spinTempo->setAccessibleName(cbTempo->text());

    // Each call puts its second widget right after its first, so the pairs have to run in this
    // order to form one chain.
    QWidget::setTabOrder(rb1, rb2);
    QWidget::setTabOrder(rb2, spinBeats);
    QWidget::setTabOrder(spinBeats, cbRootNote);
    QWidget::setTabOrder(cbRootNote, rb3);
    QWidget::setTabOrder(rb3, cbTempo);
    QWidget::setTabOrder(cbTempo, spinTempo);

    // A mode takes effect however its button gets checked: mouse, keys or
    // an accessibility tool.
    for (QRadioButton* mode : {rb1, rb2, rb3})
        connect(mode, &QRadioButton::toggled, this, [this](bool on) {
            // A switch of mode toggles two buttons, one off and one on; passing on only the second
            // gives one Changed for each switch.
            if (on)
                emit Changed();
        });
    for (TSpinEdit* spin : {spinBeats, spinTempo})
        connect(spin, &QSpinBox::textChanged, this, &TSettingsPanel::Changed);
    connect(cbRootNote, &QComboBox::currentIndexChanged, this, &TSettingsPanel::Changed);
    connect(cbTempo, &QCheckBox::toggled, this, &TSettingsPanel::Changed);
}

TAcidSettings TSettingsPanel::Read() const
{
    TAcidSettings settings;
    // The buttons exclude one another. With neither Loop nor Disk-Based checked the mode is One
    // Shot, so there is always a mode.
    settings.AcidMode = rb2->isChecked() ? AcidModeLoop : rb3->isChecked() ? AcidModeDiskBased : AcidModeOneShot;
    // The values are read whatever the mode, and a disabled control still gives its last one.
    settings.Beats = spinBeats->Value();
    settings.RootNoteIndex = cbRootNote->currentIndex();
    settings.UseTempo = cbTempo->isChecked();
    settings.Tempo = spinTempo->Value();
    return settings;
}

void TSettingsPanel::Apply(const TControlStates& on)
{
    // Qt keeps a child disabled while its parent is, so this can switch off the whole group. The
    // calls below still record each control's own state, which shows once the box is enabled
    // again.
    Box->setEnabled(on.Settings);
    lblNumBeats->setEnabled(on.LoopRows);
    lblNote->setEnabled(on.LoopRows);
    spinBeats->setEnabled(on.Beats);
    cbRootNote->setEnabled(on.RootNote);
    // The check box and its number share one state, so ticking the box does not by itself change
    // whether the number can be edited.
    cbTempo->setEnabled(on.Tempo);
    spinTempo->setEnabled(on.Tempo);
}

// These are not the constructor's values: beats go to 4 instead of 1 and the tempo to 120 instead
// of TempoMin, while the tempo check box keeps its state. The controls are set one after another
// with their signals live, so one reset can emit Changed several times, and a Read() made in
// between sees old and new values mixed.
void TSettingsPanel::Reset()
{
    spinBeats->setValue(4);
    cbRootNote->setCurrentIndex(0);
    spinTempo->setValue(120);
    rb1->setChecked(true);
}

// Builds the choices of where beats, root note and tempo come from: one value for all, the file's
// length, its name or its sound. The start states are set before the signals are connected at the
// end, so building emits no Changed.
TFileValuesPanel::TFileValuesPanel(QGroupBox* box) : QObject(box), Box(box)
{
    // Rows line up with the settings they stand for: beats, root note, tempo.
    lblBeatsFrom = Place(new QLabel(QStringLiteral("Number of beats:"), box), "lblBeatsFrom", Scaled(12, 33, 100, 16));
    rbBeatsSame =
        Place(new QRadioButton(QStringLiteral("Same for every file"), box), "rbBeatsSame", Scaled(12, 56, 240, 21));
    rbBeatsFromLength = Place(new QRadioButton(QStringLiteral("From each file's length at"), box), "rbBeatsFromLength",
                              Scaled(12, 83, 240, 21));
    spinCountTempo = Place(new TSpinEdit(box), "spinCountTempo", Scaled(31, 108, 60, 26));
    // Needed before the value: a spin box starts with a maximum of 99, and 120 would be cut to
    // that.
    spinCountTempo->setRange(TempoMin, TempoMax);
    spinCountTempo->setValue(120);
    lblCountBpm = Place(new QLabel(QStringLiteral("bpm"), box), "lblCountBpm", Scaled(95, 113, 26, 16));
    cbCountTempoFromName =
        Place(new QCheckBox(QStringLiteral("from the name"), box), "cbCountTempoFromName", Scaled(122, 110, 130, 21));
    cbCountTempoFromSound =
        Place(new QCheckBox(QStringLiteral("from the sound"), box), "cbCountTempoFromSound", Scaled(238, 110, 130, 21));
    cbNoteFromName = Place(new QCheckBox(QStringLiteral("Root note from the file name"), box), "cbNoteFromName",
                           Scaled(12, 143, 240, 21));
    cbNoteFromSound =
        Place(new QCheckBox(QStringLiteral("from the sound"), box), "cbNoteFromSound", Scaled(238, 143, 130, 21));
    cbTempoFromName = Place(new QCheckBox(QStringLiteral("Tempo from the file name"), box), "cbTempoFromName",
                            Scaled(12, 178, 240, 21));
    // A row of its own under the tempo's, clear of it and of the frame.
    // Off by default: Go! stamps every listed file unless asked to leave some.
    cbKeepExisting = Place(new QCheckBox(QStringLiteral("Keep existing ACID properties"), box), "cbKeepExisting",
                           Scaled(12, 205, 240, 21));
    cbKeepExisting->setAccessibleName(cbKeepExisting->text());
    rbBeatsSame->setChecked(true);
    cbCountTempoFromName->setChecked(true);
    for (QLabel* label : {lblBeatsFrom, lblCountBpm})
        AutoSize(label);
    // The buttons are placed wider than their texts and cut back here. The root note's box, for
    // one, would reach from 12 to 252 and overlap its neighbour, which starts at 238. The box for
    // existing properties has no neighbour and keeps its width.
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{rbBeatsSame, rbBeatsFromLength, cbCountTempoFromName, cbNoteFromName,
                                                 cbTempoFromName, cbCountTempoFromSound, cbNoteFromSound})
        button->resize(button->sizeHint().width(), button->height());
    // Without sound analysis the two boxes are hidden but still exist, so Read() and Apply() need
    // no special case; they start unticked and read as false.
    for (QCheckBox* sound : {cbCountTempoFromSound, cbNoteFromSound})
        sound->setVisible(SoundAnalysisBuilt());

    box->setAccessibleName(box->title());
    for (QLabel* label : {lblBeatsFrom, lblCountBpm})
        label->setAccessibleName(label->text());
    // Each says in full what it sets, since a screen reader reads it alone.
    rbBeatsSame->setAccessibleName(QStringLiteral("Beats: same for every file"));
    rbBeatsFromLength->setAccessibleName(QStringLiteral("Beats: from each file's length"));
    spinCountTempo->setAccessibleName(QStringLiteral("Tempo the beats are counted at (60 - 240 bpm)"));
    cbCountTempoFromName->setAccessibleName(QStringLiteral("Count the beats at the tempo in the name"));
    cbNoteFromName->setAccessibleName(cbNoteFromName->text());
    cbTempoFromName->setAccessibleName(cbTempoFromName->text());
    cbCountTempoFromSound->setAccessibleName(
        QStringLiteral("Count the beats at the tempo heard in the sound, where the name has none"));
    cbNoteFromSound->setAccessibleName(QStringLiteral("Root note from the sound, where the name has none"));

    // Both radio buttons are connected without a look at their state, so switching between them
    // emits Changed twice.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             rbBeatsSame, rbBeatsFromLength, cbCountTempoFromName, cbNoteFromName, cbTempoFromName, cbKeepExisting,
             cbCountTempoFromSound, cbNoteFromSound})
        connect(button, &QAbstractButton::toggled, this, &TFileValuesPanel::Changed);
    connect(spinCountTempo, &QSpinBox::textChanged, this, &TFileValuesPanel::Changed);
}

TValueChoices TFileValuesPanel::Read() const
{
    TValueChoices choices;
    // The two radio buttons exclude each other, so reading one of them is enough.
    choices.BeatsFromLength = rbBeatsFromLength->isChecked();
    choices.CountTempoFromName = cbCountTempoFromName->isChecked();
    choices.CountTempo = spinCountTempo->Value();
    choices.RootNoteFromName = cbNoteFromName->isChecked();
    choices.TempoFromName = cbTempoFromName->isChecked();
    choices.CountTempoFromSound = cbCountTempoFromSound->isChecked();
    choices.RootNoteFromSound = cbNoteFromSound->isChecked();
    return choices;
}

// Not part of TValueChoices: TListController::ShowPlan takes it as an argument of its own, beside
// the choices.
bool TFileValuesPanel::KeepExisting() const
{
    return cbKeepExisting->isChecked();
}

void TFileValuesPanel::Apply(const TControlStates& on)
{
    // The box for existing properties gets no state of its own below, so it is enabled whenever
    // this group is.
    Box->setEnabled(on.FileValues);
    for (QWidget* control :
         std::initializer_list<QWidget*>{lblBeatsFrom, rbBeatsSame, rbBeatsFromLength, cbNoteFromName, cbNoteFromSound})
        control->setEnabled(on.LoopRows);
    cbCountTempoFromName->setEnabled(on.CountTempoRow);
    cbCountTempoFromSound->setEnabled(on.CountTempoRow);
    lblCountBpm->setEnabled(on.CountTempoRow);
    // Has a state apart from its row, so the number can be switched off while the check boxes
    // beside it stay usable.
    spinCountTempo->setEnabled(on.CountTempo);
    cbTempoFromName->setEnabled(on.TempoFromName);
}

// Builds the folder tree with its path line on the left and two stacked views of the waves on the
// right, of which one shows at a time. No model is set on either view here.
TFileViewPanel::TFileViewPanel(QWidget* area) : QObject(area)
{
    // Folder tree | splitter | wave list.
    DiskViewPanel = NewPanel(area, "DiskViewPanel");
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
    // Takes all the width that the fixed state text and the button leave, so only the path shrinks
    // in a narrow panel.
    pathLine->addWidget(Label1, 1);
    pathLine->addWidget(lblSearchState);
    pathLine->addWidget(btnCancelSearch);
    auto* treeStack = Stack<QVBoxLayout>(PanelTree);
    treeStack->addWidget(ShellTree1, 1);
    treeStack->addWidget(Panel2);

    Panel1 = NewPanel(Splitter1, "Panel1");
    WaveViews = Named(new QStackedWidget(Panel1), "WaveViews");
    WaveViews->setMinimumSize(Scaled(370, 200));
    lvWaves = Named(new QListView(WaveViews), "lvWaves");
    lvWaves->setViewMode(QListView::ListMode);
    lvWaves->setFlow(QListView::TopToBottom);
    // Names run down and then wrap into a new column; the Adjust mode below lays them out again
    // when the view is resized.
    lvWaves->setWrapping(true);
    lvWaves->setResizeMode(QListView::Adjust);
    // The view takes one size for all items instead of asking for each, which matters in a long
    // list. The details view does the same with its row heights.
    lvWaves->setUniformItemSizes(true);
    lvWaves->setLayoutMode(QListView::Batched);
    // Laid out 500 items per turn of the event loop: short turns while a long list grows.
    lvWaves->setBatchSize(500);
    lvWaves->setIconSize(Scaled(20, 20));
    lvWaves->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Several rows can be selected, here and in the details, because FilesToStamp() takes the
    // selection of the view shown.
    lvWaves->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvWavesDetails = Named(new QTreeView(WaveViews), "lvWavesDetails");
    // The tree view serves as a flat table: no branch marks in front of the rows and nothing to
    // expand.
    lvWavesDetails->setRootIsDecorated(false);
    lvWavesDetails->setItemsExpandable(false);
    lvWavesDetails->setUniformRowHeights(true);
    lvWavesDetails->setAllColumnsShowFocus(true);
    lvWavesDetails->setAlternatingRowColors(true);
    lvWavesDetails->setIconSize(Scaled(16, 16));
    lvWavesDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvWavesDetails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    WaveViews->addWidget(lvWaves);
    WaveViews->addWidget(lvWavesDetails);
    WaveViews->setCurrentWidget(lvWaves);

    PanelFilesCtrl = NewPanel(Panel1, "PanelFilesCtrl");
    PanelFilesCtrl->setFixedHeight(Scaled(29));
    cbxSubDirs = Place(new QCheckBox(QStringLiteral("Search Sub Directories?"), PanelFilesCtrl), "cbxSubDirs",
                       Scaled(7, 5, 181, 21));
    lblFileCount = Named(new QLabel(PanelFilesCtrl), "lblFileCount");
    lblFileCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Plain text, so that no character in it is ever read as markup.
    lblFileCount->setTextFormat(Qt::PlainText);
    lblFileCount->setAccessibleName(QStringLiteral("Files listed"));
    lblFileCount->hide();
    // The strip has no layout, so its resize events have to be caught here for the count to follow
    // the right edge.
    PanelFilesCtrl->installEventFilter(this);
    auto* listStack = Stack<QVBoxLayout>(Panel1);
    listStack->addWidget(WaveViews, 1);
    listStack->addWidget(PanelFilesCtrl);

    // Adding a widget that is already in the splitter moves it to the end. The tree thus becomes
    // index 0 and the list index 1, the order that the stretch factors and sizes below rely on.
    Splitter1->addWidget(PanelTree);
    Splitter1->addWidget(Panel1);
    // The tree keeps its width when the window grows; the list takes the rest.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({Scaled(395), Scaled(370)});

    Label1->SetPath(QString());
    lblSearchState->setAccessibleName(QStringLiteral("Search"));
    btnCancelSearch->setAccessibleName(QStringLiteral("Cancel search"));
    ShellTree1->setAccessibleName(QStringLiteral("Folders"));
    lvWaves->setAccessibleName(QStringLiteral("Wave files"));
    lvWavesDetails->setAccessibleName(QStringLiteral("Wave files with details"));
    cbxSubDirs->setAccessibleName(cbxSubDirs->text());

    // Asks for the current view when Enter is pressed, so the focus goes to the view shown at that
    // time.
    connect(ShellTree1, &TShellTree::EnterPressed, this, [this] { WaveViews->currentWidget()->setFocus(); });
}

void TFileViewPanel::ShowList()
{
    // Asked before the switch, because hiding a page takes the focus away from it. The focus moves
    // along only if the old view had it; otherwise it stays where the user is working, such as in
    // the tree.
    const bool hadFocus = WaveViews->currentWidget()->hasFocus();
    WaveViews->setCurrentWidget(lvWaves);
    if (hadFocus)
        lvWaves->setFocus();
}

void TFileViewPanel::ShowDetails()
{
    // Read before the switch for the same reason as in ShowList().
    const bool hadFocus = WaveViews->currentWidget()->hasFocus();
    WaveViews->setCurrentWidget(lvWavesDetails);
    if (hadFocus)
        lvWavesDetails->setFocus();
}

void TFileViewPanel::Apply(const TControlStates& on)
{
    // A hidden button gives up its place in the layout, and the path label widens into it.
    btnCancelSearch->setVisible(on.CancelSearchShown);
}

void TFileViewPanel::ShowCount(const QString& count)
{
    lblFileCount->setText(count);
    // Read out as what it says, like the line under the tree.
    const QString name = count.isEmpty() ? QStringLiteral("Files listed") : count;
    // Setting a name notifies accessibility tools even when it is the same, so an unchanged one is
    // not set again.
    if (lblFileCount->accessibleName() != name)
        lblFileCount->setAccessibleName(name);
    lblFileCount->setVisible(!count.isEmpty());
}

void TFileViewPanel::PlaceCount()
{
    // Right of the sub-folder box, to the panel's right edge.
    const int left = cbxSubDirs->geometry().right() + Scaled(12);
    // With scaling at 1 the box covers 7 to 187, so the count starts at 199 and is 164 wide in a
    // strip of 370. The lower bound of 0 keeps a very narrow strip from giving a negative width.
    lblFileCount->setGeometry(left, cbxSubDirs->y(), std::max(0, PanelFilesCtrl->width() - left - Scaled(7)),
                              cbxSubDirs->height());
}

bool TFileViewPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PanelFilesCtrl && event->type() == QEvent::Resize)
        PlaceCount();
    // Passed on rather than swallowed, so that the strip still handles its own resize.
    return QObject::eventFilter(watched, event);
}

// Stacks a thin gap, the read-only output and a bottom strip with the link and Go!. The strip has
// no layout: the link stays at the left, and PlaceGo() moves the button whenever the strip is
// resized.
TOutputPanel::TOutputPanel(QWidget* area) : QObject(area)
{
    LockGoPanel = NewPanel(area, "LockGoPanel");
    Panel4 = NewPanel(LockGoPanel, "Panel4");
    Panel4->setFixedHeight(Scaled(9));
    reOutputTxt = Named(new QPlainTextEdit(LockGoPanel), "reOutputTxt");
    reOutputTxt->setReadOnly(true);
    // Tab goes on to the next control instead of being handled by the text box, so the keyboard
    // can always leave it.
    reOutputTxt->setTabChangesFocus(true);
    reOutputTxt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reOutputTxt->setTabStopDistance(Scaled(40));
    QPalette outputPalette = reOutputTxt->palette();
    // The background is taken from the palette's own Light colour, not from a fixed one.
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
    // The same size that PlaceGo() asks for; a larger one set there would be capped by this
    // maximum.
    btnGo->setMaximumSize(Scaled(75, 25));
    btnGo->resize(Scaled(54, 25));
    auto* goStack = Stack<QVBoxLayout>(LockGoPanel);
    goStack->addWidget(Panel4);
    goStack->addWidget(reOutputTxt, 1);
    goStack->addWidget(Panel3);

    reOutputTxt->setAccessibleName(QStringLiteral("Output"));
    URLlabel->setAccessibleName(URLlabel->text());
    btnGo->setAccessibleName(btnGo->text());
    // The address is read from Hint at the click, so the link opens whatever Hint holds by then.
    connect(URLlabel, &TLinkLabel::clicked, this, [this] { QDesktopServices::openUrl(QUrl(URLlabel->Hint)); });
}

// Replaces the whole text in one step, and an empty vector leaves the box empty. The strings are
// taken as UTF-8 and shown as plain text.
void TOutputPanel::SetLines(const std::vector<std::string>& lines)
{
    QStringList text;
    for (const std::string& line : lines)
        text << QString::fromStdString(line);
    reOutputTxt->setPlainText(text.join(QLatin1Char('\n')));
}

// Joined first, so the box is updated once however many lines come. The added text starts on a
// line of its own; an empty list still adds an empty line to a box that holds text.
void TOutputPanel::AddLines(const QStringList& lines)
{
    reOutputTxt->appendPlainText(lines.join(QLatin1Char('\n')));
}

void TOutputPanel::Clear()
{
    reOutputTxt->clear();
}

// Splits the text as it stands: an empty box gives one empty string, not an empty list, and an
// added string that held a line break comes back as two lines.
QStringList TOutputPanel::Lines() const
{
    return reOutputTxt->toPlainText().split(QLatin1Char('\n'));
}

void TOutputPanel::Apply(const TControlStates& on)
{
    btnGo->setEnabled(on.Go);
}

void TOutputPanel::PlaceGo()
{
    // Measured from the right and bottom edges. With scaling at 1, a strip of 368 by 36 puts the
    // button at 290, 8, which leaves 3 on both sides.
    btnGo->setGeometry(Panel3->width() - Scaled(78), Panel3->height() - Scaled(28), Scaled(75), Scaled(25));
}

bool TOutputPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The panel gets its new size from the layouts after the window does.
    if (watched == Panel3 && event->type() == QEvent::Resize)
        PlaceGo();
    return QObject::eventFilter(watched, event);
}
