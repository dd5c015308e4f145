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
        Dialog->setLabelText(Label.arg(Done).arg(Total));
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
    Dialog->setLabelText(Label.arg(Total).arg(Total));
    Dialog->setAccessibleName(QStringLiteral("Progress"));
    QObject::connect(Dialog.get(), &QProgressDialog::canceled, [this] {
        Cancel();
        Dialog->setLabelText(QStringLiteral("Cancelling after the file at hand..."));
    });
    Dialog->show();
    Update(Done, Total);
}
