#pragma once

#include "CpuUseInfo.h"

#include <QObject>

// CPU use of the machine, the process and its main thread, sampled once a
// second on one process-wide worker thread while any monitor exists. info()
// is null until the first sample arrives, about when the first monitor is
// created. Create and use monitors on the main thread.
class CpuUseInfoMonitor : public QObject
{
    Q_OBJECT

public:
    // A monitor fed by the process-wide worker; owned by the parent.
    static CpuUseInfoMonitor* create(QObject* parent = nullptr);

    virtual CpuUseInfo info() const = 0;

signals:
    // A new sample is in info().
    void changed();

protected:
    explicit CpuUseInfoMonitor(QObject* parent);
};
