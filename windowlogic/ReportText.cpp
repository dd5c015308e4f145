// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/ReportText.h"

#include "windowlogic/ProductInfo.h"

namespace ReportText {

std::vector<std::string> Greeting()
{
    return {"Press the Go! Button to set all the files to the ", "current ", "acid settings...", ""};
}

std::vector<std::string> RunHead(const std::string& startNote, const std::string& scope)
{
    std::vector<std::string> lines{scope.empty() ? std::string("Processing...") : "Processing " + scope + "..."};
    if (!startNote.empty())
        lines.push_back(startNote);
    lines.emplace_back();
    return lines;
}

std::string FileLine(std::size_t number, const std::string& shownPath, const std::string& mark)
{
    std::string line = std::to_string(number) + ": \t";
    // A name holding what a mark starts with could pass for one: "x (not
    // changed: read-only).wav" reads as a skip. Such a name is put in
    // quotes, with its own quotes escaped, so that the mark is what follows
    // the closing quote.
    const bool quote = shownPath.find(" (") != std::string::npos || shownPath.find(": ") != std::string::npos ||
                       (!shownPath.empty() && shownPath.front() == '"');
    if (!quote)
        return line + shownPath + mark;
    line += '"';
    for (const char c : shownPath) {
        if (c == '"')
            line += '\\';
        line += c;
    }
    return line + '"' + mark;
}

std::string CancelledLine(std::size_t visited, std::size_t total)
{
    return "Cancelled: " + std::to_string(visited) + " of " + std::to_string(total) + " files visited.";
}

std::string CheckCancelledLine(std::size_t checked, std::size_t total)
{
    return "Cancelled while checking the files (" + std::to_string(checked) + " of " + std::to_string(total) +
           "): nothing was written.";
}

std::string UndoQuestion(std::size_t changes)
{
    return "Undo the last run? " + std::to_string(changes) +
           (changes == 1 ? " file gets back what it" : " files get back what they") + " held before it.";
}

std::vector<std::string> RunTail(bool cancelled, std::size_t visited, std::size_t total,
                                 const std::vector<std::string>& notes)
{
    std::vector<std::string> lines;
    if (cancelled)
        lines.push_back(CancelledLine(visited, total));
    lines.insert(lines.end(), notes.begin(), notes.end());
    lines.emplace_back();
    lines.emplace_back(ProductInfo::CreditLine);
    lines.emplace_back(ProductInfo::WebSiteLine);
    return lines;
}

} // namespace ReportText
