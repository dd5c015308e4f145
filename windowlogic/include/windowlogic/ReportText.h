// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lines of the output box beside Go!, as any window shows them: its
// greeting and a run's report; an undo's own lines come from the engine.
// Paths come in as the window shows them (each toolkit decodes file names
// its own way); everything else about the lines is decided here.

#include <cstddef>
#include <string>
#include <vector>

namespace ReportText {

// What the box says before the first run.
std::vector<std::string> Greeting();

// A run's first lines: "Processing...", or "Processing 3 selected
// files..." for a run of part of the list (scope), then why it cannot be
// undone when that is so (startNote), then a blank line.
std::vector<std::string> RunHead(const std::string& startNote, const std::string& scope = {});
// "N: ", a tab, the path and its mark (" (not changed: read-only)"). A path
// that holds " (" or ": " or starts with a double quote is put in double
// quotes, its own quotes as \", so that no name passes for a mark. (The
// shown path already has a name's own backslashes doubled where a name can
// hold them.)
std::string FileLine(std::size_t number, const std::string& shownPath, const std::string& mark);
// Said when the user stopped a run before its last file.
std::string CancelledLine(std::size_t visited, std::size_t total);
// Said when the user stopped the check before a run: nothing was written.
std::string CheckCancelledLine(std::size_t checked, std::size_t total);
// The question before Undo Last Run, with the number of changes the last
// run's journal holds.
std::string UndoQuestion(std::size_t changes);
// A run's last lines: the cancelled line when it was stopped, the notes
// (what went wrong with the journal), a blank line and the closing credit.
std::vector<std::string> RunTail(bool cancelled, std::size_t visited, std::size_t total,
                                 const std::vector<std::string>& notes);

} // namespace ReportText
