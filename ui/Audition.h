// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plays the selected file of the wave list over and over, to check its
// values by ear: Space or a double-click plays, Space or Esc stops. With the
// click on, a click on every beat of the tempo the file will get after a run
// (its beats over its length, from what "Will write" shows) plays with it,
// so a wrong beat count drifts audibly against the loop. The file is decoded
// on a worker; the window never waits for the disk.

#include "windowlogic/PathList.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemView;
class QAction;
class QIODevice;
class QListView;
class QMenu;
class QMenuBar;
class QModelIndex;
class QTreeView;
class TAudioSink;
class TLoopMix;
class TWaveListModel;
struct TAuditionDecode;

class TAudition : public QObject {
    Q_OBJECT
public:
    // files: the list's paths, the rows of both views' model.
    TAudition(QListView* list, QTreeView* details, const TPathList& files, QObject* parent);
    ~TAudition() override;

    // The system's sound output is used unless another sink is given.
    void UseSink(std::unique_ptr<TAudioSink> sink);
    // The Play menu, on the bar before the given menu.
    void AddMenu(QMenuBar* bar, QMenu* before);

    // The selected file of the view on show; Toggle stops what plays instead.
    void PlaySelected();
    void Toggle();
    void Play(std::size_t row);
    void Stop();
    // A file is being read or plays.
    bool Active() const { return State != TState::Idle; }
    bool Sounding() const { return State == TState::Sounding; }
    // The tempo the click plays at now, if any.
    std::optional<double> ClickTempo() const;
    // The settings changed: the click follows what the file will get.
    void PlanChanged();

    // What the status line should say; empty to say nothing.
    std::function<void(const QString&)> OnStatus;
    // A file started or stopped playing: the window sets its menu's items.
    std::function<void()> OnStateChanged;

    QMenu* Play1 = nullptr;
    QAction* PlayFile1 = nullptr;
    QAction* StopPlaying1 = nullptr;
    QAction* PlayClick1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TState { Idle, Loading, Sounding };
    void SetState(TState state);
    TWaveListModel* Model() const;
    QAbstractItemView* ShownView() const;
    std::optional<std::size_t> RowOf(const QModelIndex& index) const;
    void Decoded(TAuditionDecode& decode);
    // The tempo of the row's file after the run; Known is false while its
    // details or its sound are still being read.
    struct TClick {
        std::optional<double> Bpm;
        bool Known = false;
    };
    TClick ClickFor(std::size_t row) const;
    void SetClick();
    void FollowPlan();
    void SayPlaying();
    void Say(const QString& text);
    QString Name() const;

    QListView* List;
    QTreeView* Details;
    const TPathList& Files;
    std::unique_ptr<TAudioSink> Sink;
    std::unique_ptr<TLoopMix> Mix;
    std::unique_ptr<QIODevice> Source;
    TState State = TState::Idle;
    std::size_t Row = 0;
    std::string Path;
    bool Cut = false;
    bool ClickKnown = false;
    using TToken = std::shared_ptr<std::atomic<bool>>;
    TToken Token;
    QThreadPool Pool; // one thread
};
