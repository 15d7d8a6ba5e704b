#include "prime/EventLoopFreezeLogger.h"

#include "LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Names the current thread for the life of the object.
class ThreadName
{
public:
    explicit ThreadName(const QString& name)
        : m_previous(QThread::currentThread()->objectName())
    {
        QThread::currentThread()->setObjectName(name);
    }
    ~ThreadName() { QThread::currentThread()->setObjectName(m_previous); }

private:
    QString m_previous;
};

TEST(EventLoopFreezeLoggerTest, ReportsTicksLaterThanTheTolerance)
{
    struct Case
    {
        QString threadName;
        qint64 sincePreviousTick;
        QStringList warnings;
    };
    const Case cases[] = {
        { "MainThread", 100, {} },
        { "MainThread", 200, {} },
        { "MainThread", 201, { "Freeze for 101 millis in \"MainThread\"" } },
        { "MainThread", 250, { "Freeze for 150 millis in \"MainThread\"" } },
        { "MainThread", 60100, { "Freeze for 60000 millis in \"MainThread\"" } },
        { "", 201, { "Freeze for 101 millis in \"\"" } },
        // A clock set back gives a negative delay.
        { "MainThread", -5000, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sincePreviousTick);
        ThreadName name(c.threadName);
        qint64 now = 1'700'000'000'000;
        EventLoopFreezeLogger logger([&now] { return now; }, nullptr);
        LogCapture log;
        now += c.sincePreviousTick;
        logger.onService();
        EXPECT_EQ(log.texts(QtWarningMsg), c.warnings);
        // The next tick measures from this one.
        log.clear();
        now += 100;
        logger.onService();
        EXPECT_TRUE(log.texts().isEmpty());
    }
}

TEST(EventLoopFreezeLoggerTest, ReportsABlockedEventLoop)
{
    ThreadName name("MainThread");
    LogCapture log;
    EventLoopFreezeLogger logger;
    // Block the loop once it runs; no tick can come during the block, so the
    // first tick after it is at least 450 ms after the one before.
    QTimer::singleShot(0, [] { QThread::msleep(450); });
    const QRegularExpression line("^Freeze for (\\d+) millis in \"MainThread\"$");
    QDeadlineTimer deadline(20000);
    QStringList warnings;
    while (warnings.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        warnings = log.texts(QtWarningMsg);
    }
    ASSERT_FALSE(warnings.isEmpty());
    const QRegularExpressionMatch match = line.match(warnings.first());
    ASSERT_TRUE(match.hasMatch()) << warnings.first().toStdString();
    EXPECT_GE(match.captured(1).toLongLong(), 450 - 100 - 100 + 1);
}

} // namespace
