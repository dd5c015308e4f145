// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RunController.h"

#include "ui/Build.h"
#include "ui/Controls.h"
#include "ui/ListController.h"
#include "ui/Panels.h"
#include "ui/RunProgress.h"
#include "windowlogic/ProductInfo.h"
#include "windowlogic/ListFilter.h"
#include "windowlogic/ReportText.h"

#include <QMessageBox>
#include <QPushButton>

TRunController::TRunController(QWidget* window, TOutputPanel& output, TListController& list, TFileIo& io)
    : QObject(window), Window(window), Output(output), List(list)
{
    StampRun = new TStampRun(io, this);
    connect(StampRun, &TStampRun::Lines, this, [this](const QStringList& lines) { Output.AddLines(lines); });
    connect(StampRun, &TStampRun::Progress, this, [this](std::size_t done, std::size_t total) {
        // There is no box between runs or while a question waits, so a count that arrives then is
        // dropped.
        if (Progress)
            Progress->Update(done, total);
    });
    connect(StampRun, &TStampRun::PreviewEnded, this, &TRunController::Checked);
    connect(StampRun, &TStampRun::JobEnded, this, [this](std::size_t visited) { End(visited); });
    connect(StampRun, &TStampRun::LastRunChanges, this, [this](std::size_t changes) { LastRunChanges = changes; });
    connect(StampRun, &TStampRun::Undoable, this, [this](bool undoable) {
        Run.SetUndoable(undoable);
        emit StateChanged();
    });
    // Comes after the connections, since a signal sent before them would be lost: Undoable and
    // LastRunChanges set what Undo relies on.
    StampRun->LookForLastRun();
}

// Deleted by hand although this object is its parent: ~QObject would delete it only after Run,
// Progress and the other members were gone, while its signals still led to them.
TRunController::~TRunController()
{
    // The worker stops before what it reports to goes.
    delete StampRun;
    StampRun = nullptr;
}

void TRunController::StartProgress(std::size_t total, const QString& label)
{
    Progress = std::make_unique<TRunProgress>(Window, total, label, [this] { Cancel(); });
}

void TRunController::Go(const TStampJob& job)
{
    TListController::TRunFiles files = List.FilesToStamp();
    // The machine has the last word; when it refuses, nothing of a run already under way has been
    // touched.
    if (!Run.Go(List.Machine().Complete() && !files.Paths.empty()))
        return;
    // Kept in a member because the run outlasts this call: HoldForRun gets its address, and the
    // check, the question and the stamping all use the same files.
    GoFiles = std::move(files);
    List.HoldForRun(&GoFiles);
    GoJob = job;
    // The files' own values as they stand now; edits during the run wait
    // for the next one.
    GoJob.OwnValues = List.OwnValuesForRun();
    StartProgress(GoFiles.Paths.size(), QStringLiteral("Checking %2 files..."));
    emit StateChanged();
    // The answer comes back through PreviewEnded to Checked, which decides whether to ask, stamp
    // or end.
    StampRun->Preview(GoFiles.Paths, GoJob, List.Machine().Folder());
}

void TRunController::Checked(const TStampPreview& preview, bool cancelled)
{
    // The check's box goes first, so that it does not stand beside the question or the stamping's
    // own box.
    Progress.reset();
    // A stop during the check is said, so that a run that ends without a
    // report is never taken for one that wrote nothing on its own.
    if (cancelled)
        Output.AddLines({QString::fromStdString(ReportText::CheckCancelledLine(preview.Files, GoFiles.Paths.size()))});
    // A run of part of the list is always asked about: a row selected to
    // edit it, or a filter left on, must not make Go! stamp a part unawares.
    const bool part = GoFiles.Scope != TRunScope::All && preview.WouldChange > 0;
    // With 3 of 10 files in the run and one that would change, part is true and the machine is
    // told to ask, even if StampNeedsQuestion finds no reason. If none would change, part alone
    // raises no question.
    switch (Run.Checked(cancelled, StampNeedsQuestion(preview) || part)) {
    case TRunStep::Ask: Ask(preview); break;
    case TRunStep::Stamp: StartStamp(GoJob.KeepExisting); break;
    case TRunStep::StampKeepingExisting: StartStamp(true); break;
    case TRunStep::End: End(0); break;
    }
}

QMessageBox* TRunController::NewQuestion(const QString& text, const char* name, const QString& accessibleName)
{
    auto* box =
        new QMessageBox(QMessageBox::Question, Text(ProductInfo::MainCaption), text, QMessageBox::NoButton, Window);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(accessibleName);
    // Blocks only this window, not the program's others.
    box->setWindowModality(Qt::WindowModal);
    return box;
}

