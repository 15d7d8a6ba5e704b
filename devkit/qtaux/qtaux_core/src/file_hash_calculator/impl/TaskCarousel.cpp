/*
 * Runs the tasks' steps on the worker thread: add lists a task and posts a service call, and each
 * service call serves one task, then posts the next until the list yields no task.
 */
#include "file_hash_calculator/impl/TaskCarousel.h"

#include "file_hash_calculator/impl/FileHashCalculatorTask.h"

#include <QThread>

namespace qtaux_core_file_hash_calculator_impl {

TaskCarousel::TaskCarousel(QThread* workerThread)
    : m_workerThread(workerThread)
{
    moveToThread(m_workerThread);
}

void TaskCarousel::add(FileHashCalculatorTask* task)
{
    m_tasks.add(task);
    postService();
}

void TaskCarousel::postService()
{
    // Queued, so the step runs later on the worker's loop, after events already pending there.
    QMetaObject::invokeMethod(this, &TaskCarousel::onService, Qt::QueuedConnection);
}

void TaskCarousel::onService()
{
    FileHashCalculatorTask* task = m_tasks.next();
    if (!task)
        return;
    task->onService();
    if (task->isFinished()) {
        m_tasks.remove(task);
        task->deleteLater();
    }
    postService();
}

} // namespace qtaux_core_file_hash_calculator_impl
