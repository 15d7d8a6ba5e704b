#pragma once

#include "health/HalvetServerHealth.h"

#include <QObject>
#include <QString>

#include <functional>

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
    // UTC milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    // Watches the engine's database file and the attachments folder.
    HalvetServerHealthProbe(Engine* engine, const QString& attachmentsDirPath, QObject* parent);

    // The last sample, renewed first when more than a second has passed
    // since it was taken.
    const HalvetServerHealth& health();

    // For tests: the clock read for the uptime and the sampling times.
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    HalvetServerHealth sample(qint64 nowUtcMillis) const;

    Clock m_clock;
    HalvetServerHealth m_lastHealth;
    qint64 m_startTimeUtcMillis;
    qint64 m_lastSamplingTimeUtcMillis = 0;
    CpuUseInfoMonitor* m_cpuMonitor;
    DiskUseInfoMonitor* m_databaseDiskMonitor;
    DiskUseInfoMonitor* m_attachmentsDiskMonitor;
};
