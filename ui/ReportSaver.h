// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "File", "Save Report...": the output box as a text file, or the details
// view's table, as shown (its columns in their order, its rows sorted as
// they are, "Will write" included), as comma-separated values. The file
// type chosen in the dialog, or a name ending in ".csv" or ".txt", picks
// which. The file's text is made a slice at a time between the window's
// other events, and written on a worker through the program's file calls;
// the output box says what was saved, or why not.

#include "acid/FileIo.h"
#include "windowlogic/ReportFile.h"

#include <QObject>
#include <QString>
#include <QTextBlock>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QTimer;
class TMainForm;

class TReportSaver : public QObject {
    Q_OBJECT
public:
    // Adds "Save Report..." to the window's File menu, before its last item.
    TReportSaver(TMainForm& form, TFileIo& io);
    ~TReportSaver() override;

    // Asks for a file and saves into it.
    void SaveReport();
    // Saves without asking: the kind from the name's ending.
    void SaveTo(const QString& path, ReportFile::TKind kind);
    // A save is under way: its table is being made, or its file written.
    bool Saving() const { return Busy; }

    // The dialog; tests answer it themselves. Gives the chosen path, empty
    // for none, and sets the chosen file type's filter.
    std::function<QString(QString& filter)> ChoosePath;

    // A save started or ended: the window sets its menu's items.
    std::function<void()> OnStateChanged;

    QAction* SaveReport1;

    static const QString TextFilter;
    static const QString CsvFilter;

signals:
    // A save ended, written or not; its line is in the output box.
    void Saved(bool ok);

private:
    void MakeSlice();
    // The file is written on the worker as it is made, a slice at a time,
    // so that a long report is never held whole.
    void Begin();
    void Put(std::string part);
    void End(std::size_t count);
    void Abandon(const std::string& line);
    void Finish(const std::string& line, bool ok);
    // The list (Csv) or the output (Text) changed.
    void SourceChanged(ReportFile::TKind kind);

    TMainForm& Form;
    TFileIo& Io;
    bool Busy = false;
    std::string Path;
    QString ShownPath;
    ReportFile::TKind Kind = ReportFile::TKind::Text;
    // The file's text being made; the writer is the worker's alone.
    QTimer* Slices;
    std::shared_ptr<std::unique_ptr<ReportFile::TWriter>> Out;
    std::vector<int> Columns; // logical, left to right
    int NextRow = 0;
    // The output being made.
    QTextBlock NextLine;
    std::size_t Lines = 0;
    bool Changed = false;
    QThreadPool Writer;
};
