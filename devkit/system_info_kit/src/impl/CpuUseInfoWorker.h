#pragma once

#include "CpuUseInfo.h"
#include "impl/SamplingWorker.h"
#include "impl/SystemReadings.h"

namespace system_info_kit_impl {

// The one CPU sampler of the process. Each sample covers the time since the
// previous one; the first covers the time since the machine, the process and
// the main thread started.
class CpuUseInfoWorker : public SamplingWorker
{
    Q_OBJECT

public:
    // Raw times of one reading.
    struct Times
    {
        SystemCpuTimes system;
        CpuTimes process;
        CpuTimes mainThread;
    };

    // The process-wide worker, created on first use; lives until process exit.
    static CpuUseInfoWorker* instance();
    ~CpuUseInfoWorker() override;

    // The percentages between two readings; a share whose time base did not
    // grow is 0.
    static CpuUseInfo cpuUseBetween(const Times& previous, const Times& current);

signals:
    void cpuUseInfoChanged(const CpuUseInfo& info);

protected:
    void sampleAndEmit() override;
    bool hasListeners() const override;

private:
    CpuUseInfoWorker();
    // A null value, with a critical line, when a reading fails; the stored
    // previous reading then stays.
    CpuUseInfo sample();

    // Touched on the worker thread only.
    Times m_previous;
};

} // namespace system_info_kit_impl
