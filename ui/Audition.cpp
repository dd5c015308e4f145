// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Audition.h"

#include "audition/AuditionSound.h"
#include "audition/LoopMix.h"
#include "ui/AudioModule.h"
#include "ui/AuditionSink.h"
#include "ui/Build.h"
#include "ui/HandOff.h"
#include "ui/NativePath.h"
#include "ui/WaveListModel.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QIODevice>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The mix as a never-ending stream of float frames, pulled by the sink on
// the window's thread.
class TLoopSource : public QIODevice {
public:
    explicit TLoopSource(TLoopMix& mix) : Mix(mix) {}
    bool isSequential() const override { return true; }
    // Claims more bytes than a sink will ask for, so one that checks before reading finds data at
    // each check. The int maximum, not the qint64 one, leaves room to add the base class's count
    // without overflow.
    qint64 bytesAvailable() const override { return std::numeric_limits<int>::max() + QIODevice::bytesAvailable(); }

protected:
    // Delivers whole frames only. With two channels a frame is 8 bytes, so a request for 1027
    // bytes renders 128 frames and returns 1024; a request smaller than one frame returns 0.
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 frameBytes = static_cast<qint64>(sizeof(float)) * Mix.Channels();
        const auto frames = static_cast<std::size_t>(maxSize / frameBytes);
        // The mix renders into floats of its own because data is a plain char buffer with no
        // promised float alignment. Scratch keeps its capacity from read to read.
        Scratch.resize(frames * Mix.Channels());
        Mix.Render(Scratch);
        std::memcpy(data, Scratch.data(), Scratch.size() * sizeof(float));
        return static_cast<qint64>(frames) * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    TLoopMix& Mix;
    std::vector<float> Scratch;
};

// Rounds to two decimals, and the number format drops trailing zeros: 119.998 becomes 120 and
// 93.756 becomes 93.76.
QString BpmText(double bpm)
{
    return QString::number(std::round(bpm * 100.0) / 100.0);
}

} // namespace

TAudition::TAudition(QListView* list, QTreeView* details, const TPathList& files, QObject* parent)
    : QObject(parent), List(list), Details(details), Files(files)
{
    // With one thread, a new decode waits until the cancelled one before it has returned, so two
    // files are not decoded at once.
    Pool.setMaxThreadCount(1);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(List), static_cast<QAbstractItemView*>(Details)}) {
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            if (const std::optional<std::size_t> row = RowOf(index))
                Play(*row);
        });
    }
    // A new list is of another folder: what played was of the old one.
    const auto listGone = [this] {
        Stop();
        Say({});
    };
    // The signals are taken from the model found now, so the details view must have its model
    // before this object is made.
    connect(Model(), &QAbstractItemModel::modelReset, this, listGone);
    connect(Model(), &QAbstractItemModel::rowsRemoved, this, listGone);
    // Details read again after a run, or the sound worked out: the values
    // the click follows may have changed.
    connect(Model(), &QAbstractItemModel::dataChanged, this, &TAudition::FollowPlan);
}

TAudition::~TAudition()
{
    // The window is going down: nothing is to be set on it any more.
    OnStateChanged = nullptr;
    // Stop flags the running decode as cancelled, and the wait that follows lets the worker finish
    // while the members it refers to still exist.
    Stop();
    HandOff::WaitForDone(Pool);
}

void TAudition::UseSink(std::unique_ptr<TAudioSink> sink)
{
    Stop();
    Sink = std::move(sink);
}

void TAudition::AddMenu(QMenuBar* bar, QMenu* before)
{
    Play1 = Named(new QMenu(QStringLiteral("&Play"), bar), "Play1");
    Play1->setAccessibleName(QStringLiteral("Play"));
    bar->insertMenu(before->menuAction(), Play1);
    PlayFile1 = Named(Play1->addAction(QStringLiteral("&Play Selected File")), "PlayFile1");
    StopPlaying1 = Named(Play1->addAction(QStringLiteral("&Stop Playing")), "StopPlaying1");
    // The keys work in the wave list, where the event filter takes them;
    // here they are only shown, so that they take nothing from other controls.
    PlayFile1->setShortcut(QKeySequence(Qt::Key_Space));
    StopPlaying1->setShortcut(QKeySequence(Qt::Key_Escape));
    for (QAction* action : {PlayFile1, StopPlaying1})
        action->setShortcutContext(Qt::WidgetShortcut);
    Play1->addSeparator();
    PlayClick1 = Named(Play1->addAction(QStringLiteral("&Click on the Beats")), "PlayClick1");
    PlayClick1->setCheckable(true);
    PlayClick1->setToolTip(QStringLiteral("A click on every beat of the tempo the file will get"));
    connect(PlayFile1, &QAction::triggered, this, &TAudition::PlaySelected);
    connect(StopPlaying1, &QAction::triggered, this, [this] {
        Stop();
        Say({});
    });
    // Goes through FollowPlan, so switching the click while a file plays changes the sound at
    // once, without a restart.
    connect(PlayClick1, &QAction::toggled, this, &TAudition::FollowPlan);
}

