// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RunProgress.h"

#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <climits>

namespace {
constexpr int DialogAfterMs = 1000;

int Clamped(std::size_t n)
{
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

// By hand rather than with arg(), which fills the lowest marker first and so
// would put the count done into a label that shows only the total.
QString Filled(QString label, std::size_t done, std::size_t total)
{
    label.replace(QStringLiteral("%1"), QString::number(done));
    label.replace(QStringLiteral("%2"), QString::number(total));
    return label;
}
} // namespace

TRunProgress::TRunProgress(QWidget* window, std::size_t total, QString label, std::function<void()> cancel)
    : Window(window), Total(total), Label(std::move(label)), OnCancel(std::move(cancel))
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    DialogDue = std::make_unique<QTimer>();
    DialogDue->setSingleShot(true);
    QObject::connect(DialogDue.get(), &QTimer::timeout, [this] { ShowDialog(); });
    DialogDue->start(DialogAfterMs);
}

TRunProgress::~TRunProgress()
{
    DialogDue.reset();
    Bar = nullptr;
    Dialog.reset();
    QApplication::restoreOverrideCursor();
}

void TRunProgress::Cancel()
{
    if (Cancelled)
        return;
    Cancelled = true;
    if (OnCancel)
        OnCancel();
}

void TRunProgress::Update(std::size_t done, std::size_t total)
{
    Done = done;
    if (Dialog && total != Total)
        Dialog->setMaximum(Clamped(total));
    Total = total;
    if (Dialog && !Cancelled) {
        const QString text = Filled(Label, Done, Total);
        Dialog->setLabelText(text);
        // The bar itself, not the dialog: a window-modal QProgressDialog
        // runs the event loop inside setValue, where the run's end could
        // delete the dialog under it.
        Bar->setValue(Clamped(Done));
        Bar->setAccessibleDescription(text);
    }
}

void TRunProgress::ShowDialog()
{
    Dialog = std::make_unique<QProgressDialog>(Window);
    Dialog->setObjectName(QStringLiteral("RunProgress"));
    // Enter, pressed for some other window, must not stop a run unseen:
    // only a click, Space on the button or Esc cancels.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("btnCancelRun"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    cancel->setDefault(false);
    Dialog->setCancelButton(cancel);
    Dialog->setRange(0, Clamped(Total));
    Bar = Dialog->findChild<QProgressBar*>();
    Bar->setObjectName(QStringLiteral("RunProgressBar"));
    Bar->setAccessibleName(QStringLiteral("Files done"));
    Dialog->setWindowTitle(QStringLiteral("Beatstamp"));
    // The window repaints and takes the box's Cancel; its controls wait.
    Dialog->setWindowModality(Qt::WindowModal);
    Dialog->setAutoClose(false);
    Dialog->setAutoReset(false);
    Dialog->setMinimumDuration(0);
    // Sized for the longest count it will show.
    Dialog->setLabelText(Filled(Label, Total, Total));
    Dialog->setAccessibleName(QStringLiteral("Progress"));
    QObject::connect(Dialog.get(), &QProgressDialog::canceled, [this] {
        Cancel();
        Dialog->setLabelText(QStringLiteral("Cancelling after the file at hand..."));
    });
    Dialog->show();
    Update(Done, Total);
}
