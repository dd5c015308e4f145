// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work handed from the window's thread to a worker, and results handed back.
// Qt's thread pool and event queue order these hand-offs with locks of their
// own, which a race checker built into our code cannot see inside a Qt built
// without it. Each hand-off here also passes one gate of our own: the sender
// holds it while the job or result is copied and queued, and the receiver
// passes it before it reads any of it, so the order is plain to the checker.
// The cost is one uncontended lock at each end, once per job or batch.

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <mutex>
#include <type_traits>
#include <utility>

namespace HandOff {

// Recursive, so that a result posted to an object of the same thread (which
// Qt may deliver at once) does not wait on itself.
std::recursive_mutex& Gate();

// Called first by whatever receives a hand-off: nothing it reads was made
// after the sender let the gate go.
inline void Pass()
{
    const std::scoped_lock pass(Gate());
}

// A job or result as it is handed over: it passes the gate before it runs,
// and again before what it carries is freed, which may happen on the
// receiver's side without its ever running (a result posted to an object
// that is gone).
template <typename F>
class TPassing {
public:
    explicit TPassing(F f) : Job(std::move(f)) {}
    TPassing(TPassing&&) = default;
    TPassing(const TPassing&) = default;
    TPassing& operator=(TPassing&&) = delete;
    TPassing& operator=(const TPassing&) = delete;
    ~TPassing() { Pass(); }

    void operator()()
    {
        Pass();
        Job();
    }

private:
    F Job;
};

// Runs job on one of pool's threads.
template <typename F>
void Start(QThreadPool& pool, F&& job)
{
    const std::scoped_lock hold(Gate());
    pool.start(TPassing<std::decay_t<F>>(std::forward<F>(job)));
}

// Waits until every job of pool has ended. A job's end is a hand-off too:
// what it last touched may be freed once this returns.
inline void WaitForDone(QThreadPool& pool)
{
    pool.waitForDone();
    Pass();
}

// Runs f on receiver's thread, from its event loop.
template <typename F>
void Post(QObject* receiver, F&& f)
{
    const std::scoped_lock hold(Gate());
    QMetaObject::invokeMethod(receiver, TPassing<std::decay_t<F>>(std::forward<F>(f)), Qt::QueuedConnection);
}

} // namespace HandOff
