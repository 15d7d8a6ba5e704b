#pragma once

// Test helper: lets the main event loop run (posted calls and deferred
// deletions too) until a condition holds.
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <functional>

namespace halvet_test {

// True once the condition holds; false when the limit passed first, which
// only guards against a hang and never measures speed.
inline bool waitUntil(const std::function<bool()>& condition, int limitMillis = 20000)
{
    return QTest::qWaitFor(condition, limitMillis);
}

// Runs the event loop until `done` holds, checking it every pollMillis; true
// once it holds, false when limitMillis passed first, which only keeps a
// broken peer from hanging the run and never decides a result. Unlike
// waitUntil the thread never sleeps between checks: it waits in the loop, so
// socket traffic is served the moment it comes.
inline bool runUntil(const std::function<bool()>& done, int limitMillis = 120000, int pollMillis = 5)
{
    // `done` is asked once per check and its last answer kept: a condition
    // that takes what it found (a line, an event) must not be asked again.
    const QDeadlineTimer deadline(limitMillis);
    bool held = done();
    if (held) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || deadline.hasExpired()) {
            loop.quit();
        }
    });
    poll.start(pollMillis);
    loop.exec();
    return held;
}

} // namespace halvet_test
