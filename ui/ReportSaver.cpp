// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ReportSaver.h"

#include "ui/HandOff.h"
#include "ui/Build.h"
#include "ui/NativePath.h"
#include "ui/Panels.h"
#include "ui/main.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

// The dialog hands back the chosen filter as text and SaveReport compares it with CsvFilter, so
// both places have to use these same strings.
const QString TReportSaver::TextFilter = QStringLiteral("Output as text (*.txt)");
const QString TReportSaver::CsvFilter = QStringLiteral("Details as CSV (*.csv)");

TReportSaver::TReportSaver(TMainForm& form, TFileIo& io) : QObject(&form), Form(form), Io(io)
{
    Writer.setMaxThreadCount(1);
    SaveReport1 = Named(new QAction(QStringLiteral("Save &Report..."), this), "SaveReport1");
    SaveReport1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    const QList<QAction*> items = Form.File1->actions();
    Form.File1->insertAction(items.isEmpty() ? nullptr : items.front(), SaveReport1);
    Form.addAction(SaveReport1);
    connect(SaveReport1, &QAction::triggered, this, &TReportSaver::SaveReport);

    // filter goes in as the type offered first and comes back as the one picked. A cancelled
    // dialog gives an empty path, which SaveReport takes as no save.
    ChoosePath = [this](QString& filter) {
        return QFileDialog::getSaveFileName(&Form, QStringLiteral("Save Report"), QString(),
                                            TextFilter + QStringLiteral(";;") + CsvFilter, &filter);
    };
    Slices = new QTimer(this);
    // Fires once, as soon as the window's waiting events are handled. MakeSlice starts it again
    // while something is left, so the user's clicks and keys get their turn between slices.
    Slices->setSingleShot(true);
    Slices->setInterval(0);
    connect(Slices, &QTimer::timeout, this, &TReportSaver::MakeSlice);

    // The table's rows and the output's lines are read a slice at a time: a
    // change of their number or order meanwhile would mix two in one file.
    QAbstractItemModel* model = Form.lvWavesDetails->model();
    const auto listChanged = [this] { SourceChanged(ReportFile::TKind::Csv); };
    connect(model, &QAbstractItemModel::modelReset, this, listChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, listChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, listChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, listChanged);
    connect(Form.reOutputTxt->document(), &QTextDocument::contentsChanged, this,
            [this] { SourceChanged(ReportFile::TKind::Text); });
}

TReportSaver::~TReportSaver()
{
    // The queued jobs hold a reference to the file access and post back to this object, so they
    // have to end first.
    HandOff::WaitForDone(Writer);
}

void TReportSaver::SaveReport()
{
    if (Busy)
        return;
    QString filter = TextFilter;
    QString path = ChoosePath(filter);
    if (path.isEmpty())
        return;
    // The name's own ending wins; a name without one gets the chosen type's.
    const bool endsTxt = path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
    ReportFile::TKind kind = ReportFile::KindOf(NativePath::FromQt(path));
    // "report.v2" with the CSV type chosen becomes "report.v2.csv", while "notes.txt" keeps its
    // name whatever type was chosen.
    if (kind != ReportFile::TKind::Csv && !endsTxt) {
        kind = filter == CsvFilter ? ReportFile::TKind::Csv : ReportFile::TKind::Text;
        path += kind == ReportFile::TKind::Csv ? QStringLiteral(".csv") : QStringLiteral(".txt");
    }
    SaveTo(path, kind);
}

void TReportSaver::SaveTo(const QString& path, ReportFile::TKind kind)
{
    if (Busy)
        return;
    // Stays set until Finish, through every slice and the writer's last job, so the members below
    // belong to one save at a time.
    Busy = true;
    Path = NativePath::FromQt(path);
    ShownPath = DisplayPath(Path);
    Kind = kind;
    if (OnStateChanged)
        OnStateChanged();
    Changed = false;
    Begin();
    if (kind == ReportFile::TKind::Text) {
        // A text block is a place in the document and cannot be relied on after an edit;
        // SourceChanged and the check at the top of MakeSlice keep an outdated one from being
        // read.
        NextLine = Form.reOutputTxt->document()->begin();
        Lines = 0;
        Slices->start();
        return;
    }
    // The header, with the columns in the order the view shows them.
    const QHeaderView* header = Form.lvWavesDetails->header();
    const QAbstractItemModel* model = Form.lvWavesDetails->model();
    Columns.clear();
    std::vector<std::string> titles;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        // Logical numbers in the order shown now. The rows are read through this list, so they
        // stay in line with the titles even if a column is dragged during the save.
        Columns.push_back(logical);
        titles.push_back(model->headerData(logical, Qt::Horizontal).toString().toStdString());
    }
    Put(ReportFile::CsvRecord(titles));
    NextRow = 0;
    Slices->start();
}

