#pragma once

#include "impl/ExecutionMonitorImpl.h"

#include <QtGlobal>

#include <csignal>

namespace execution_monitor_impl {

// Fault reporting of one thread on POSIX: the fault signals of the process
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP) are caught once for the whole
// process, and each thread that reports faults has an alternate signal stack
// of its own, so that a thread that used up its stack can still report it.
// The handler reports a fault only in a thread whose context has a current
// monitor; in any other thread it puts the previous action of the signal
// back and lets the fault take its course.
class ThreadFaultContext
{
public:
    // The calling thread's context, made on first use (which sets up the
    // thread's alternate signal stack and, once per process, the handlers).
    // Deleted when the thread ends.
    static ThreadFaultContext* forCurrentThread();
    // The calling thread's context, or null; safe inside a signal handler.
    static ThreadFaultContext* existing();

    ~ThreadFaultContext();
    ThreadFaultContext(const ThreadFaultContext&) = delete;
    ThreadFaultContext& operator=(const ThreadFaultContext&) = delete;

    ExecutionMonitorImpl* current() const { return m_current; }
    void setCurrent(ExecutionMonitorImpl* monitor) { m_current = monitor; }

    // Whether a memory fault at address means the thread ran out of stack:
    // the address lies in the guard area just below the thread's stack.
    bool isStackGuardAddress(quintptr address) const;

    // The rule of isStackGuardAddress for given stack bounds.
    static bool isInStackGuard(quintptr address, quintptr stackLow, quintptr guardSize);

private:
    ThreadFaultContext();
    static void onFaultSignal(int signalNumber, siginfo_t* info, void* context);

    ExecutionMonitorImpl* m_current = nullptr;
    // The alternate signal stack the thread had before, put back at the end.
    stack_t m_previousAltStack {};
    void* m_altStack = nullptr;
    size_t m_altStackSize = 0;
    // Lowest usable address of the thread's stack and the guard size below it.
    quintptr m_stackLow = 0;
    quintptr m_guardSize = 0;
};

// Makes itself the current monitor of its thread and puts the previous one
// back when destroyed.
class ExecutionMonitorImplPosix : public ExecutionMonitorImpl
{
public:
    ExecutionMonitorImplPosix();
    ~ExecutionMonitorImplPosix() override;

private:
    ExecutionMonitorImpl* m_previous = nullptr;
};

} // namespace execution_monitor_impl
