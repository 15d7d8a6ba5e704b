#pragma once

#include "MonitoredThread.h"

namespace system_info_kit_impl {

// The thread behind a monitor: runs while anyone listens to its signal and
// takes a sample at once and then every second, under the execution monitor.
// The object itself lives on the thread that created it (the main thread);
// only the sampling runs on the worker thread.
class SamplingWorker : public MonitoredThread
{
    Q_OBJECT

public:
    static constexpr int SampleIntervalMillis = 1000;
    static constexpr int StopWaitMillis = 2000;

    // Starts the thread (lowest priority) when someone listens and it is not
    // running; stops it when no one listens.
    void updateRunning();
    // Asks the thread to end and waits until it has. The sampling checks the
    // request between entries of a directory walk, so this returns soon; a
    // thread is never terminated, which could leave a lock held (the
    // logger's, the heap's) for the rest of the process.
    void stop();

protected:
    explicit SamplingWorker(QObject* parent);

    void run() override;
    // Takes one sample and emits it, on the worker thread.
    virtual void sampleAndEmit() = 0;
    virtual bool hasListeners() const = 0;
    // After updateRunning() found no listener (the thread is stopped).
    virtual void onNoListeners() { }

private:
    void takeSample();
};

} // namespace system_info_kit_impl
