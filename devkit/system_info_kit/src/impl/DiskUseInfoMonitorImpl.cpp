/*
 * Connects each disk monitor to the worker of its path: the base constructor stores the path with
 * native separators, that text picks the shared worker, and queued deliveries store each sample
 * and emit changed().
 */
#include "impl/DiskUseInfoMonitorImpl.h"

#include "impl/DiskUseInfoWorker.h"
#include "impl/SamplingWorkerListener.h"

#include <QDir>

DiskUseInfoMonitor::DiskUseInfoMonitor(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(QDir::toNativeSeparators(path))
{
}

DiskUseInfoMonitor* DiskUseInfoMonitor::create(const QString& path, QObject* parent)
{
    return new system_info_kit_impl::DiskUseInfoMonitorImpl(path, parent);
}

namespace system_info_kit_impl {

DiskUseInfoMonitorImpl::DiskUseInfoMonitorImpl(const QString& path, QObject* parent)
    : DiskUseInfoMonitor(path, parent)
{
    // The worker is looked up by the converted path, so spellings that differ only in separators
    // share one worker, while any other difference in the text gets its own worker.
    DiskUseInfoWorker* worker = DiskUseInfoWorker::instanceFor(this->path());
    qRegisterMetaType<DiskUseInfo>("DiskUseInfo");
    connect(worker, &DiskUseInfoWorker::diskUseInfoChanged, this,
        &DiskUseInfoMonitorImpl::onDiskUseInfoChanged, Qt::QueuedConnection);
    attachToWorker(this, worker);
}

void DiskUseInfoMonitorImpl::onDiskUseInfoChanged(const DiskUseInfo& info)
{
    m_info = info;
    emit changed();
}

} // namespace system_info_kit_impl
