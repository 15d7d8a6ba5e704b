#pragma once

#include <QString>

namespace execution_monitor_impl {

// One thread's fault reporting. While a thread owns one, a hardware fault in
// it is reported through onUnhandledException.
class ExecutionMonitorImpl
{
public:
    virtual ~ExecutionMonitorImpl() = default;

    // Builds the crash report (error text, thread name, call stack walked from
    // context, the faulting thread's saved registers or null for the current
    // point), hands it to the crash-report handler (or logs it at critical
    // level without one) and ends the process with
    // ExecutionMonitor::CrashExitStatus. Failures while the report is built or
    // delivered are swallowed; the process ends all the same.
    [[noreturn]] static void onUnhandledException(const QString& errorText, void* context);

    // The report text for the given parts, without any line end at its end.
    static QString composeReport(
        const QString& errorText, const QString& threadName, const QString& callStack);

protected:
    ExecutionMonitorImpl() = default;
};

} // namespace execution_monitor_impl
