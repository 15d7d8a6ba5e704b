/*
 * Builds MemoryUseInfo values, either from given figures or by reading the machine's physical
 * memory and this process's working set through SystemReadings, and prints them for logs.
 */
#include "MemoryUseInfo.h"

#include "impl/SystemReadings.h"
#include "prime/ToStringBuilder.h"

#include <QDebug>

using system_info_kit_impl::SystemReadings;

MemoryUseInfo::MemoryUseInfo(
    qint64 totalPhysicalMemory, qint64 availablePhysicalMemory, qint64 processWorkingSet)
    : m_isNull(false)
    , m_totalPhysicalMemory(totalPhysicalMemory)
    , m_availablePhysicalMemory(availablePhysicalMemory)
    , m_processWorkingSet(processWorkingSet)
{
}

MemoryUseInfo MemoryUseInfo::current()
{
    qint64 total = 0;
    qint64 available = 0;
    // A failed reading gives a default, null value rather than a partly filled one, so callers
    // need only check isNull().
    if (!SystemReadings::readPhysicalMemory(&total, &available)) {
        qCritical() << "Error on GlobalMemoryStatusEx call";
        return MemoryUseInfo();
    }
    qint64 workingSet = 0;
    if (!SystemReadings::readProcessWorkingSet(&workingSet)) {
        qCritical() << "Error on GetProcessMemoryInfo call";
        return MemoryUseInfo();
    }
    // Only here, after both readings succeeded, does current() return a non-null value.
    return MemoryUseInfo(total, available, workingSet);
}

QString MemoryUseInfo::toString() const
{
    ToStringBuilder builder("MemoryUseInfo");
    builder.add("m_isNull", m_isNull);
    builder.add("m_totalPhysicalMemory", m_totalPhysicalMemory);
    builder.add("m_availablePhysicalMemory", m_availablePhysicalMemory);
    builder.add("m_processWorkingSet", m_processWorkingSet);
    return builder.toString();
}
