#pragma once

#include <QMetaType>
#include <QString>

// Physical memory of the machine and this process's working set (resident
// memory), in bytes. Null by default and after a failed reading.
class MemoryUseInfo
{
public:
    MemoryUseInfo() = default;
    MemoryUseInfo(qint64 totalPhysicalMemory, qint64 availablePhysicalMemory, qint64 processWorkingSet);

    // Reads the figures now, on the calling thread (any thread); a failed
    // reading logs a critical line and gives a null value.
    static MemoryUseInfo current();

    bool isNull() const { return m_isNull; }
    qint64 totalPhysicalMemory() const { return m_totalPhysicalMemory; }
    qint64 availablePhysicalMemory() const { return m_availablePhysicalMemory; }
    qint64 processWorkingSet() const { return m_processWorkingSet; }

    QString toString() const;

private:
    bool m_isNull = true;
    qint64 m_totalPhysicalMemory = 0;
    qint64 m_availablePhysicalMemory = 0;
    qint64 m_processWorkingSet = 0;
};

Q_DECLARE_METATYPE(MemoryUseInfo)
