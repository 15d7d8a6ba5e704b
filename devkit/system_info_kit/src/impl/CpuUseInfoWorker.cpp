#include "impl/CpuUseInfoWorker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaMethod>

#include <algorithm>

namespace system_info_kit_impl {

CpuUseInfoWorker::CpuUseInfoWorker()
    : SamplingWorker(nullptr)
{
    setObjectName("CpuUseInfoWorker");
    // updateRunning() is posted to the worker object: keep it on the thread
    // whose event loop runs as long as the process.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

CpuUseInfoWorker::~CpuUseInfoWorker()
{
    // Here, not in the base: the thread calls into this class.
    if (isRunning())
        stop();
}

CpuUseInfoWorker* CpuUseInfoWorker::instance()
{
    static CpuUseInfoWorker worker;
    return &worker;
}

bool CpuUseInfoWorker::hasListeners() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&CpuUseInfoWorker::cpuUseInfoChanged));
}

void CpuUseInfoWorker::sampleAndEmit()
{
    emit cpuUseInfoChanged(sample());
}

CpuUseInfo CpuUseInfoWorker::sample()
{
    Times current;
    if (!SystemReadings::readSystemTimes(&current.system)) {
        qCritical() << "Error on GetSystemTimes call";
        return CpuUseInfo();
    }
    if (!SystemReadings::readProcessTimes(&current.process)) {
        qCritical() << "Error on GetProcessTimes call";
        return CpuUseInfo();
    }
    if (!SystemReadings::readMainThreadTimes(&current.mainThread)) {
        qCritical() << "Error on GetThreadTimes call";
        return CpuUseInfo();
    }
    const CpuUseInfo info = cpuUseBetween(m_previous, current);
    m_previous = current;
    return info;
}

CpuUseInfo CpuUseInfoWorker::cpuUseBetween(const Times& previous, const Times& current)
{
    const double total = double(current.system.kernel - previous.system.kernel)
        + double(current.system.user - previous.system.user);
    const double idle = double(current.system.idle - previous.system.idle);
    const double process = double(current.process.kernel - previous.process.kernel)
        + double(current.process.user - previous.process.user);
    const double thread = double(current.mainThread.kernel - previous.mainThread.kernel)
        + double(current.mainThread.user - previous.mainThread.user);

    // The kernel's iowait count may go backwards between two readings, and
    // times counted in whole clock ticks round apart: keep every share a
    // percentage.
    const auto percent = [](double share) { return std::clamp(share * 100, 0.0, 100.0); };
    const double totalCpuUse = total > 0 ? percent(1 - idle / total) : 0;
    // Each share also needs a base that grew: times counted in whole clock
    // ticks can show process time in a sample where the machine shows none.
    const double processCpuUse = process > 0 && total > 0 ? percent(process / total) : 0;
    const double mainThreadCpuUse = thread > 0 && process > 0 ? percent(thread / process) : 0;
    return CpuUseInfo(totalCpuUse, processCpuUse, mainThreadCpuUse);
}

} // namespace system_info_kit_impl
