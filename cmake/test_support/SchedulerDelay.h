#pragma once

// How long a thread waited for a CPU while it could have run, from the
// kernel's scheduler statistics. A test that bounds how long the server kept
// someone waiting takes this out of its measure: on a machine loaded by
// other work the scheduler alone holds a ready thread back for hundreds of
// milliseconds, which says nothing of the code under test. Time a thread
// spends working or blocked (a sleep, a lock, a disk) is not in it, so a
// stall of the code under test still counts in full.
#include <QByteArray>
#include <QFile>
#include <QList>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace halvet_test {

// The calling thread's kernel id (the process id for the main thread).
inline pid_t currentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

// Nanoseconds the thread `tid` of process `pid` has waited on a run queue
// since it started; 0 where the kernel keeps no such statistics, so a bound
// then measures wall time alone.
inline qint64 runQueueWaitNanos(pid_t pid, pid_t tid)
{
    QFile file(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // "<time on a CPU> <time waiting for one> <time slices>", nanoseconds.
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
}

// The same for a thread of this process.
inline qint64 runQueueWaitNanos(pid_t tid)
{
    return runQueueWaitNanos(::getpid(), tid);
}

} // namespace halvet_test
