#pragma once

#include <QThread>

// A thread whose event loop runs under ExecutionMonitor::execute, so a fault
// in anything it runs ends in a crash report naming the thread (by default
// "MonitoredThread").
class MonitoredThread : public QThread
{
    Q_OBJECT

public:
    explicit MonitoredThread(QObject* parent = nullptr);

protected:
    void run() override;
};
