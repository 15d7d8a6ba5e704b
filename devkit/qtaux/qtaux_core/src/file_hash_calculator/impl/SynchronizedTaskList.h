#pragma once

#include <QList>
#include <QMutex>

namespace qtaux_core_file_hash_calculator_impl {

class FileHashCalculatorTask;

// The tasks of the shared worker, in order of addition, with a round-robin
// cursor. Locked: tasks are added from the requesting threads while the
// worker takes and removes them.
class SynchronizedTaskList
{
public:
    SynchronizedTaskList() = default;
    // Deletes the tasks still listed. Runs only once the worker thread has
    // ended, so nothing else can be touching them.
    ~SynchronizedTaskList();
    SynchronizedTaskList(const SynchronizedTaskList&) = delete;
    SynchronizedTaskList& operator=(const SynchronizedTaskList&) = delete;

    // Appends the task; a task already listed is refused with a critical line.
    void add(FileHashCalculatorTask* task);
    // The task at the cursor, or null when the cursor is past the end; the
    // cursor then moves on, wrapping to the start.
    FileHashCalculatorTask* next();
    void remove(FileHashCalculatorTask* task);

private:
    QMutex m_mutex;
    QList<FileHashCalculatorTask*> m_tasks;
    qint32 m_nextIndex = 0;
};

} // namespace qtaux_core_file_hash_calculator_impl