TWaveListModel* TAudition::Model() const
{
    // The details view shows the table itself, sorted; the list view only a
    // column of its names.
    QAbstractItemModel* model = Details->model();
    // Unwraps any number of proxies. A view without a model ends as null, which ClickFor checks
    // for.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    return qobject_cast<TWaveListModel*>(model);
}

QAbstractItemView* TAudition::ShownView() const
{
    return Details->isVisible() ? static_cast<QAbstractItemView*>(Details) : static_cast<QAbstractItemView*>(List);
}

std::optional<std::size_t> TAudition::RowOf(const QModelIndex& index) const
{
    QModelIndex at = index;
    // A view's row is its position after sorting, so row 0 on show may be row 7 of the table. An
    // invalid index has no model, which ends the loop at once, and gives no row.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(at.model()))
        at = proxy->mapToSource(at);
    if (!at.isValid() || at.row() < 0 || static_cast<std::size_t>(at.row()) >= Files.size())
        return std::nullopt;
    return static_cast<std::size_t>(at.row());
}

void TAudition::PlaySelected()
{
    const QAbstractItemView* view = ShownView();
    QModelIndex index = view->currentIndex();
    // The current item need not be a selected one, so it counts only if it is; otherwise the first
    // of the selected indexes is taken, and with none RowOf gets an invalid index.
    if (!view->selectionModel() || !view->selectionModel()->isSelected(index)) {
        const QModelIndexList selected =
            view->selectionModel() ? view->selectionModel()->selectedIndexes() : QModelIndexList();
        index = selected.isEmpty() ? QModelIndex() : selected.first();
    }
    if (const std::optional<std::size_t> row = RowOf(index)) {
        Play(*row);
        return;
    }
    Stop();
    Say(QStringLiteral("Select a file to play"));
}

void TAudition::Toggle()
{
    if (Active()) {
        Stop();
        Say({});
    } else {
        PlaySelected();
    }
}

// Returns at once, with the file still loading. The worker decodes and posts the result back to
// this object, where Decoded builds the mix and starts the sink.
void TAudition::Play(std::size_t row)
{
    Stop();
    if (row >= Files.size())
        return;
    Row = row;
    Path = Files[row];
    SetState(TState::Loading);
    Token = std::make_shared<std::atomic<bool>>(false);
    Say(QStringLiteral("Opening %1...").arg(Name()));
    // The worker gets its own copies of the token and the path, since Stop or another Play may
    // change the members while it runs.
    HandOff::Start(Pool, [this, token = Token, path = Path] {
        auto decode = std::make_shared<TAuditionDecode>(DecodeThroughModule(path, AuditionSecondsMax, token.get()));
        HandOff::Post(this, [this, token, decode] {
            // Drops results nobody waits for. After Play(3) and then Play(5), the decode of row 3
            // finds its flag set by the Stop inside the second call, and Token is already another
            // object.
            if (!token->load() && token == Token)
                Decoded(*decode);
        });
    });
}

void TAudition::Decoded(TAuditionDecode& decode)
{
    Token.reset();
    // Idle is set before anything can fail, so the early returns below need not reset the state.
    SetState(TState::Idle);
    if (!decode.Ok) {
        Say(QStringLiteral("Cannot play %1: %2").arg(Name(), QString::fromStdString(decode.Problem)));
        return;
    }
    // Read before the next line moves the sound out of decode.
    Cut = decode.Sound.Cut;
    Mix = std::make_unique<TLoopMix>(std::make_shared<const TAuditionSound>(std::move(decode.Sound)));
    // Set before the sink starts, so the first frames pulled already carry the click.
    SetClick();
    // The source holds a reference to the mix, so the mix is made before it and must outlive it.
    Source = std::make_unique<TLoopSource>(*Mix);
    // Unbuffered: a read-ahead would delay a change of the click.
    Source->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (!Sink)
        Sink = SystemAudioSink();
    const QString problem = Sink->Start(*Source, static_cast<int>(Mix->Rate()), static_cast<int>(Mix->Channels()));
    if (!problem.isEmpty()) {
        // Same order as in Stop: the sink lets go of the source before the source goes, and the
        // source goes before its mix.
        Sink->Stop();
        Source.reset();
        Mix.reset();
        Say(QStringLiteral("Cannot play %1: %2").arg(Name(), problem));
        return;
    }
    SetState(TState::Sounding);
    SayPlaying();
}

