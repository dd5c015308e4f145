// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the window's place from one start to the next: the folder, the
// view, the details' column widths and order, the window's size and place,
// the splitter, the mode and every setting. They live in QSettings under
// the application's organisation and name (on Linux
// ~/.config/Beatstamp/Beatstamp.conf, on Windows the registry under
// HKEY_CURRENT_USER\Software\Beatstamp), are read once at start, written on
// a worker a second after each change, and written last when the window
// closes. "File", "Reset Settings" puts all of it back to what a first
// start shows and forgets what was kept.

#include "windowlogic/KeptSettings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QObject>
#include <QThreadPool>

#include <string>

class QAction;
class QMessageBox;
class QTimer;
class TMainForm;

class TPlaceKeeper : public QObject {
    Q_OBJECT
public:
    // Adds "Reset Settings" to the window's File menu, before its last item.
    explicit TPlaceKeeper(TMainForm& form);
    ~TPlaceKeeper() override;

    // Puts back what the last window kept, and keeps this one's at its
    // close from now on. With openFolder, the kept folder is opened too,
    // once a worker has found it still there; a folder gone since is passed
    // over quietly. True when the window's size and place were kept: it is
    // then shown as it was, rather than maximized.
    bool Restore(bool openFolder);
    // Writes the window's place now, if it is being kept.
    void Save();
    // Asks first; on yes, ResetNow.
    void AskReset();
    // Every setting and the layout as at a first start, and nothing kept.
    void ResetNow();

    // The controls' choices now.
    TKeptSettings Current() const;
    void Apply(const TKeptSettings& kept);

    // The question of Reset Settings while it is shown.
    QMessageBox* ResetQuestion() const { return Question; }
    // The kept folder is still being looked for.
    bool FolderPending() const { return Pending; }

    QAction* ResetSettings1;

private:
    using TValues = QList<QPair<QString, QVariant>>;
    void WatchChanges();
    // What is kept, taken on the window's thread; stored on any thread.
    TValues Snapshot() const;
    static void Store(const TValues& values);
    QString ColumnsText() const;
    void ApplyColumns(const QString& text);
    void FolderChecked(const std::string& folder, bool found);

    TMainForm& Form;
    bool Keeping = false;
    bool Pending = false;
    QByteArray FirstSplitter;
    QMessageBox* Question = nullptr;
    // The kept folder is looked for here, so that a folder on a dead network
    // mount never holds up the start.
    QThreadPool Finder;
    // Changes are written here, one write at a time, in their order.
    QThreadPool Writer;
    QTimer* SaveDue = nullptr;
};
