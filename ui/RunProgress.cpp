// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RunProgress.h"

#include <QApplication>
#include <QProgressDialog>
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
        Dialog->setLabelText(Filled(Label, Done, Total));
        Dialog->setValue(Clamped(Done));
    }
}

void TRunProgress::ShowDialog()
{
    Dialog = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Cancel"), 0, Clamped(Total), Window);
    Dialog->setObjectName(QStringLiteral("RunProgress"));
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
