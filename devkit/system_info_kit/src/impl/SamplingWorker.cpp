/*
 * Runs the sampling thread only while someone listens: updateRunning() starts or stops it, and
 * run() keeps a timer on the worker thread that samples each interval inside the monitored event
 * loop until interruption is requested.
 */
#include "impl/SamplingWorker.h"

#include <QDebug>
#include <QTimer>

namespace system_info_kit_impl {

SamplingWorker::SamplingWorker(QObject* parent)
    : MonitoredThread(parent)
{
}

void SamplingWorker::updateRunning()
{
    const bool listened = hasListeners();
    if (listened && !isRunning()) {
        start(QThread::LowestPriority);
    } else if (!listened) {
        if (isRunning())
            stop();
        onNoListeners();
    }
}

void SamplingWorker::stop()
{
    requestInterruption();
    quit();
    if (!wait(StopWaitMillis)) {
        qWarning() << "Thread has not ended yet; waiting...";
        wait();
    }
}

void SamplingWorker::run()
{
    // Created here, so both live on the worker thread and fire there.
    QTimer timer;
    timer.setInterval(SampleIntervalMillis);
    connect(&timer, &QTimer::timeout, &timer, [this] { takeSample(); });
    timer.start();
    // Queued, so one sample comes as soon as the event loop starts rather than a full interval
    // later.
    QMetaObject::invokeMethod(
        &timer, [this] { takeSample(); }, Qt::QueuedConnection);
    // The event loop, under the execution monitor.
    MonitoredThread::run();
}

void SamplingWorker::takeSample()
{
    if (!isInterruptionRequested())
        sampleAndEmit();
}

} // namespace system_info_kit_impl
