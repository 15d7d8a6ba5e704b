// Also built with ThreadSanitizer (qtaux_core_green_timer_tsan).
#include "green_timer/GreenTimer.h"
#include "green_timer/GreenTimerContext.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <latch>
#include <memory>
#include <set>

namespace {

// Runs a zero-interval timer in the calling thread's event loop until it
// fires; false when it never does (bounded by a framework timer).
bool runOneTimer()
{
    QEventLoop loop;
    GreenTimer timer;
    timer.setSingleShot(true);
    bool fired = false;
    QObject::connect(&timer, &GreenTimer::timeout, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    timer.start(0);
    loop.exec();
    return fired;
}

// Runs the body on a new framework thread and returns once that thread has
// ended. The latch orders the body's writes before the caller's reads in a way
// the sanitizer sees; joining the framework thread alone does not.
bool runInThread(const std::function<void()>& body, QObject* moveHere = nullptr)
{
    std::latch done(1);
    std::unique_ptr<QThread> thread(QThread::create([&] {
        body();
        done.count_down();
    }));
    if (moveHere)
        moveHere->moveToThread(thread.get());
    thread->start();
    done.wait();
    return thread->wait(30000);
}

TEST(GreenTimerThreadsTest, ManyThreadsCreateTheirContextsAtOnce)
{
    constexpr int threadCount = 32;
    struct Slot
    {
        GreenTimerContext* context = nullptr;
        QPointer<GreenTimerContext> watch;
        bool ownedByThread = false;
        bool fired = false;
    };
    std::array<Slot, threadCount> results;
    std::latch ready(threadCount);
    std::latch allHaveContexts(threadCount);
    // The results are read after this latch: the sanitizer cannot see the
    // ordering that joining a framework thread gives.
    std::latch done(threadCount);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < threadCount; ++i) {
        Slot* slot = &results[i];
        threads.emplace_back(QThread::create([slot, &ready, &allHaveContexts, &done] {
            ready.arrive_and_wait();
            GreenTimerContext* context = GreenTimerContext::current();
            slot->context = context;
            slot->watch = context;
            slot->ownedByThread
                = context->thread() == QThread::currentThread() && GreenTimerContext::current() == context;
            // Every context stays alive until all threads hold theirs, so the
            // addresses below cannot be reused.
            allHaveContexts.arrive_and_wait();
            slot->fired = runOneTimer();
            done.count_down();
        }));
        threads.back()->start();
    }
    done.wait();
    for (auto& thread : threads)
        ASSERT_TRUE(thread->wait(30000));

    std::set<GreenTimerContext*> distinct;
    for (const Slot& slot : results) {
        distinct.insert(slot.context);
        EXPECT_TRUE(slot.ownedByThread);
        EXPECT_TRUE(slot.fired);
        EXPECT_TRUE(slot.watch.isNull()) << "a context outlived its thread";
    }
    EXPECT_EQ(distinct.size(), size_t(threadCount));
    EXPECT_EQ(distinct.count(GreenTimerContext::current()), 0u);
}

TEST(GreenTimerThreadsTest, LaterThreadNeverGetsAFinishedThreadsContext)
{
    // Each thread object is gone before the next starts, so the second may
    // take the first one's address.
    QPointer<GreenTimerContext> firstContext;
    ASSERT_TRUE(runInThread([&] { firstContext = GreenTimerContext::current(); }));
    EXPECT_TRUE(firstContext.isNull());

    bool liveAndOwn = false;
    bool fired = false;
    ASSERT_TRUE(runInThread([&] {
        QPointer<GreenTimerContext> context = GreenTimerContext::current();
        liveAndOwn = !context.isNull() && context->thread() == QThread::currentThread();
        fired = runOneTimer();
    }));
    EXPECT_TRUE(liveAndOwn);
    EXPECT_TRUE(fired);
}

// A timer still armed when its thread ends is dropped with the context; it
// can be destroyed afterwards from the thread that owns the object.
TEST(GreenTimerThreadsTest, TimerArmedWhenItsThreadEndsIsReleased)
{
    auto timer = std::make_unique<GreenTimer>();
    ASSERT_TRUE(runInThread([&] { timer->start(60000); }, timer.get()));
    EXPECT_FALSE(timer->isActive());
    timer.reset();
}

} // namespace
