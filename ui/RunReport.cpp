/*
 * Builds the output box's text for one file of a run, from its position, path and outcome, and the
 * line for a run stopped early.
 */
#include "ui/RunReport.h"

#include "ui/WaveListModel.h"

#include "acid/FileValues.h"

QString RunFileLine(std::size_t position, const std::string& path, const TWriteOutcome& outcome, bool noKeyInName)
{
    QString line = QString::number(position) + QStringLiteral(": \t") + DisplayPath(path);
    // Files left unchanged or failed get no such note, only their outcome's mark.
    if (noKeyInName && outcome.Changed())
        line += QLatin1Char(' ') + QString::fromLatin1(NoKeyInNameText.data(), NoKeyInNameText.size());
    return line + QString::fromStdString(OutcomeMark(outcome));
}

QString RunCancelledLine(std::size_t visited, std::size_t total)
{
    return QStringLiteral("Cancelled: %1 of %2 files visited.").arg(visited).arg(total);
}
