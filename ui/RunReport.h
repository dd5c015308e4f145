#pragma once
// The lines a run writes into the output box.

#include "acid/WriteOutcome.h"

#include <QString>

#include <cstddef>
#include <string>

// "N: ", a tab and the path; a file left as it was gets " (not changed: REASON)",
// one whose write failed " (failed: REASON)". A file stamped "Don't Transpose"
// because its name carries no key gets " (no key in the name)".
QString RunFileLine(std::size_t position, const std::string& path, const TWriteOutcome& outcome,
                    bool noKeyInName = false);
// Said when the user stopped a run before its last file.
QString RunCancelledLine(std::size_t visited, std::size_t total);
