/*
 * Builds the server's health figures on request from a CPU monitor, two disk monitors and a
 * one-off memory reading. It caches the result, so that calls within SamplingIntervalMillis of the
 * last sample return the same object. The uptime counts from the clock reading taken at
 * construction.
 */
#include "HalvetServerHealthProbe.h"

#include "CpuUseInfoMonitor.h"
#include "DiskUseInfoMonitor.h"
#include "Engine.h"
#include "MemoryUseInfo.h"

HalvetServerHealthProbe::HalvetServerHealthProbe(
    Engine* engine, const QString& attachmentsDirPath, QObject* parent)
    : QObject(parent)
    , m_startTimeUtcMillis(m_clock.nowMillis())
    , m_cpuMonitor(CpuUseInfoMonitor::create(this))
    , m_databaseDiskMonitor(DiskUseInfoMonitor::create(engine->databaseFilePathName(), this))
    , m_attachmentsDiskMonitor(DiskUseInfoMonitor::create(attachmentsDirPath, this))
{
}

const HalvetServerHealth& HalvetServerHealthProbe::health()
{
    const qint64 now = m_clock.nowMillis();
    // Strictly greater: with the last sample at 5000, a call at 6000 returns the cached figures
    // and one at 6001 samples anew. While the clock reads over a second, the first call always
    // samples, since the last time starts at 0.
    if (now - m_lastSamplingTimeUtcMillis > SamplingIntervalMillis) {
        m_lastSamplingTimeUtcMillis = now;
        m_lastHealth = sample(m_clock.nowMillis());
    }
    return m_lastHealth;
}

HalvetServerHealth HalvetServerHealthProbe::sample(qint64 nowUtcMillis) const
{
    const DiskUseInfo database = m_databaseDiskMonitor->info();
    const DiskUseInfo attachments = m_attachmentsDiskMonitor->info();
    const CpuUseInfo cpu = m_cpuMonitor->info();
    const MemoryUseInfo memory = MemoryUseInfo::current();
    // The database figures pair the volume's total bytes with the file's size, while the
    // attachments folder gives only its own size.
    return HalvetServerHealth(nowUtcMillis - m_startTimeUtcMillis, nowUtcMillis, database.bytesTotal(),
        database.pathSize(), attachments.pathSize(), memory.totalPhysicalMemory(),
        memory.availablePhysicalMemory(), memory.processWorkingSet(), cpu.totalCpuUse(), cpu.processCpuUse(),
        cpu.mainThreadCpuUse(), 0, 0, 0, 0);
}
