#include "ui/RunReport.h"

#include "ui/WaveListModel.h"

QString RunFileLine(std::size_t position, const std::string& path, const TWriteOutcome& outcome)
{
    return QString::number(position) + QStringLiteral(": \t") + DisplayPath(path) +
           QString::fromStdString(OutcomeMark(outcome));
}

QString RunCancelledLine(std::size_t visited, std::size_t total)
{
    return QStringLiteral("Cancelled: %1 of %2 files visited.").arg(visited).arg(total);
}
