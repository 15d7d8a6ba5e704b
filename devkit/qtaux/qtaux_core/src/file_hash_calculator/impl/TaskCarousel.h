#pragma once

#include "file_hash_calculator/impl/SynchronizedTaskList.h"

#include <QObject>

class QThread;

namespace qtaux_core_file_hash_calculator_impl {

class FileHashCalculatorTask;

// Serves the listed tasks on the worker thread, one step each in turn, so a
// large file does not starve a small one. Every step is its own posted call,
// so the worker's other events run between steps.
class TaskCarousel : public QObject
{
    Q_OBJECT

public:
    // Moves itself to the worker thread.
    explicit TaskCarousel(QThread* workerThread);

    // Lists the task (already on the worker thread) and starts a chain of
    // service calls on the worker; callable from any thread.
    void add(FileHashCalculatorTask* task);

public slots:
    // One step of the next task; a finished task is removed and deleted. The
    // chain ends when the list has no task at the cursor.
    void onService();

private:
    void postService();

    QThread* m_workerThread;
    SynchronizedTaskList m_tasks;
};

} // namespace qtaux_core_file_hash_calculator_impl
