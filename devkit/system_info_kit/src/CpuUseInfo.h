#pragma once

#include <QMetaType>
#include <QString>

// One CPU-use sample, in percent: the busy share of all processors of the
// machine, this process's share of all processors' time, and the main
// thread's share of this process's time. Null by default and after a failed
// sample (null values carry zeros).
class CpuUseInfo
{
public:
    CpuUseInfo() = default;
    CpuUseInfo(double totalCpuUse, double processCpuUse, double mainThreadCpuUse);

    bool isNull() const { return m_isNull; }
    double totalCpuUse() const { return m_totalCpuUse; }
    double processCpuUse() const { return m_processCpuUse; }
    double mainThreadCpuUse() const { return m_mainThreadCpuUse; }

    QString toString() const;

private:
    bool m_isNull = true;
    double m_totalCpuUse = 0;
    double m_processCpuUse = 0;
    double m_mainThreadCpuUse = 0;
};

Q_DECLARE_METATYPE(CpuUseInfo)