void TRunController::Ask(const TStampPreview& preview)
{
    emit StateChanged();
    QuestionBox = NewQuestion(QString::fromStdString(ScopedStampQuestion(preview, GoFiles.Scope)), "StampQuestion",
                              QStringLiteral("Stamp the files?"));
    QPushButton* stamp = QuestionBox->addButton(QStringLiteral("&Stamp"), QMessageBox::AcceptRole);
    QPushButton* onlyWithout =
        QuestionBox->addButton(QStringLiteral("&Only files without properties"), QMessageBox::AcceptRole);
    QPushButton* cancel = QuestionBox->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    stamp->setObjectName(QStringLiteral("btnStamp"));
    onlyWithout->setObjectName(QStringLiteral("btnOnlyWithout"));
    cancel->setObjectName(QStringLiteral("btnCancelStamp"));
    // text() returns a copy, so "&Stamp" gives the accessible name "Stamp" while the button keeps
    // its shortcut.
    for (QPushButton* button : {stamp, onlyWithout, cancel})
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
    // Enter never replaces what files carry: that takes the Stamp button itself.
    QuestionBox->setDefaultButton(onlyWithout);
    QuestionBox->setEscapeButton(cancel);
    connect(QuestionBox, &QMessageBox::finished, this, [this, stamp, onlyWithout] {
        // Whatever is not one of the two stamping buttons, no button included, counts as Cancel.
        QAbstractButton* clicked = QuestionBox->clickedButton();
        // The box is still sending its finished signal here, so it may be deleted only once
        // control is back in the event loop.
        QuestionBox->deleteLater();
        // Cleared before the next step, since Question() and Undo take a set pointer for a
        // question still waiting.
        QuestionBox = nullptr;
        const TRunAnswer answer = clicked == stamp         ? TRunAnswer::Stamp
                                  : clicked == onlyWithout ? TRunAnswer::OnlyWithout
                                                           : TRunAnswer::Cancel;
        switch (Run.Answered(answer)) {
        case TRunStep::Stamp: StartStamp(GoJob.KeepExisting); break;
        case TRunStep::StampKeepingExisting: StartStamp(true); break;
        // A second Ask is not put to the user; it ends the run with no file visited.
        case TRunStep::Ask:
        case TRunStep::End: End(0); break;
        }
    });
    // open() returns at once, and the run goes on from the finished handler above.
    QuestionBox->open();
}

void TRunController::StartStamp(bool keepExisting)
{
    Output.Clear();
    StartProgress(GoFiles.Paths.size(), QStringLiteral("Stamping file %1 of %2..."));
    emit StateChanged();
    // A copy, so that GoJob stays as Go! was pressed and only this run's KeepExisting differs.
    TStampJob job = GoJob;
    job.KeepExisting = keepExisting;
    StampRun->Stamp(GoFiles.Paths, job, List.Machine().Folder(), RunScopeText(GoFiles.Scope, GoFiles.Paths.size()));
}

void TRunController::Undo()
{
    // Refused while a question waits, so that its pointer is not overwritten, and while a run is
    // busy or there is nothing to take back.
    if (QuestionBox || !Run.Undoable() || Run.Busy())
        return;
    // An undo rewrites as many files as the run did: Enter does not start it.
    QuestionBox = AskToConfirm(Window, Text(ProductInfo::MainCaption),
                               QString::fromStdString(ReportText::UndoQuestion(LastRunChanges)), "UndoQuestion",
                               QStringLiteral("Undo the last run?"), QStringLiteral("&Undo"), "btnUndo",
                               "btnCancelUndo", [this](bool confirmed) {
                                   // Cleared before StartUndo, whose StateChanged would otherwise
                                   // still find a question open.
                                   QuestionBox = nullptr;
                                   if (confirmed)
                                       StartUndo();
                               });
}

void TRunController::StartUndo()
{
    // Asked only now, after the answer, because the list may have begun searching while the
    // question stood open.
    if (!Run.Undo(List.Machine().Searching()))
        return;
    List.HoldForRun();
    Output.Clear();
    // This total is the last run's count of changes; Update replaces it if the worker reports
    // another.
    StartProgress(LastRunChanges, QStringLiteral("Restoring file %1 of %2..."));
    emit StateChanged();
    StampRun->Undo();
}

void TRunController::End(std::size_t visited)
{
    Progress.reset();
    // An undo may have restored any of the files.
    const bool undone = Run.Ended() == TRunStage::Undoing;
    // A run stopped after 4 of 10 files passes 4, one that ended at its check or question passes
    // 0, and an undo passes the whole list's size.
    List.RunEnded(undone ? List.Files().size() : visited);
    // Emptied only after RunEnded, because the list was given this member's address when the run
    // began.
    GoFiles = {};
    emit StateChanged();
    emit Finished();
}

void TRunController::Cancel()
{
    // Only asks the worker to stop. The run ends later, when PreviewEnded or JobEnded arrives, so
    // no state is changed here.
    StampRun->Cancel();
}

void TRunController::StopForClose()
{
    // The finished handler runs inside reject() and answers Cancel, so the stage may already have
    // changed when Busy is tested next.
    if (QuestionBox)
        QuestionBox->reject();
    if (!Run.Busy())
        return;
    if (Progress)
        Progress->Cancel();
    // Called directly as well, because there may be no progress box, and one already cancelled
    // does not pass a second request on.
    StampRun->Cancel();
    // Holds the closing window until the worker has stopped, so that it does not outlive what it
    // reports to.
    StampRun->Wait();
}
