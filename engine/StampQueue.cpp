// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/StampQueue.h"

// Hands a regular path to the writer; any other is refused as NotRegular without being written.
TWriteOutcome TStampWorker::operator()(const std::string& path, bool regular)
{
    if (!regular)
        return {TWriteStatus::NotChanged, TSkipReason::NotRegular, SkipReasonText(TSkipReason::NotRegular)};
    return Writer.WriteToFile(path);
}
