/*
 * Checks the crash-guarding entry points: ExecutionMonitor::execute runs a callable and gives 0,
 * or 1 when an exception escapes, logging that exception as a critical message. executeForExitCode
 * passes through the body's own value, and an escaped exception becomes 1. MonitoredThread runs an
 * event loop on its own thread. Each test installs a LogCapture before the calls, so that only the
 * critical lines of those calls are compared, in order.
 */
#include "ExecutionMonitor.h"
#include "MonitoredThread.h"

#include "LogCapture.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// One row of the parameterised test; `name` becomes the test's suffix through the naming lambda at
// the end of the instantiation.
struct ExecuteCase
{
    const char* name;
    std::function<void()> body;
    int expectedResult;
    QStringList expectedCriticalLines;
};

class ExecuteTest : public testing::TestWithParam<ExecuteCase>
{
};

TEST_P(ExecuteTest, ReturnsZeroOrOneAndLogsTheEscapedException)
{
    // The case is held by reference; the parameter lives for the whole test.
    const ExecuteCase& c = GetParam();
    LogCapture log;
    EXPECT_EQ(ExecutionMonitor::execute(c.body), c.expectedResult);
    EXPECT_EQ(log.texts(QtCriticalMsg), c.expectedCriticalLines);
}

// Calling an empty std::function throws std::bad_function_call, so the emptyFunction row takes the
// std::exception path, not the catch-all.
INSTANTIATE_TEST_SUITE_P(Bodies, ExecuteTest,
    testing::Values(ExecuteCase { "returns", [] {}, 0, {} },
        ExecuteCase { "throwsStdException", [] { throw std::runtime_error("abc"); }, 1,
            { QStringLiteral("std::exception:  abc") } },
        ExecuteCase { "throwsInt", [] { throw 42; }, 1, { QStringLiteral("Unexpected exception") } },
        ExecuteCase { "emptyFunction", std::function<void()>(), 1,
            { QStringLiteral("std::exception:  bad_function_call") } }),
    [](const testing::TestParamInfo<ExecuteCase>& info) { return std::string(info.param.name); });

// The inner call catches its own exception and returns 1, so the outer body goes on to throw its
// own; the critical lines come inner first.
TEST(ExecuteTest, NestedCallsOnOneThreadBothGuardTheirBodies)
{
    LogCapture log;
    int inner = -1;
    const int outer = ExecutionMonitor::execute([&] {
        inner = ExecutionMonitor::execute([] { throw std::logic_error("inner"); });
        throw std::logic_error("outer");
    });
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList({ QStringLiteral("std::exception:  inner"), QStringLiteral("std::exception:  outer") }));
}

TEST(ExecuteForExitCodeTest, GivesTheBodysValueOrOneWhenItThrows)
{
    LogCapture log;
    EXPECT_EQ(ExecutionMonitor::executeForExitCode([] { return 0; }), 0);
    EXPECT_EQ(ExecutionMonitor::executeForExitCode([] { return 3; }), 3);
    // An event loop that ends by an exception must not look like a clean end.
    EXPECT_EQ(ExecutionMonitor::executeForExitCode([]() -> int { throw std::runtime_error("x"); }), 1);
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { QStringLiteral("std::exception:  x") });
}

TEST(MonitoredThreadTest, RunsItsEventLoopUntilToldToQuit)
{
    MonitoredThread thread;
    EXPECT_EQ(thread.objectName(), QStringLiteral("MonitoredThread"));
    auto* worker = new QObject();
    worker->moveToThread(&thread);
    // The worker has moved to the thread, so it is deleted there once the thread's loop has ended.
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();

    Qt::HANDLE ranOn = nullptr;
    QEventLoop loop;
    // No connection type is given and the worker lives on another thread, so the lambda is queued
    // to that thread; it records that thread's id and then queues quit back to this loop.
    QMetaObject::invokeMethod(worker, [&] {
        ranOn = QThread::currentThreadId();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A fallback so the test cannot hang; if it fires, ranOn stays null and the first check fails.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    thread.quit();
    // quit() only asks the loop to end; wait() blocks until the thread has finished and returns
    // true once it has.
    ASSERT_TRUE(thread.wait());

    EXPECT_NE(ranOn, nullptr);
    // A different id from the test thread's proves that the call ran on the monitored thread.
    EXPECT_NE(ranOn, QThread::currentThreadId());
}

} // namespace
