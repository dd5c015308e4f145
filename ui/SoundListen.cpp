// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SoundListen.h"

#include "engine/SoundSource.h"
#include "ui/HandOff.h"

#include <QPointer>

TSoundListen::TSoundListen(QObject* parent) : QObject(parent)
{
    // With one thread, a new job starts reading only after the dropped one has left its loop.
    Pool.setMaxThreadCount(1);
}

TSoundListen::~TSoundListen()
{
    // The flag is set before the wait, so the wait lasts for the file at hand, not the rest of the
    // list.
    Cancel();
    HandOff::WaitForDone(Pool);
}

void TSoundListen::Cancel()
{
    if (Token)
        Token->store(true);
    Token.reset();
    Running = false;
}

void TSoundListen::Start(std::size_t firstRow, TPathList paths)
{
    // Comes before the range check: a start past the end still drops the old job, and leaves
    // Busy() false without calling OnEnded.
    Cancel();
    if (firstRow >= paths.size())
        return;
    Token = std::make_shared<std::atomic<bool>>(false);
    Running = true;
    HandOff::Start(Pool, [this, token = Token, firstRow, paths = std::move(paths)] {
        // Hands a step to the window's thread, where it is dropped when the
        // job has been cancelled meanwhile.
        const auto post = [this, token](std::function<void()> step) {
            HandOff::Post(this, [this, token, step = std::move(step)] {
                if (!token->load() && token == Token)
                    step();
            });
        };
        // paths is the whole list: with 10 paths and firstRow 3, total is 7, rows run 3 to 9 and
        // done 1 to 7.
        const std::size_t total = paths.size() - firstRow;
        for (std::size_t i = 0; i < total; ++i) {
            if (token->load())
                return;
            const TSoundValues values = SoundSourceAt(paths[firstRow + i])(true, true);
            post([this, row = firstRow + i, values, done = i + 1, total] {
                if (OnHeard)
                    OnHeard(row, values, done, total);
            });
        }
        post([this] {
            // Cleared before OnEnded, so a handler that calls Start keeps the new job's Running.
            Running = false;
            if (OnEnded)
                OnEnded();
        });
    });
}
