/*
 * Tests GreenTimer against a hand-driven GreenTimerContext: the fixture swaps the context's clock
 * for the number m_now, and each tick() sets that number and runs one onService() pass. The cases
 * fit a timer becoming due at start time plus interval minus 25 and firing on the first tick
 * strictly later than that. Repeating timers re-arm from the tick that fired them. Timers due on
 * one tick run in due order, equal ones latest-armed first. Stopping or deleting timers from
 * handlers or at scope exit is checked too.
 */
#include "green_timer/GreenTimer.h"
#include "green_timer/GreenTimerContext.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Drives the main thread's scheduler by hand: the clock is a plain number and
// each tick() is one scheduler tick at that time.
class GreenTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_context = GreenTimerContext::current();
        m_context->setClock([this] { return m_now; });
    }
    // The clock lambda captures this, so it is cleared before the fixture, and m_now with it, is
    // destroyed.
    void TearDown() override { m_context->setClock({}); }

    void tick(qint64 at)
    {
        // Set before onService() so the scheduler and any handler reading m_now see this tick's
        // time.
        m_now = at;
        m_context->onService();
    }

    // Records the clock time of every firing of the timer.
    std::shared_ptr<std::vector<qint64>> recordFirings(GreenTimer* timer)
    {
        // Shared so the test and the connected lambda hold one list; the lambda reads m_now when
        // it runs, so each entry is the tick that fired the timer.
        auto firings = std::make_shared<std::vector<qint64>>();
        QObject::connect(timer, &GreenTimer::timeout, [this, firings] { firings->push_back(m_now); });
        return firings;
    }

    GreenTimerContext* m_context = nullptr;
    qint64 m_now = 0;
};

// One row: start at startAt with interval, tick at each time in ticks in order, and expect timeout
// on exactly the ticks listed in expectedFirings.
struct FiringCase
{
    const char* name;
    qint64 interval;
    bool singleShot;
    qint64 startAt;
    std::vector<qint64> ticks;
    std::vector<qint64> expectedFirings;
};

// Interval 1000 started at 0 is due at 975, so the tick at 975 is skipped and 976 fires; a
// repeating 100 that fires late at 330 is next due at 330 + 75 = 405, so 380 passes and 410 fires.
TEST_F(GreenTimerTest, FiresOnFirstTickStrictlyAfterStartPlusIntervalMinus25)
{
    const FiringCase cases[] = {
        { "interval 0 fires on the next tick", 0, true, 1000, { 1020, 1070 }, { 1020 } },
        { "due exactly at a tick waits for the next one", 1000, true, 0, { 950, 975, 976, 1050 }, { 976 } },
        { "never before start + interval - 25", 1000, true, 10, { 50, 500, 984, 985, 986 }, { 986 } },
        { "single shot fires once", 100, true, 0, { 50, 100, 150, 200, 250, 300 }, { 100 } },
        { "repeating 100 fires every second tick, counted from the firing tick", 100, false, 0,
            { 50, 100, 150, 200, 250, 300, 350, 400 }, { 100, 200, 300, 400 } },
        { "repeating re-arms from the late tick, not from the old due time", 100, false, 0,
            { 330, 380, 410, 460 }, { 330, 410 } },
        { "a long interval stays quiet", 31500, false, 0, { 50, 10000, 31450, 31476 }, { 31476 } },
    };
    for (const FiringCase& c : cases) {
        SCOPED_TRACE(c.name);
        GreenTimer timer;
        timer.setSingleShot(c.singleShot);
        const auto firings = recordFirings(&timer);
        // start() reads the clock, so the start time is set first.
        m_now = c.startAt;
        timer.start(c.interval);
        for (qint64 at : c.ticks)
            tick(at);
        EXPECT_EQ(*firings, c.expectedFirings);
        EXPECT_EQ(timer.isActive(), !c.singleShot || firings->empty());
    }
}

TEST_F(GreenTimerTest, EqualDueTimesFireMostRecentlyArmedFirst)
{
    GreenTimer early, first, second, third;
    std::vector<QString> order;
    for (auto [timer, name] :
        { std::pair { &early, "early" }, { &first, "first" }, { &second, "second" }, { &third, "third" } })
        QObject::connect(
            timer, &GreenTimer::timeout, [&order, name = QString(name)] { order.push_back(name); });

    m_now = 0;
    first.start(500);
    second.start(500);
    third.start(500);
    early.start(400);
    tick(600);
    // early is due at 375 and the others at 475, so all four are due at 600; the earliest runs
    // first, then the equal ones newest first.
    EXPECT_EQ(order, (std::vector<QString> { "early", "third", "second", "first" }));
}

