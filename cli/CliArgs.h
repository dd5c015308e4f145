// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of beatstamp-cli, read into a value. Reading never exits
// and never prints: a refused command line comes back with its message.

#include "acid/AcidSettings.h"
#include "acid/FileValues.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class TCliCommand { Help, Version, Show, Stamp, Undo };

// The most files stamp -j takes at a time.
inline constexpr int JobsMax = 64;

struct TCliArgs {
    TCliCommand Command = TCliCommand::Help;
    bool Recurse = false;
    bool Json = false;         // show
    bool DryRun = false;       // stamp, undo
    bool KeepExisting = false; // stamp: leave files that already carry ACID properties
    bool Sync = false;         // stamp: each appended chunk flushed to the disk before the size
    unsigned Jobs = 0;         // stamp, show: files in flight at once; 0 picks by the file system
    TAcidSettings Settings;    // stamp: the same settings the window's panel holds
    TValueChoices Choices;     // stamp: which values come from each file
    std::vector<std::string> Paths;
};

struct TCliParse {
    std::optional<TCliArgs> Args;
    std::string Error; // when Args is empty
};

TCliParse ParseCliArgs(const std::vector<std::string>& args);

// The index into RootNoteItems for a note name ("C" to "B", sharps and the
// flats Db, Eb, Gb, Ab, Bb), or -1.
int RootNoteIndexOf(const std::string& name);

// A whole decimal number within [min, max], digits only.
std::optional<int> ParseWholeNumber(const std::string& text, int min, int max);

// A decimal number within [min, max]: digits, and optionally a point and
// more digits ("92.5").
std::optional<double> ParseDecimalNumber(const std::string& text, double min, double max);

// The text of --help, with the platform's words in it.
std::string CliHelp();
// The words of --help that differ from system to system (where the journals
// live, what stops a run, what the examples' paths look like), by name;
// each platform's help file gives its own.
std::vector<std::pair<std::string, std::string>> CliHelpWords();
