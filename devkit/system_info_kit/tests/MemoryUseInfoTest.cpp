/*
 * Checks MemoryUseInfo::current() against free -b and ps, and the text form of null and filled
 * values.
 */
#include "MemoryUseInfo.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QStringList toolOutputLines(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Output is read even if the tool failed or timed out; the checks on the field count and on a
    // positive size catch that.
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(MemoryUseInfoTest, AgreesWithFreeAndPs)
{
    const MemoryUseInfo info = MemoryUseInfo::current();
    ASSERT_FALSE(info.isNull());

    // "Mem:  total used free shared buff/cache available"
    const QStringList mem = toolOutputLines("free", { "-b" }).value(1).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(mem.size(), 7);
    // Total must equal free's exactly; available may drift by 5% of total, as memory changes
    // between the two reads.
    EXPECT_EQ(info.totalPhysicalMemory(), mem[1].toLongLong());
    EXPECT_NEAR(double(info.availablePhysicalMemory()), mem[6].toDouble(), 0.05 * mem[1].toDouble());

    // ps reports resident size in KiB, hence the factor 1024.
    const qint64 rssBytes
        = toolOutputLines("ps", { "-o", "rss=", "-p", QString::number(QCoreApplication::applicationPid()) })
              .value(0)
              .trimmed()
              .toLongLong()
        * 1024;
    ASSERT_GT(rssBytes, 0);
    // The tolerance is 20% of the resident size or 32 MiB, whichever is larger.
    EXPECT_NEAR(double(info.processWorkingSet()), double(rssBytes), std::max(0.2 * rssBytes, 32.0 * 1048576));
    EXPECT_LE(info.availablePhysicalMemory(), info.totalPhysicalMemory());
}

TEST(MemoryUseInfoTest, TextForm)
{
    EXPECT_EQ(MemoryUseInfo().toString().toStdString(), "MemoryUseInfo[Null]");
    EXPECT_EQ(MemoryUseInfo(8, 4, 2).toString().toStdString(),
        "MemoryUseInfo[m_totalPhysicalMemory=8, m_availablePhysicalMemory=4, "
        "m_processWorkingSet=2]");
}

} // namespace
