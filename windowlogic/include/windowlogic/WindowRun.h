// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window's run and undo as its worker thread drives them: the engine's
// events turned into the output box's lines and the progress box's count,
// handed to the window through a report of its own making. Every window runs
// the same loop, so the report reads the same in each.

#include "acid/FileIo.h"
#include "engine/StampEngine.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Where a run's lines and progress go, called on the run's thread. A window
// gathers them and hands them over a batch at a time.
class TRunReport {
public:
    virtual ~TRunReport() = default;
    virtual void Add(const std::string& line) = 0;
    void Add(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            Add(line);
    }
    // done files of the run are visited.
    virtual void FileDone(std::size_t done) = 0;
    // How many files the run visits, once that is known after it started
    // (an undo learns it from its journal).
    virtual void Total(std::size_t files) { (void)files; }
    // What has gathered goes to the window now.
    virtual void Flush() = 0;
};

struct TWindowRunHooks {
    // A path as the window shows it (each toolkit decodes names its own way).
    std::function<std::string(const std::string& path)> Shown;
    // After each file's line; tests hold a run there.
    std::function<void(std::size_t done)> AfterFile;
    // What the run is of when not the whole list ("3 selected files"), for
    // its first line; empty for the whole list.
    std::string Scope = {};
};

// Counts what a stamp of paths with job would do, for the question before
// the run: the run's own per-file values and keep-existing, so the question
// counts what the run then does. Progress a file at a time; stops once
// cancel is set.
TStampPreview PreviewForWindow(const TStampJob& job, const std::vector<std::string>& paths,
                               const std::atomic<bool>& cancel, TRunReport& report, TFileIo& io);

// Stamps paths with job, its journal in runsFolder: the heading at once
// however long the first file takes, a line a file, the tail. Stops adding
// files once cancel is set or the journal fails.
TStampResult StampForWindow(const TStampJob& job, const std::string& runsFolder, const std::vector<std::string>& paths,
                            const std::atomic<bool>& cancel, TRunReport& report, const TWindowRunHooks& hooks,
                            TFileIo& io);

struct TWindowUndo {
    TUndoResult Result;
    std::size_t Visited = 0; // files taken back or tried
};

// Takes back the last run in runsFolder, a line a file; stops after the file
// at hand once cancel is set.
TWindowUndo UndoForWindow(const std::string& runsFolder, const std::atomic<bool>& cancel, TRunReport& report,
                          const TWindowRunHooks& hooks, TFileIo& io);
