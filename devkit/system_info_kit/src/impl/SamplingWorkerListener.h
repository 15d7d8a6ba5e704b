#pragma once

#include "impl/SamplingWorker.h"

namespace system_info_kit_impl {

// Wires a monitor to its worker: the worker starts now if it was idle, and
// is told to look again once the monitor is gone, posted, so that the
// monitor's own connection no longer counts by then.
inline void attachToWorker(QObject* monitor, SamplingWorker* worker)
{
    QObject::connect(monitor, &QObject::destroyed, worker, [worker] {
        QMetaObject::invokeMethod(worker, &SamplingWorker::updateRunning, Qt::QueuedConnection);
    });
    worker->updateRunning();
}

} // namespace system_info_kit_impl