void TAudition::SetState(TState state)
{
    // State is written before the callback runs, so the callback sees the new state through Active
    // and Sounding. Stopping when already idle calls nothing.
    const bool changed = State != state;
    State = state;
    if (changed && OnStateChanged)
        OnStateChanged();
}

// Works in any state: it cancels a load, ends the sound, or does nothing much when idle. It leaves
// the status line alone, so callers that want it cleared call Say with an empty text.
void TAudition::Stop()
{
    if (Token)
        Token->store(true);
    Token.reset();
    if (Sink)
        Sink->Stop();
    Source.reset();
    Mix.reset();
    SetState(TState::Idle);
}

std::optional<double> TAudition::ClickTempo() const
{
    return Mix ? Mix->ClickTempo() : std::nullopt;
}

// Tells three cases apart: values not yet known, values known but no tempo to be had, and a tempo.
// SayPlaying words the first two differently.
TAudition::TClick TAudition::ClickFor(std::size_t row) const
{
    const TWaveListModel* model = Model();
    if (!model || row >= Files.size())
        return {};
    const std::optional<TAcidChunkData> properties = model->PropertiesAfterRun(row);
    if (!properties)
        return {};
    const std::optional<TWaveFormat> format = model->Details(row).Format;
    if (!format)
        return {std::nullopt, true};
    // The leading colons reach the free function; the member of the same name would hide it.
    return {::ClickTempo(*properties, format->Frames, format->SampleRate), true};
}

// Needs a mix, so it is called only after Decoded has made one or while a file sounds. With the
// click off, the empty tempo silences it.
void TAudition::SetClick()
{
    TClick click;
    if (PlayClick1 && PlayClick1->isChecked())
        click = ClickFor(Row);
    ClickKnown = click.Known;
    Mix->SetClickTempo(click.Bpm);
}

void TAudition::PlanChanged()
{
    FollowPlan();
}

void TAudition::FollowPlan()
{
    // Sounding implies that Mix exists. While a file is loading nothing is lost, as Decoded sets
    // the click itself from the values of that moment.
    if (State != TState::Sounding)
        return;
    SetClick();
    SayPlaying();
}

void TAudition::SayPlaying()
{
    QString text = QStringLiteral("Playing %1").arg(Name());
    if (Cut)
        text += QStringLiteral(", its first %1 minutes").arg(AuditionSecondsMax / 60.0);
    if (PlayClick1 && PlayClick1->isChecked()) {
        // Asks the mix, not the model, so the text names the tempo that is really playing.
        const std::optional<double> bpm = Mix->ClickTempo();
        if (bpm)
            text += QStringLiteral(" with a click at %1 bpm").arg(BpmText(*bpm));
        else if (ClickKnown)
            text += QStringLiteral(", no click: it gets no tempo");
        else
            text += QStringLiteral(", no click until its values are known");
    }
    Say(text + QStringLiteral(" (Space or Esc stops)"));
}

void TAudition::Say(const QString& text)
{
    if (OnStatus)
        OnStatus(text);
}

QString TAudition::Name() const
{
    return FileNamePart(Path);
}

bool TAudition::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys of the numeric keypad carry a modifier of their own, which must not make them count as
    // modified.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool space = plain && key->key() == Qt::Key_Space;
    // Esc is the window's too (stop the search, cancel the run): it stops
    // the sound first, while there is one.
    const bool escape = plain && key->key() == Qt::Key_Escape && Active();
    if (!space && !escape)
        return QObject::eventFilter(watched, event);
    // Qt sends this before it looks for shortcuts. Accepting it makes the key arrive as a normal
    // key press instead of triggering a window shortcut, and the action is taken only then.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (space)
        Toggle();
    else {
        Stop();
        Say({});
    }
    return true;
}
