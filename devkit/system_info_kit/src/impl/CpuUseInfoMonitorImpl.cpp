/*
 * Connects each CPU monitor to the single process-wide CpuUseInfoWorker: a queued connection
 * delivers each sample to the monitor's thread, where the monitor stores it and emits changed().
 */
#include "impl/CpuUseInfoMonitorImpl.h"

#include "impl/CpuUseInfoWorker.h"
#include "impl/SamplingWorkerListener.h"

CpuUseInfoMonitor::CpuUseInfoMonitor(QObject* parent)
    : QObject(parent)
{
}

CpuUseInfoMonitor* CpuUseInfoMonitor::create(QObject* parent)
{
    return new system_info_kit_impl::CpuUseInfoMonitorImpl(parent);
}

namespace system_info_kit_impl {

CpuUseInfoMonitorImpl::CpuUseInfoMonitorImpl(QObject* parent)
    : CpuUseInfoMonitor(parent)
{
    CpuUseInfoWorker* worker = CpuUseInfoWorker::instance();
    // Registering the type lets the queued connection copy CpuUseInfo values across threads.
    qRegisterMetaType<CpuUseInfo>("CpuUseInfo");
    connect(worker, &CpuUseInfoWorker::cpuUseInfoChanged, this, &CpuUseInfoMonitorImpl::onCpuUseInfoChanged,
        Qt::QueuedConnection);
    attachToWorker(this, worker);
}

void CpuUseInfoMonitorImpl::onCpuUseInfoChanged(const CpuUseInfo& info)
{
    m_info = info;
    emit changed();
}

} // namespace system_info_kit_impl
