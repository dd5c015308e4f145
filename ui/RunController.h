// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Go! and Undo Last Run: the check before a run, the question, the run and
// the undo on their worker, the progress box and the report. The stages
// and decisions are TRunMachine's; this carries them out with Qt.

#include "ui/ListController.h"
#include "ui/StampRun.h"
#include "windowlogic/RunMachine.h"

#include <QObject>

#include <cstddef>
#include <memory>

class QMessageBox;
class QString;
class QWidget;
class TFileIo;
class TListController;
class TOutputPanel;
class TRunProgress;

class TRunController : public QObject {
    Q_OBJECT
public:
    // io: the file calls of every check, run and undo (tests and benches
    // give a slow or failing one).
    TRunController(QWidget* window, TOutputPanel& output, TListController& list, TFileIo& io);
    ~TRunController() override;

    const TRunMachine& Machine() const { return Run; }
    // The worker behind Go! and Undo Last Run.
    TStampRun* Runner() const { return StampRun; }
    // The question asked before a run or an undo, while it waits for an answer.
    QMessageBox* Question() const { return QuestionBox; }

    // Go! was pressed with this job: the listed files are checked, and
    // stamped unless the question is answered with Cancel.
    void Go(const TStampJob& job);
    // Undo Last Run: asks first, then takes the last run back.
    void Undo();
    // Stops the running check, run or undo after the file at hand. Safe
    // from any thread.
    void Cancel();
    // The window closes: the question is put away and a run stops after
    // the file at hand, its journal finished before the window goes.
    void StopForClose();

signals:
    // The stage changed, or whether there is a run to undo.
    void StateChanged();
    // A run or an undo has ended and its report is complete; also when a
    // run ends at its check or its question.
    void Finished();

private:
    void StartProgress(std::size_t total, const QString& label);
    void Checked(const TStampPreview& preview, bool cancelled);
    void Ask(const TStampPreview& preview);
    void StartUndo();
    // A question box of the window's, window-modal; Esc answers with the
    // last button.
    QMessageBox* NewQuestion(const QString& text, const char* name, const QString& accessibleName);
    void StartStamp(bool keepExisting);
    void End(std::size_t visited);

    QWidget* Window;
    TOutputPanel& Output;
    TListController& List;
    TRunMachine Run;
    TStampRun* StampRun = nullptr;
    std::unique_ptr<TRunProgress> Progress;
    QMessageBox* QuestionBox = nullptr;
    // What Go! was pressed with: later changes to the controls do not reach it.
    TStampJob GoJob;
    // The files it stamps, and what part of the list they are.
    TListController::TRunFiles GoFiles;
    // Changes the last run made, as its journal says.
    std::size_t LastRunChanges = 0;
};
