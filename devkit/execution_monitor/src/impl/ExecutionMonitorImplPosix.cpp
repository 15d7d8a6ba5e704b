#include "ExecutionMonitorImplPosix.h"

#include "impl/FaultCodes.h"

#include <array>
#include <mutex>

#include <execinfo.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace execution_monitor_impl {

namespace {

constexpr std::array<int, 5> FaultSignals = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP };

// Room for the report: it formats text, walks and symbolises the stack and
// writes files, all on this stack when the thread's own is used up.
constexpr size_t AltStackSize = 1024 * 1024;

// The main thread's stack has no guard page of its own: the kernel refuses
// to grow it past its limit, so a fault somewhat below its lowest address is
// an overflow too. A frame larger than this skips past the area and is
// reported as an access violation.
constexpr quintptr MinGuardArea = 1024 * 1024;

// Actions the fault signals had before ours, put back for threads that do
// not report faults. Written once before the handlers are installed.
struct sigaction g_previousActions[FaultSignals.size()];

// Trivially constructed, so reading it inside a signal handler is safe.
thread_local ThreadFaultContext* t_context = nullptr;

// Deletes the thread's context when the thread ends.
struct ThreadFaultContextOwner
{
    ~ThreadFaultContextOwner()
    {
        delete t_context;
        t_context = nullptr;
    }
};
thread_local ThreadFaultContextOwner t_contextOwner;

void installHandlers(void (*handler)(int, siginfo_t*, void*))
{
    // The first stack walk otherwise loads the unwinder inside the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    for (size_t i = 0; i < FaultSignals.size(); ++i) {
        struct sigaction action = {};
        action.sa_sigaction = handler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(FaultSignals[i], &action, &g_previousActions[i]);
    }
}

} // namespace

ThreadFaultContext* ThreadFaultContext::forCurrentThread()
{
    if (!t_context) {
        // Touching the owner registers its destructor for this thread.
        (void)&t_contextOwner;
        t_context = new ThreadFaultContext();
    }
    return t_context;
}

ThreadFaultContext* ThreadFaultContext::existing()
{
    return t_context;
}

ThreadFaultContext::ThreadFaultContext()
{
    static std::once_flag handlersInstalled;
    std::call_once(handlersInstalled, installHandlers, &ThreadFaultContext::onFaultSignal);

    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* stackAddress = nullptr;
        size_t stackSize = 0;
        size_t guardSize = 0;
        pthread_attr_getstack(&attributes, &stackAddress, &stackSize);
        pthread_attr_getguardsize(&attributes, &guardSize);
        pthread_attr_destroy(&attributes);
        m_stackLow = reinterpret_cast<quintptr>(stackAddress);
        m_guardSize = guardSize;
    }

    const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, AltStackSize + pageSize, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory != MAP_FAILED) {
        // A guard page below, so an overflow of the handler itself ends the
        // process instead of writing over other memory.
        mprotect(memory, pageSize, PROT_NONE);
        stack_t altStack = {};
        altStack.ss_sp = static_cast<char*>(memory) + pageSize;
        altStack.ss_size = AltStackSize;
        if (sigaltstack(&altStack, &m_previousAltStack) == 0) {
            m_altStack = memory;
            m_altStackSize = AltStackSize + pageSize;
        } else {
            munmap(memory, AltStackSize + pageSize);
        }
    }
}

ThreadFaultContext::~ThreadFaultContext()
{
    if (!m_altStack) {
        return;
    }
    stack_t current = {};
    sigaltstack(nullptr, &current);
    const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (current.ss_sp == static_cast<char*>(m_altStack) + pageSize) {
        sigaltstack(&m_previousAltStack, nullptr);
    } else {
        // Someone else's stack is in place now; disable ours only if it is.
        return;
    }
    munmap(m_altStack, m_altStackSize);
}

bool ThreadFaultContext::isInStackGuard(quintptr address, quintptr stackLow, quintptr guardSize)
{
    if (stackLow == 0) {
        return false;
    }
    const quintptr area = qMax(guardSize, MinGuardArea);
    const quintptr areaLow = stackLow > area ? stackLow - area : 0;
    return address >= areaLow && address < stackLow;
}

bool ThreadFaultContext::isStackGuardAddress(quintptr address) const
{
    return isInStackGuard(address, m_stackLow, m_guardSize);
}

void ThreadFaultContext::onFaultSignal(int signalNumber, siginfo_t* info, void* context)
{
    ThreadFaultContext* self = t_context;
    if (!self || !self->m_current) {
        // Not ours to report: behave as if we were not there.
        for (size_t i = 0; i < FaultSignals.size(); ++i) {
            if (FaultSignals[i] == signalNumber) {
                sigaction(signalNumber, &g_previousActions[i], nullptr);
            }
        }
        // A fault repeats when its instruction runs again; a signal sent by a
        // process does not, so send it again.
        if (info->si_code <= 0) {
            raise(signalNumber);
        }
        return;
    }
    const bool inGuard
        = signalNumber == SIGSEGV && self->isStackGuardAddress(reinterpret_cast<quintptr>(info->si_addr));
    const quint32 code = faultCodeForSignal(signalNumber, info->si_code, inGuard);
    ExecutionMonitorImpl::onUnhandledException(exceptionCodeText(code), context);
}

ExecutionMonitorImplPosix::ExecutionMonitorImplPosix()
{
    ThreadFaultContext* context = ThreadFaultContext::forCurrentThread();
    m_previous = context->current();
    context->setCurrent(this);
}

ExecutionMonitorImplPosix::~ExecutionMonitorImplPosix()
{
    // The context may be gone already when the thread is ending.
    if (ThreadFaultContext* context = ThreadFaultContext::existing()) {
        context->setCurrent(m_previous);
    }
}

} // namespace execution_monitor_impl
