#include "ui/RunProgress.h"

#include <QApplication>
#include <QProgressDialog>

namespace {
constexpr qint64 RepaintEveryMs = 200;
constexpr qint64 DialogAfterMs = 1000;
} // namespace

TRunProgress::TRunProgress(QWidget* window, std::size_t total) : Window(window), Total(total)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Clock.start();
}

TRunProgress::~TRunProgress()
{
    Dialog.reset();
    QApplication::restoreOverrideCursor();
}

void TRunProgress::FileDone(std::size_t visited)
{
    const qint64 now = Clock.elapsed();
    if (now - LastRepaint < RepaintEveryMs)
        return;
    LastRepaint = now;
    if (!Dialog && now >= DialogAfterMs)
        ShowDialog();
    if (Dialog) {
        Dialog->setLabelText(QStringLiteral("Stamping file %1 of %2...").arg(visited).arg(Total));
        Dialog->setValue(static_cast<int>(std::min<std::size_t>(visited, INT_MAX)));
        // The box is modal: only its Cancel button takes input.
        QCoreApplication::processEvents();
    } else {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TRunProgress::ShowDialog()
{
    Dialog = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Cancel"), 0,
                                               static_cast<int>(std::min<std::size_t>(Total, INT_MAX)), Window);
    Dialog->setObjectName(QStringLiteral("RunProgress"));
    Dialog->setWindowTitle(QStringLiteral("Beatstamp"));
    Dialog->setWindowModality(Qt::ApplicationModal);
    Dialog->setAutoClose(false);
    Dialog->setAutoReset(false);
    Dialog->setMinimumDuration(0);
    // Sized for the longest count it will show.
    Dialog->setLabelText(QStringLiteral("Stamping file %1 of %1...").arg(Total));
    QObject::connect(Dialog.get(), &QProgressDialog::canceled, [this] { Cancelled = true; });
    Dialog->show();
}
