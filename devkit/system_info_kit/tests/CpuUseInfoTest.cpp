#include "CpuUseInfoMonitor.h"
#include "impl/CpuUseInfoWorker.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using system_info_kit_impl::CpuUseInfoWorker;

namespace {

TEST(CpuUseInfoTest, SharesBetweenTwoReadings)
{
    using Times = CpuUseInfoWorker::Times;
    // system {idle, kernel (with idle), user}, process {kernel, user},
    // main thread {kernel, user}
    const Times start { { 1000, 3000, 1000 }, { 100, 100 }, { 50, 50 } };
    struct Case
    {
        const char* name;
        Times current;
        double total, process, mainThread;
    };
    const Case cases[] = {
        { "a quarter idle, the process a tenth, its main thread half of it",
            { { 1250, 3500, 1500 }, { 200, 200 }, { 100, 100 } }, 75, 20, 50 },
        { "first reading: averages since start", start, 75, 5, 50 },
        { "no process time passed", { { 1500, 3500, 1500 }, { 100, 100 }, { 50, 50 } }, 50, 0, 0 },
        { "process time but no main-thread time", { { 1500, 3500, 1500 }, { 150, 100 }, { 50, 50 } }, 50, 5,
            0 },
        { "no time passed at all", start, 0, 0, 0 },
        { "main-thread time without process time (tick rounding)",
            { { 1500, 3500, 1500 }, { 100, 100 }, { 60, 50 } }, 50, 0, 0 },
        { "process time without machine time (tick rounding)",
            { { 1000, 3000, 1000 }, { 110, 100 }, { 60, 50 } }, 0, 0, 100 },
        { "idle count went backwards (iowait)", { { 900, 3500, 1500 }, { 100, 100 }, { 50, 50 } }, 100, 0,
            0 },
        { "idle grew more than the machine's time", { { 2500, 3500, 1500 }, { 100, 100 }, { 50, 50 } }, 0, 0,
            0 },
        { "process ticks above the machine's", { { 1005, 3010, 1000 }, { 150, 100 }, { 50, 50 } }, 50, 100,
            0 },
        { "main-thread ticks above the process's", { { 1500, 3500, 1500 }, { 110, 100 }, { 70, 50 } }, 50, 1,
            100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Times previous = std::string(c.name).starts_with("first") ? Times {} : start;
        const CpuUseInfo info = CpuUseInfoWorker::cpuUseBetween(previous, c.current);
        EXPECT_FALSE(info.isNull());
        EXPECT_DOUBLE_EQ(info.totalCpuUse(), c.total);
        EXPECT_DOUBLE_EQ(info.processCpuUse(), c.process);
        EXPECT_DOUBLE_EQ(info.mainThreadCpuUse(), c.mainThread);
    }
}

TEST(CpuUseInfoTest, TextForm)
{
    EXPECT_EQ(CpuUseInfo().toString().toStdString(), "CpuUseInfo[Null]");
    EXPECT_EQ(CpuUseInfo(12.5, 3, 99.999).toString().toStdString(),
        "CpuUseInfo[m_totalCpuUse=12.50, m_processCpuUse=3.00, m_mainThreadCpuUse=100.00]");
}

// Spins the calling thread for the time given.
void spin(int millis)
{
    QElapsedTimer timer;
    timer.start();
    volatile quint64 sink = 0;
    while (timer.elapsed() < millis)
        sink = sink + 1;
}

// The live monitor, sampled by the real worker. Samples come once a second,
// so these wait for a few; the bounds are wide, as other processes share the
// machine.
class CpuUseInfoMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_monitor.reset(CpuUseInfoMonitor::create());
        QObject::connect(
            m_monitor.get(), &CpuUseInfoMonitor::changed, [this] { m_samples.push_back(m_monitor->info()); });
    }

    // Processes events until `count` more samples have arrived.
    bool waitForSamples(size_t count)
    {
        const size_t target = m_samples.size() + count;
        QSignalSpy spy(m_monitor.get(), &CpuUseInfoMonitor::changed);
        while (m_samples.size() < target) {
            if (!spy.wait(10000))
                return false;
        }
        return true;
    }

    std::unique_ptr<CpuUseInfoMonitor> m_monitor;
    std::vector<CpuUseInfo> m_samples;
};

TEST_F(CpuUseInfoMonitorTest, SamplesArriveAndStayInRange)
{
    EXPECT_TRUE(m_monitor->info().isNull());
    ASSERT_TRUE(waitForSamples(2));
    for (const CpuUseInfo& info : m_samples) {
        SCOPED_TRACE(info.toString().toStdString());
        EXPECT_FALSE(info.isNull());
        for (double share : { info.totalCpuUse(), info.processCpuUse(), info.mainThreadCpuUse() }) {
            EXPECT_GE(share, 0);
            EXPECT_LE(share, 101);
        }
        // The process is part of the machine (clock ticks round both).
        EXPECT_LE(info.processCpuUse(), info.totalCpuUse() + 10);
    }
}

TEST_F(CpuUseInfoMonitorTest, BusyMainThreadShowsAsSuchAndABusyHelperDoesNot)
{
    ASSERT_TRUE(waitForSamples(1));

    // The main thread spins without serving events: the samples taken
    // meanwhile queue up, and one covers a whole second of spinning.
    m_samples.clear();
    spin(2300);
    ASSERT_TRUE(waitForSamples(1));
    double busiestMain = 0;
    for (const CpuUseInfo& info : m_samples)
        busiestMain = std::max(busiestMain, info.mainThreadCpuUse());
    EXPECT_GT(busiestMain, 60);

    // A helper thread spins while the main thread waits in its event loop.
    std::atomic_bool stop = false;
    std::thread helper([&] {
        while (!stop)
            spin(10);
    });
    m_samples.clear();
    const bool sampled = waitForSamples(2); // the second covers a whole second
    stop = true;
    helper.join();
    ASSERT_TRUE(sampled);
    const CpuUseInfo whileHelperSpun = m_samples.back();
    SCOPED_TRACE(whileHelperSpun.toString().toStdString());
    EXPECT_LT(whileHelperSpun.mainThreadCpuUse(), 40);
    EXPECT_GT(whileHelperSpun.processCpuUse(), 0);
    EXPECT_GT(whileHelperSpun.totalCpuUse(), 0);
}

TEST(CpuUseInfoWorkerTest, RunsWhileAMonitorListens)
{
    CpuUseInfoWorker* worker = CpuUseInfoWorker::instance();
    auto first = std::unique_ptr<CpuUseInfoMonitor>(CpuUseInfoMonitor::create());
    auto second = std::unique_ptr<CpuUseInfoMonitor>(CpuUseInfoMonitor::create());
    EXPECT_TRUE(worker->isRunning());
    first.reset();
    QCoreApplication::processEvents(); // the posted check after a monitor goes
    EXPECT_TRUE(worker->isRunning());
    second.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(worker->isRunning());
    EXPECT_EQ(CpuUseInfoWorker::instance(), worker);

    // A new monitor starts it again.
    auto third = std::unique_ptr<CpuUseInfoMonitor>(CpuUseInfoMonitor::create());
    EXPECT_TRUE(worker->isRunning());
    QSignalSpy spy(third.get(), &CpuUseInfoMonitor::changed);
    EXPECT_TRUE(spy.wait(10000));
    EXPECT_FALSE(third->info().isNull());
}

} // namespace
