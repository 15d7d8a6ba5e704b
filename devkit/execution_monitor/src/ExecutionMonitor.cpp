#include "ExecutionMonitor.h"

#include "impl/ExecutionMonitorImplPosix.h"

#include <QDebug>
#include <QThread>

#include <exception>
#include <memory>

namespace {

ExecutionMonitor::CrashReportHandler& handlerSlot()
{
    static ExecutionMonitor::CrashReportHandler handler;
    return handler;
}

// The calling thread's monitor, made by its first execute and deleted when
// the thread ends.
thread_local std::unique_ptr<execution_monitor_impl::ExecutionMonitorImpl> t_monitor;

class ExecutionMonitorCrashSimulatorWorkerThread : public QThread
{
protected:
    void run() override
    {
        ExecutionMonitor::execute([] { ExecutionMonitor::simulateCrashInCurrentThread(); });
    }
};

} // namespace

int ExecutionMonitor::execute(const std::function<void()>& body)
{
    if (!t_monitor) {
        t_monitor = std::make_unique<execution_monitor_impl::ExecutionMonitorImplPosix>();
    }
    try {
        body();
        return 0;
    } catch (const std::exception& e) {
        qCritical().noquote() << "std::exception: " << e.what();
    } catch (...) {
        qCritical() << "Unexpected exception";
    }
    return 1;
}

int ExecutionMonitor::executeForExitCode(const std::function<int()>& body)
{
    int result = 0;
    if (execute([&] { result = body(); }) != 0) {
        return 1;
    }
    return result;
}

void ExecutionMonitor::setCrashReportHandler(CrashReportHandler handler)
{
    handlerSlot() = std::move(handler);
}

const ExecutionMonitor::CrashReportHandler& ExecutionMonitor::crashReportHandler()
{
    return handlerSlot();
}

void ExecutionMonitor::simulateCrashInCurrentThread()
{
    // The address is computed at run time so that no compiler sees (and
    // removes or diagnoses) a constant bad pointer.
    const quintptr base = QStringLiteral("0").toULongLong(nullptr, 10);
    const volatile qint64* value = reinterpret_cast<const volatile qint64*>(base + 16);
    qDebug() << *value;
}

void ExecutionMonitor::simulateCrashInWorkerThread()
{
    // Never deleted: the process ends in it.
    auto* thread = new ExecutionMonitorCrashSimulatorWorkerThread();
    thread->setObjectName(QStringLiteral("ExecutionMonitorCrashSimulatorWorkerThread"));
    thread->start(QThread::InheritPriority);
}
