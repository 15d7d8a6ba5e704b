/*
 * Creates the process-wide worker thread and its carousel on first use; add moves each task to
 * that thread before listing it, and teardown stops the thread before deleting what it served.
 */
#include "file_hash_calculator/impl/TaskManager.h"

#include "file_hash_calculator/impl/FileHashCalculatorTask.h"
#include "file_hash_calculator/impl/TaskCarousel.h"

#include "MonitoredThread.h"

namespace qtaux_core_file_hash_calculator_impl {

TaskManager::TaskManager()
    : m_workerThread(new MonitoredThread())
{
    m_workerThread->setObjectName("qtaux_core_file_hash_calculator_impl::TaskManager::m_workerThread");
    m_workerThread->start(QThread::InheritPriority);
    m_carousel = new TaskCarousel(m_workerThread);
}

TaskManager::~TaskManager()
{
    m_workerThread->quit();
    // Waiting first means no service call can run while the carousel and its remaining tasks are
    // deleted.
    m_workerThread->wait();
    delete m_carousel;
    delete m_workerThread;
}

TaskManager* TaskManager::instance()
{
    static TaskManager manager;
    return &manager;
}

void TaskManager::add(FileHashCalculatorTask* task)
{
    task->moveToThread(m_workerThread);
    m_carousel->add(task);
}

} // namespace qtaux_core_file_hash_calculator_impl
