/*
 * Builds CpuUseInfo samples and prints them; only the three-value constructor clears the null
 * flag, so a default-constructed value stays null.
 */
#include "CpuUseInfo.h"

#include "prime/ToStringBuilder.h"

CpuUseInfo::CpuUseInfo(double totalCpuUse, double processCpuUse, double mainThreadCpuUse)
    : m_isNull(false)
    , m_totalCpuUse(totalCpuUse)
    , m_processCpuUse(processCpuUse)
    , m_mainThreadCpuUse(mainThreadCpuUse)
{
}

QString CpuUseInfo::toString() const
{
    ToStringBuilder builder("CpuUseInfo");
    builder.add("m_isNull", m_isNull);
    // Percentages print with two decimals, so 12.3456 shows as 12.35.
    builder.add("m_totalCpuUse", QString::number(m_totalCpuUse, 'f', 2));
    builder.add("m_processCpuUse", QString::number(m_processCpuUse, 'f', 2));
    builder.add("m_mainThreadCpuUse", QString::number(m_mainThreadCpuUse, 'f', 2));
    return builder.toString();
}
