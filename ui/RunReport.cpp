#include "ui/RunReport.h"

#include "ui/WaveListModel.h"

QString RunFileLine(std::size_t position, const std::string& path, const TWriteOutcome& outcome)
{
    QString line = QString::number(position) + QStringLiteral(": \t") + DisplayPath(path);
    const QString reason = QString::fromStdString(outcome.Text);
    // A write that failed and could not be undone may have left the file
    // damaged, which is no "not changed".
    if (outcome.Status == TWriteStatus::Failed)
        line += QStringLiteral(" (failed: %1)").arg(reason);
    else if (!outcome.Changed())
        line += QStringLiteral(" (not changed: %1)").arg(reason);
    return line;
}

QString RunCancelledLine(std::size_t visited, std::size_t total)
{
    return QStringLiteral("Cancelled: %1 of %2 files visited.").arg(visited).arg(total);
}
