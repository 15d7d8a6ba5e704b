/*
 * Holds one sample of server resource figures and renders it as text. The constructor marks the
 * sample non-null and stores every figure as passed, with no check of ranges or of how figures
 * relate, such as free RAM exceeding total RAM. toString lists all fifteen figures after the null
 * flag, in declaration order, through ToStringBuilder; only the three CPU percentages are first
 * turned into text.
 */
#include "health/HalvetServerHealth.h"

#include "prime/ToStringBuilder.h"

// The network rates are qint32 while the sizes and times are qint64, so a wider value passed for a
// rate is converted to qint32 at the call.
HalvetServerHealth::HalvetServerHealth(qint64 serverUptimeInMillis, qint64 samplingTimestampInMillis,
    qint64 totalDiskSpaceInBytes, qint64 diskSpaceUsedByDatabaseInBytes,
    qint64 diskSpaceUsedByAttachmentsInBytes, qint64 totalRamInBytes, qint64 freeRamInBytes,
    qint64 ramUsedByCurrentProcessInBytes, double totalCpuUsageInPercents,
    double cpuUsageByCurrentProcessInPercents, double cpuUsageByMainThreadInPercents,
    qint32 tcpDataInputInBytesPerSecond, qint32 tcpDataOutputInBytesPerSecond,
    qint32 udpDataInputInBytesPerSecond, qint32 udpDataOutputInBytesPerSecond)
    : m_isNull(false)
    , m_serverUptimeInMillis(serverUptimeInMillis)
    , m_samplingTimestampInMillis(samplingTimestampInMillis)
    , m_totalDiskSpaceInBytes(totalDiskSpaceInBytes)
    , m_diskSpaceUsedByDatabaseInBytes(diskSpaceUsedByDatabaseInBytes)
    , m_diskSpaceUsedByAttachmentsInBytes(diskSpaceUsedByAttachmentsInBytes)
    , m_totalRamInBytes(totalRamInBytes)
    , m_freeRamInBytes(freeRamInBytes)
    , m_ramUsedByCurrentProcessInBytes(ramUsedByCurrentProcessInBytes)
    , m_totalCpuUsageInPercents(totalCpuUsageInPercents)
    , m_cpuUsageByCurrentProcessInPercents(cpuUsageByCurrentProcessInPercents)
    , m_cpuUsageByMainThreadInPercents(cpuUsageByMainThreadInPercents)
    , m_tcpDataInputInBytesPerSecond(tcpDataInputInBytesPerSecond)
    , m_tcpDataOutputInBytesPerSecond(tcpDataOutputInBytesPerSecond)
    , m_udpDataInputInBytesPerSecond(udpDataInputInBytesPerSecond)
    , m_udpDataOutputInBytesPerSecond(udpDataOutputInBytesPerSecond)
{
}

QString HalvetServerHealth::toString() const
{
    // General notation, six significant digits: 12.5, 0.333333.
    const auto percent = [](double value) { return QString::number(value, 'g', 6); };
    // The class name is written literally here, unlike the chart's toString, which derives it from
    // a method name.
    ToStringBuilder b(QStringLiteral("HalvetServerHealth"));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_serverUptimeInMillis"), m_serverUptimeInMillis);
    b.add(QStringLiteral("m_samplingTimestampInMillis"), m_samplingTimestampInMillis);
    b.add(QStringLiteral("m_totalDiskSpaceInBytes"), m_totalDiskSpaceInBytes);
    b.add(QStringLiteral("m_diskSpaceUsedByDatabaseInBytes"), m_diskSpaceUsedByDatabaseInBytes);
    b.add(QStringLiteral("m_diskSpaceUsedByAttachmentsInBytes"), m_diskSpaceUsedByAttachmentsInBytes);
    b.add(QStringLiteral("m_totalRamInBytes"), m_totalRamInBytes);
    b.add(QStringLiteral("m_freeRamInBytes"), m_freeRamInBytes);
    b.add(QStringLiteral("m_ramUsedByCurrentProcessInBytes"), m_ramUsedByCurrentProcessInBytes);
    // Example: 99.99999 becomes "100" and 1234567 becomes "1.23457e+06", since 'g' keeps six
    // significant digits and switches to exponent form when the exponent reaches the precision.
    b.add(QStringLiteral("m_totalCpuUsageInPercents"), percent(m_totalCpuUsageInPercents));
    b.add(QStringLiteral("m_cpuUsageByCurrentProcessInPercents"),
        percent(m_cpuUsageByCurrentProcessInPercents));
    b.add(QStringLiteral("m_cpuUsageByMainThreadInPercents"), percent(m_cpuUsageByMainThreadInPercents));
    b.add(QStringLiteral("m_tcpDataInputInBytesPerSecond"), m_tcpDataInputInBytesPerSecond);
    b.add(QStringLiteral("m_tcpDataOutputInBytesPerSecond"), m_tcpDataOutputInBytesPerSecond);
    b.add(QStringLiteral("m_udpDataInputInBytesPerSecond"), m_udpDataInputInBytesPerSecond);
    b.add(QStringLiteral("m_udpDataOutputInBytesPerSecond"), m_udpDataOutputInBytesPerSecond);
    return b.toString();
}
