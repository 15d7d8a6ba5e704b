#include "impl/TcpSocketWorkerThread.h"

#include "impl/TcpSocketWorker.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <memory>
#include <vector>

namespace tcp_connection_impl {

namespace {

class WorkerThreadSet
{
public:
    WorkerThreadSet()
    {
        const int count = qMax(1, QThread::idealThreadCount());
        m_threads.reserve(count);
        for (int i = 0; i < count; ++i) {
            auto thread = std::make_unique<TcpSocketWorkerThread>();
            thread->setObjectName(QStringLiteral("TcpSocketWorkerThread-%1")
                                      .arg(quintptr(thread.get()), 0, 16));
            thread->start(QThread::InheritPriority);
            m_threads.push_back(std::move(thread));
        }
    }

    TcpSocketWorkerThread* randomThread() const
    {
        const auto index = QRandomGenerator::global()->bounded(quint32(m_threads.size()));
        return m_threads[index].get();
    }

    int size() const { return int(m_threads.size()); }

private:
    std::vector<std::unique_ptr<TcpSocketWorkerThread>> m_threads;
};

// Built on first use on the main thread; stopped while the application
// object is being destroyed, while the framework's per-thread storage still
// exists, so that the workers left on the threads are deleted there.
WorkerThreadSet* g_workerThreadSet = nullptr;

void stopWorkerThreads()
{
    delete g_workerThreadSet;
    g_workerThreadSet = nullptr;
}

WorkerThreadSet& workerThreadSet()
{
    if (!g_workerThreadSet) {
        g_workerThreadSet = new WorkerThreadSet();
        qAddPostRoutine(stopWorkerThreads);
    }
    return *g_workerThreadSet;
}

} // namespace

TcpSocketWorkerThread::TcpSocketWorkerThread() = default;

TcpSocketWorkerThread::~TcpSocketWorkerThread()
{
    quit();
    wait();
}

void TcpSocketWorkerThread::assignWorker(TcpSocketWorker* worker)
{
    TcpSocketWorkerThread* thread = workerThreadSet().randomThread();
    worker->moveToThread(thread);
    QMetaObject::invokeMethod(worker, &TcpSocketWorker::initInWorkerThread, Qt::QueuedConnection);
}

int TcpSocketWorkerThread::threadCount()
{
    return workerThreadSet().size();
}

} // namespace tcp_connection_impl
