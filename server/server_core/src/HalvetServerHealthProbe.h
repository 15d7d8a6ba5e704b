#pragma once

#include "MillisClock.h"
#include "health/HalvetServerHealth.h"

#include <QObject>
#include <QString>

class CpuUseInfoMonitor;
class DiskUseInfoMonitor;
class Engine;

// Assembles the server's health figures (uptime, disk, memory, CPU) for the
// health request. Samples at most once a second and otherwise returns its
// last sample. The disk and CPU figures come from monitors sampling on their
// own threads; until one has delivered, its figures read 0. The traffic
// figures are always 0: the server does not measure its traffic. Main thread
// only.
class HalvetServerHealthProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 SamplingIntervalMillis = 1000;
    // Watches the engine's database file and the attachments folder.
    HalvetServerHealthProbe(Engine* engine, const QString& attachmentsDirPath, QObject* parent);

    // The last sample, renewed first when more than a second has passed
    // since it was taken.
    const HalvetServerHealth& health();

    // For tests: the clock read for the uptime and the sampling times.
    void setClock(MillisClock::Source utcSource) { m_clock.setSource(std::move(utcSource)); }

private:
    HalvetServerHealth sample(qint64 nowUtcMillis) const;

    MillisClock m_clock { MillisClock::Utc };
    HalvetServerHealth m_lastHealth;
    qint64 m_startTimeUtcMillis;
    qint64 m_lastSamplingTimeUtcMillis = 0;
    CpuUseInfoMonitor* m_cpuMonitor;
    DiskUseInfoMonitor* m_databaseDiskMonitor;
    DiskUseInfoMonitor* m_attachmentsDiskMonitor;
};
