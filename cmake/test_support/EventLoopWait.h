#pragma once

// Test helper: lets the main event loop run (posted calls and deferred
// deletions too) until a condition holds.
#include <QTest>

#include <functional>

namespace halvet_test {

// True once the condition holds; false when the limit passed first, which
// only guards against a hang and never measures speed.
inline bool waitUntil(const std::function<bool()>& condition, int limitMillis = 20000)
{
    return QTest::qWaitFor(condition, limitMillis);
}

} // namespace halvet_test
