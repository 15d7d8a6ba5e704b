#include "event_loop/WorkerEventDispatcher.h"
#include "green_timer/GreenTimer.h"
#include "green_timer/GreenTimerContext.h"
#include "misc/MonotonicClock.h"

#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using halvet_test::waitUntil;

namespace {

// A thread whose loop is a WorkerEventDispatcher over the backend under
// test; `onThread` runs code there and waits for it.
class DispatcherThread
{
public:
    explicit DispatcherThread(bool portable)
    {
        m_dispatcher = new WorkerEventDispatcher(
            portable ? EventLoopBackend::createPortable() : EventLoopBackend::create());
        m_thread.setEventDispatcher(m_dispatcher);
        m_thread.start();
        m_context = new QObject();
        m_context->moveToThread(&m_thread);
    }
    ~DispatcherThread()
    {
        onThread([this] { delete m_context; });
        m_thread.quit();
        m_thread.wait();
    }

    void onThread(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(m_context, work, Qt::BlockingQueuedConnection);
    }
    void post(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(m_context, work, Qt::QueuedConnection);
    }
    WorkerEventDispatcher* dispatcher() const { return m_dispatcher; }
    QObject* context() const { return m_context; }

private:
    QThread m_thread;
    WorkerEventDispatcher* m_dispatcher;
    QObject* m_context;
};

struct Pipe
{
    Pipe()
    {
        EXPECT_EQ(pipe(fds), 0);
        for (int fd : fds)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~Pipe()
    {
        close(fds[0]);
        close(fds[1]);
    }
    void put() { EXPECT_EQ(write(fds[1], "x", 1), 1); }
    void drain()
    {
        char buffer[64];
        while (read(fds[0], buffer, sizeof buffer) > 0) { }
    }
    int fds[2];
};

// Counts its calls; drains its pipe so that a level-triggered backend stops
// reporting it; runs `then` once if set.
struct CountingHandler final : WorkerEventDispatcher::IoHandler
{
    Pipe* pipe = nullptr;
    std::atomic<int> calls { 0 };
    std::function<void()> then;
    void onIoReady(quint32) override
    {
        ++calls;
        pipe->drain();
        if (then)
            std::exchange(then, nullptr)();
    }
};

class WorkerEventDispatcherTest : public ::testing::TestWithParam<bool>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Backends, WorkerEventDispatcherTest, ::testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "Portable" : "Native"); });

// The framework's users of a loop work on it: queued calls, timers of both
// kinds, deferred deletion, socket notifiers; and the before-sleep hook sees
// what the turn's events queued before the loop waits again.
TEST_P(WorkerEventDispatcherTest, ServesTheFrameworksEventsAndRunsTheHookBeforeSleeping)
{
    std::atomic<int> singleShots { 0 }, repeats { 0 }, notified { 0 };
    std::atomic<bool> deleted { false };
    Pipe pipe;
    QSocketNotifier* notifier = nullptr;
    QTimer* repeating = nullptr;
    std::vector<int> queuedThisTurn;
    std::vector<std::vector<int>> seenByHook;
    std::mutex mutex;
    // Last: it stops before what its hooks and slots use goes.
    DispatcherThread thread(GetParam());

    thread.onThread([&] {
        QTimer::singleShot(20, thread.context(), [&] { ++singleShots; });
        repeating = new QTimer(thread.context());
        QObject::connect(repeating, &QTimer::timeout, [&] { ++repeats; });
        repeating->start(10);
        auto* doomed = new QObject();
        QObject::connect(doomed, &QObject::destroyed, [&] { deleted = true; });
        doomed->deleteLater();
        notifier = new QSocketNotifier(pipe.fds[0], QSocketNotifier::Read, thread.context());
        QObject::connect(notifier, &QSocketNotifier::activated, [&] {
            ++notified;
            pipe.drain();
        });
        thread.dispatcher()->addBeforeSleepHook([&] {
            std::lock_guard<std::mutex> lock(mutex);
            if (!queuedThisTurn.empty())
                seenByHook.push_back(std::exchange(queuedThisTurn, {}));
        });
    });
    // Three calls posted together are handled in one turn, and the hook sees
    // all three before the loop waits. The loop is held inside a call until
    // all three are queued behind it, so it cannot take them apart.
    QSemaphore entered, gate;
    thread.post([&] {
        entered.release();
        gate.acquire();
    });
    entered.acquire();
    for (int i = 1; i <= 3; ++i) {
        thread.post([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            queuedThisTurn.push_back(i);
        });
    }
    gate.release();
    pipe.put();
    ASSERT_TRUE(
        waitUntil([&] { return singleShots == 1 && repeats >= 3 && deleted && notified >= 1; }, 10000));
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_FALSE(seenByHook.empty());
        EXPECT_EQ(seenByHook.front(), (std::vector<int> { 1, 2, 3 }));
    }
    thread.onThread([&] {
        repeating->stop();
        EXPECT_EQ(thread.dispatcher()->remainingTime(repeating->timerId()), -1);
    });
    const int stopped = repeats;
    QThread::msleep(60);
    EXPECT_EQ(repeats, stopped);
    EXPECT_EQ(singleShots, 1);
}