TEST_F(GreenTimerTest, StartStopAndSetInterval)
{
    GreenTimer timer;
    timer.setSingleShot(true);
    const auto firings = recordFirings(&timer);

    timer.stop(); // inactive: nothing changes
    EXPECT_FALSE(timer.isActive());

    m_now = 0;
    timer.start(1000);
    timer.setInterval(10); // the armed due time stays
    // Had the new interval applied, the due time would be 0 + 10 - 25 = -15 and this tick would
    // have fired it.
    tick(100);
    EXPECT_TRUE(firings->empty());

    m_now = 500;
    timer.start(1000); // restarting moves the due time to 1475
    tick(976);
    EXPECT_TRUE(firings->empty());
    tick(1476);
    EXPECT_EQ(*firings, std::vector<qint64> { 1476 });

    m_now = 2000;
    // Due at 1975, already past, so only the stop() below keeps the tick at 3000 from firing it.
    timer.start(0);
    EXPECT_TRUE(timer.isActive());
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    tick(3000);
    EXPECT_EQ(firings->size(), 1u);
}

// A single shot already reads inactive in its handler while a repeating timer reads active, having
// been re-armed before the handler ran; the stop() there cancels that, so the ticks at 200 and 300
// fire nothing.
TEST_F(GreenTimerTest, IsActiveInsideHandlerAndStopEndsRepetition)
{
    GreenTimer singleShot, repeating;
    singleShot.setSingleShot(true);
    bool singleShotActive = true, repeatingActive = false;
    int repeatingFirings = 0;
    QObject::connect(&singleShot, &GreenTimer::timeout, [&] { singleShotActive = singleShot.isActive(); });
    QObject::connect(&repeating, &GreenTimer::timeout, [&] {
        repeatingActive = repeating.isActive();
        ++repeatingFirings;
        repeating.stop();
    });
    m_now = 0;
    singleShot.start(100);
    repeating.start(100);
    tick(100);
    tick(200);
    tick(300);
    EXPECT_FALSE(singleShotActive);
    EXPECT_TRUE(repeatingActive);
    EXPECT_EQ(repeatingFirings, 1);
    EXPECT_FALSE(repeating.isActive());
}

TEST_F(GreenTimerTest, TimerStoppedByEarlierHandlerOfSameTickStillFires)
{
    GreenTimer first, later;
    first.setSingleShot(true);
    later.setSingleShot(true);
    int laterFirings = 0;
    QObject::connect(&first, &GreenTimer::timeout, [&] { later.stop(); });
    QObject::connect(&later, &GreenTimer::timeout, [&] { ++laterFirings; });
    m_now = 0;
    later.start(100);
    first.start(50);
    // first is due at 25 and later at 75, so first runs first and stops later, which still fires
    // in this same pass.
    tick(100);
    EXPECT_EQ(laterFirings, 1);
    EXPECT_FALSE(later.isActive());
}

TEST_F(GreenTimerTest, TimerDeletedByEarlierHandlerOfSameTickIsSkipped)
{
    GreenTimer first, survivor;
    QPointer<GreenTimer> doomed = new GreenTimer;
    int doomedFirings = 0, survivorFirings = 0;
    QObject::connect(&first, &GreenTimer::timeout, [&] { delete doomed.data(); });
    QObject::connect(doomed.data(), &GreenTimer::timeout, [&] { ++doomedFirings; });
    QObject::connect(&survivor, &GreenTimer::timeout, [&] { ++survivorFirings; });
    m_now = 0;
    survivor.start(300);
    doomed->start(200);
    first.start(100);
    // Due at 75, 175 and 275, the three run in that order; first deletes doomed, whose pending
    // entry is skipped, and survivor still fires.
    tick(400);
    EXPECT_TRUE(doomed.isNull());
    EXPECT_EQ(doomedFirings, 0);
    EXPECT_EQ(survivorFirings, 1);
    EXPECT_TRUE(first.isActive()); // repeating, re-armed before its handler
}

TEST_F(GreenTimerTest, DestroyedTimersNeverFire)
{
    int firings = 0;
    m_now = 0;
    {
        GreenTimer armed;
        QObject::connect(&armed, &GreenTimer::timeout, [&] { ++firings; });
        // Destroyed at the closing brace, before any tick, so it must never fire.
        armed.start(0);
    }
    // A repeating timer that deletes itself from its own handler: its re-armed
    // entry goes with it.
    auto* selfDeleting = new GreenTimer;
    QObject::connect(selfDeleting, &GreenTimer::timeout, [&firings, selfDeleting] {
        ++firings;
        delete selfDeleting;
    });
    selfDeleting->start(0);
    tick(100);
    tick(200);
    tick(300);
    EXPECT_EQ(firings, 1);
}

// The real scheduler on the real clock: the event loop fires a zero-interval
// timer soon after it is started.
TEST(GreenTimerEventLoopTest, FiresFromTheThreadEventLoop)
{
    GreenTimer timer;
    timer.setSingleShot(true);
    QSignalSpy spy(&timer, &GreenTimer::timeout);
    timer.start(0);
    // No clock is injected here; spy.wait() runs the thread's event loop for up to 5000 ms.
    EXPECT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(timer.isActive());
}

} // namespace
