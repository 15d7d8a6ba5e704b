#pragma once

#include <QString>

#include <functional>

namespace execution_monitor_impl {
class ExecutionMonitorImpl;
}

// Guards the long-running bodies of the process. An exception escaping a
// body is logged and turned into a result; a hardware fault (bad memory
// access, stack overflow, division by zero, illegal instruction, trap) in a
// thread that has run a body under the monitor becomes a crash report handed
// to the crash-report handler, after which the process ends at once with
// CrashExitStatus: no destructor, exit handler or event loop runs.
//
// A fault in a thread that never ran execute keeps the system's default
// action (for a memory fault: killed by the signal).
class ExecutionMonitor
{
public:
    using CrashReportHandler = std::function<void(const QString& report)>;

    // The exit status of a process ended by a crash report.
    static constexpr int CrashExitStatus = 7;

    ExecutionMonitor() = delete;

    // Runs body on the calling thread. Returns 0 when it returned and 1 when
    // an exception escaped it; that exception is logged at critical level
    // ("std::exception: " and its text, or "Unexpected exception"). The first
    // call on a thread starts fault reporting for that thread, for the rest of
    // its life.
    static int execute(const std::function<void()>& body);

    // Runs body like execute and returns what it returned, or 1 when an
    // exception escaped it. For bodies whose value is an exit code, such as
    // the main event loop: a loop that ends by an exception must not end the
    // process with code 0.
    static int executeForExitCode(const std::function<int()>& body);

    // Replaces the process-wide crash-report handler. Set it once before any
    // other thread exists; without one, reports go to the log at critical
    // level.
    static void setCrashReportHandler(CrashReportHandler handler);

    // Reads a 64-bit value at address 16, which faults in the calling thread.
    static void simulateCrashInCurrentThread();
    // Starts a new monitored thread named
    // "ExecutionMonitorCrashSimulatorWorkerThread" that faults at once;
    // returns without waiting.
    static void simulateCrashInWorkerThread();

private:
    friend class execution_monitor_impl::ExecutionMonitorImpl;
    static const CrashReportHandler& crashReportHandler();
};