void TReportSaver::MakeSlice()
{
    // Looked at before anything is read, since NextLine or NextRow may no longer fit the changed
    // source.
    if (Changed) {
        const char* what = Kind == ReportFile::TKind::Csv ? "list" : "output";
        Abandon("Could not save " + ShownPath.toStdString() + ": the " + what + " changed while it was being saved.");
        return;
    }
    // Slices of about 20 ms keep the window answering however long the list
    // or the output.
    QElapsedTimer clock;
    clock.start();
    if (Kind == ReportFile::TKind::Text) {
        std::vector<std::string> lines;
        std::string part;
        while (NextLine.isValid() && clock.elapsed() < 20) {
            // The clock is read once for each 256 lines, not for each line. An output of 600 lines
            // goes in batches of 256, 256 and 88, in one slice if the time allows.
            for (int i = 0; i < 256 && NextLine.isValid(); ++i, NextLine = NextLine.next())
                lines.push_back(NextLine.text().toStdString());
            part += ReportFile::TextFile(lines);
            Lines += lines.size();
            lines.clear();
        }
        Put(std::move(part));
        if (NextLine.isValid()) {
            Slices->start();
            return;
        }
        End(Lines);
        return;
    }
    const QAbstractItemModel* model = Form.lvWavesDetails->model();
    // The same number in every slice of one save: rows added or removed in between would have set
    // Changed.
    const int rows = model->rowCount();
    std::vector<std::string> fields(Columns.size());
    std::string part;
    while (NextRow < rows && clock.elapsed() < 20) {
        for (int stop = std::min(rows, NextRow + 256); NextRow < stop; ++NextRow) {
            for (std::size_t i = 0; i < Columns.size(); ++i)
                fields[i] = model->index(NextRow, Columns[i]).data(Qt::DisplayRole).toString().toStdString();
            part += ReportFile::CsvRecord(fields);
        }
    }
    Put(std::move(part));
    if (NextRow < rows) {
        Slices->start();
        return;
    }
    // An empty list comes straight here with 0: the loop does not run, Put drops the empty part,
    // and the file holds the header alone.
    End(static_cast<std::size_t>(rows));
}

void TReportSaver::Begin()
{
    // The writer's jobs run one at a time, in the order they are started.
    Out = std::make_shared<std::unique_ptr<ReportFile::TWriter>>();
    HandOff::Start(Writer,
                   [out = Out, &io = Io, path = Path] { *out = std::make_unique<ReportFile::TWriter>(io, path); });
}

void TReportSaver::Put(std::string part)
{
    // Nothing to write, so no job is queued.
    if (part.empty())
        return;
    HandOff::Start(Writer, [out = Out, part = std::move(part)] { (*out)->Append(part); });
}

// Out is handed to the job and left null, so nothing more can be added to this file. The path and
// kind go along as copies, because the job runs off the window's thread.
void TReportSaver::End(std::size_t count)
{
    HandOff::Start(Writer,
                   [this, out = std::exchange(Out, nullptr), count, kind = Kind, shown = ShownPath.toStdString()] {
                       const TIoError error = (*out)->Finish();
                       // The writer is gone before the result is posted, so it is out of the way
                       // by the time Finish lets another save begin.
                       out->reset();
                       const std::string line = ReportFile::SavedLine(kind, count, shown, error);
                       const bool ok = !error;
                       HandOff::Post(this, [this, line, ok] { Finish(line, ok); });
                   });
}

// Queued behind the parts already handed over, so these run first. It ends in Finish like a full
// save, only with false.
void TReportSaver::Abandon(const std::string& line)
{
    // Told once the part written is gone.
    HandOff::Start(Writer, [this, out = std::exchange(Out, nullptr), line] {
        (*out)->Abandon();
        out->reset();
        HandOff::Post(this, [this, line] { Finish(line, false); });
    });
}

void TReportSaver::Finish(const std::string& line, bool ok)
{
    // Cleared before anyone is told, so that a listener can start the next save at once. The line
    // added below changes the output too, but no slice is waiting by then and SourceChanged
    // ignores it.
    Busy = false;
    Form.Output->AddLines({QString::fromStdString(line)});
    if (OnStateChanged)
        OnStateChanged();
    emit Saved(ok);
}

void TReportSaver::SourceChanged(ReportFile::TKind kind)
{
    // The timer is active only while a slice is still to come, so a change after the last one does
    // no harm. A new line in the output does not disturb a CSV save, nor a changed list a text
    // one. The flag is all that is set; the next slice gives the file up.
    if (Slices->isActive() && kind == Kind)
        Changed = true;
}
