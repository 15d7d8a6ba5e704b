// The measure the latency bounds take out of a wait: the time a thread stood
// ready without a CPU. It must grow when threads crowd one CPU, or a loaded
// machine would still fail the bounds; and it must not grow while a thread
// sleeps, or a stall of the code under test would be taken out with it.
#include "SchedulerDelay.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr qint64 kMillis = 1000000;

bool kernelKeepsStatistics()
{
    return QFile::exists(QStringLiteral("/proc/thread-self/schedstat"));
}

// The thread's own wait for a CPU over `work`, in nanoseconds.
template <typename Work> qint64 queuedDuring(Work work)
{
    const pid_t self = halvet_test::currentThreadId();
    const qint64 before = halvet_test::runQueueWaitNanos(self);
    work();
    return halvet_test::runQueueWaitNanos(self) - before;
}

void spinFor(milliseconds span)
{
    const auto end = steady_clock::now() + span;
    while (steady_clock::now() < end) { }
}

TEST(SchedulerDelay, ThreadsSharingOneCpuWaitForItAndASleeperDoesNot)
{
    if (!kernelKeepsStatistics()) {
        GTEST_SKIP() << "the kernel keeps no scheduler statistics";
    }
    // A sleep is no wait for a CPU: a stall stays in the measured wait.
    const qint64 sleeping = queuedDuring([] { std::this_thread::sleep_for(milliseconds(400)); });
    EXPECT_LT(sleeping, 200 * kMillis);

    // Three threads spinning on one CPU for 600 ms: each runs a third of
    // the time at most, so each waits for the CPU two thirds of it (400 ms),
    // or longer when the machine has other work; the time each ran (200 ms)
    // is no wait.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    std::atomic<qint64> leastQueued { std::numeric_limits<qint64>::max() };
    std::atomic<int> pinned { 0 };
    std::vector<std::thread> spinners;
    for (int i = 0; i < 3; ++i) {
        spinners.emplace_back([&] {
            sched_setaffinity(0, sizeof one, &one);
            ++pinned;
            while (pinned < 3) {
                std::this_thread::yield();
            }
            const qint64 queued = queuedDuring([] { spinFor(milliseconds(600)); });
            qint64 least = leastQueued;
            while (queued < least && !leastQueued.compare_exchange_weak(least, queued)) { }
        });
    }
    for (std::thread& spinner : spinners) {
        spinner.join();
    }
    EXPECT_GT(leastQueued.load(), 300 * kMillis);
}

} // namespace