// Of a thousand watched descriptors, a wake-up calls the handler of the one
// that fired and no other; the loop then sleeps instead of spinning.
TEST_P(WorkerEventDispatcherTest, VisitsOnlyTheDescriptorsThatFired)
{
    constexpr int Count = 1000;
    std::vector<std::unique_ptr<Pipe>> pipes;
    std::vector<std::unique_ptr<CountingHandler>> handlers;
    DispatcherThread thread(GetParam());
    for (int i = 0; i < Count; ++i) {
        pipes.push_back(std::make_unique<Pipe>());
        handlers.push_back(std::make_unique<CountingHandler>());
        handlers.back()->pipe = pipes.back().get();
    }
    thread.onThread([&] {
        for (int i = 0; i < Count; ++i)
            ASSERT_TRUE(thread.dispatcher()->watch(
                pipes[size_t(i)]->fds[0], EventLoopBackend::Readable, handlers[size_t(i)].get()));
    });
    for (int round = 0; round < 5; ++round) {
        const int chosen = (round * 397) % Count;
        pipes[size_t(chosen)]->put();
        ASSERT_TRUE(waitUntil([&] { return handlers[size_t(chosen)]->calls == 1; }));
        handlers[size_t(chosen)]->calls = 0;
    }
    quint64 waitsBefore = 0;
    thread.onThread([&] { waitsBefore = thread.dispatcher()->waitCount(); });
    QThread::msleep(100);
    quint64 waitsAfter = 0;
    thread.onThread([&] {
        waitsAfter = thread.dispatcher()->waitCount();
        for (int i = 0; i < Count; ++i)
            thread.dispatcher()->unwatch(pipes[size_t(i)]->fds[0], handlers[size_t(i)].get());
    });
    int others = 0;
    for (const auto& handler : handlers)
        others += handler->calls;
    EXPECT_EQ(others, 0);
    // Idle for 100 ms: a few turns (the calls above), not a busy loop.
    EXPECT_LT(waitsAfter - waitsBefore, 20u);
}

// A handler that closes another connection whose descriptor fired in the
// same wake-up: the other one is not called (it may be gone already).
TEST_P(WorkerEventDispatcherTest, SkipsAHandlerUnwatchedEarlierInTheSameTurn)
{
    Pipe first, second;
    auto a = std::make_unique<CountingHandler>();
    auto b = std::make_unique<CountingHandler>();
    DispatcherThread thread(GetParam());
    a->pipe = &first;
    b->pipe = &second;
    std::atomic<int> unwatched { 0 };
    // Whichever runs first unwatches and deletes the other.
    a->then = [&] {
        if (b) {
            thread.dispatcher()->unwatch(second.fds[0], b.get());
            b.reset();
            ++unwatched;
        }
    };
    b->then = [&] {
        thread.dispatcher()->unwatch(first.fds[0], a.get());
        a.reset();
        ++unwatched;
    };
    thread.onThread([&] {
        ASSERT_TRUE(thread.dispatcher()->watch(first.fds[0], EventLoopBackend::Readable, a.get()));
        ASSERT_TRUE(thread.dispatcher()->watch(second.fds[0], EventLoopBackend::Readable, b.get()));
        // Both fire in the same wait.
        first.put();
        second.put();
    });
    ASSERT_TRUE(waitUntil([&] { return unwatched == 1; }));
    QThread::msleep(30);
    thread.onThread([&] {
        EXPECT_EQ(unwatched, 1);
        if (a)
            thread.dispatcher()->unwatch(first.fds[0], a.get());
        if (b)
            thread.dispatcher()->unwatch(second.fds[0], b.get());
    });
    EXPECT_TRUE(!a || !b);
}

