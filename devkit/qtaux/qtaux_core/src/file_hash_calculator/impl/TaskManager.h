#pragma once

#include <QObject>

class MonitoredThread;

namespace qtaux_core_file_hash_calculator_impl {

class FileHashCalculatorTask;
class TaskCarousel;

// Owner of the one worker thread that serves the tasks of every file-hash
// calculator of the process. Created on first use; at process exit it stops
// the worker and waits for it.
class TaskManager : public QObject
{
    Q_OBJECT

public:
    static TaskManager* instance();
    ~TaskManager() override;

    // Hands the task (no parent, on the calling thread) to the worker.
    void add(FileHashCalculatorTask* task);

    MonitoredThread* workerThread() const { return m_workerThread; }
    // Lives on the worker thread: calls posted to it run there, in order.
    TaskCarousel* carousel() const { return m_carousel; }

private:
    TaskManager();

    // Its event loop runs under the execution monitor.
    MonitoredThread* m_workerThread;
    TaskCarousel* m_carousel;
};

} // namespace qtaux_core_file_hash_calculator_impl