// A descriptor watched for nothing still reports that its peer is gone, as a
// hang-up an owner can tell from readiness: a connection that stopped
// reading learns of a reset instead of spinning on it.
TEST_P(WorkerEventDispatcherTest, ReportsAHangUpOfADescriptorWatchedForNothing)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    struct Recorder final : WorkerEventDispatcher::IoHandler
    {
        std::atomic<quint32> events { 0 };
        std::atomic<int> calls { 0 };
        void onIoReady(quint32 fired) override
        {
            events = fired;
            ++calls;
        }
    } recorder;
    DispatcherThread thread(GetParam());
    thread.onThread([&] { ASSERT_TRUE(thread.dispatcher()->watch(fds[0], 0, &recorder)); });
    QThread::msleep(30);
    EXPECT_EQ(recorder.calls, 0);
    close(fds[1]);
    ASSERT_TRUE(waitUntil([&] { return recorder.calls > 0; }));
    thread.onThread([&] { thread.dispatcher()->unwatch(fds[0], &recorder); });
    EXPECT_TRUE(recorder.events & EventLoopBackend::HangUp);
    close(fds[0]);
}

// A worker loop sleeps until its earliest GreenTimer is due: no wake-ups on
// a 50 ms tick while the only other timer is a minute away, and the near
// one still fires on time.
TEST_P(WorkerEventDispatcherTest, SleepsUntilItsEarliestGreenTimerIsDue)
{
    std::atomic<qint64> firedAt { 0 };
    GreenTimer* far = nullptr;
    GreenTimer* near = nullptr;
    DispatcherThread thread(GetParam());
    qint64 startedAt = 0;
    quint64 waitsBefore = 0;
    thread.onThread([&] {
        far = new GreenTimer(thread.context());
        far->setSingleShot(true);
        far->start(60000);
        near = new GreenTimer(thread.context());
        near->setSingleShot(true);
        QObject::connect(near, &GreenTimer::timeout, [&] { firedAt = monotonicMillis(); });
        startedAt = monotonicMillis();
        near->start(400);
        waitsBefore = thread.dispatcher()->waitCount();
    });
    ASSERT_TRUE(waitUntil([&] { return firedAt != 0; }, 5000));
    const quint64 waitsUntilFired = thread.dispatcher()->waitCount() - waitsBefore;
    EXPECT_GE(firedAt - startedAt, 375);
    // The loop woke for the set-up call's end and for the timer; a 50 ms
    // tick would have woken it eight times.
    EXPECT_LE(waitsUntilFired, 3u);
    const quint64 waitsAfterFiring = thread.dispatcher()->waitCount();
    QThread::msleep(300);
    EXPECT_LE(thread.dispatcher()->waitCount() - waitsAfterFiring, 1u);
    thread.onThread([&] {
        delete far;
        delete near;
    });
}

// On a worker loop the GreenTimer tick is armed only for the grid point that
// has something to fire: never for one that is past already (which would
// fire again at once), moved earlier by an earlier timer, left where it is
// by a later one, and not armed at all once nothing is. The steps run on the
// loop's thread on a clock the test sets.
TEST(WorkerLoopGreenTimers, ArmTheTickOnlyForTheGridPointThatHasSomethingDue)
{
    DispatcherThread thread(false);
    qint64 now = 0;
    GreenTimerContext* context = nullptr;
    GreenTimer *far = nullptr, *near = nullptr, *middle = nullptr, *zero = nullptr;
    thread.onThread([&] {
        context = GreenTimerContext::current();
        context->setClock([&] { return now; });
        for (GreenTimer** timer : { &far, &near, &middle, &zero }) {
            *timer = new GreenTimer(thread.context());
            (*timer)->setSingleShot(true);
        }
    });
    auto tick = [&](qint64 at) {
        now = at;
        context->onService();
    };
    struct Step
    {
        const char* name;
        std::function<void()> action;
        qint64 armedTick;
    };
    const Step steps[] = {
        { "nothing armed", [&] { tick(0); }, GreenTimerContext::NoTick },
        { "a far timer alone: the grid point after its due time",
            [&] {
                now = 1000;
                far->start(31500);
            },
            32500 },
        { "a nearer one moves the tick earlier", [&] { near->start(100); }, 1100 },
        { "a later one leaves it", [&] { middle->start(5000); }, 1100 },
        { "the tick fires the near one and waits for the middle one", [&] { tick(1100); }, 6000 },
        { "interval 0 just after a grid point: the next point, not the past one",
            [&] {
                now = 1110;
                zero->start(0);
            },
            1150 },
        { "the zero-interval timer fired", [&] { tick(1150); }, 6000 },
        { "nothing armed: no tick",
            [&] {
                far->stop();
                middle->stop();
                tick(1200);
            },
            GreenTimerContext::NoTick },
    };
    for (const Step& step : steps) {
        qint64 armed = 0;
        thread.onThread([&] {
            step.action();
            armed = context->armedTickMillis();
        });
        EXPECT_EQ(armed, step.armedTick) << step.name;
    }
    thread.onThread([&] {
        context->setClock({});
        for (GreenTimer* timer : { far, near, middle, zero })
            delete timer;
    });
}
