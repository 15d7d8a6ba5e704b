#include "impl/TcpSocketWorkerThread.h"

#include "ExecutionMonitor.h"
#include "event_loop/WorkerEventDispatcher.h"
#include "impl/AcceptedSocket.h"
#include "impl/TcpSocketWorker.h"
#include "impl/TcpTransportHub.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <openssl/crypto.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tcp_connection_impl {

// The thread's receiver of what the main thread hands it; lives on the
// thread from before its start.
class TcpSocketWorkerThread::Mailbox : public QObject
{
public:
    explicit Mailbox(TcpSocketWorkerThread* thread)
        : m_thread(thread)
    {
    }

    bool event(QEvent* event) override
    {
        if (event->type() == OutboundBatchEvent::eventType()) {
            m_thread->handleOutbound(static_cast<OutboundBatchEvent*>(event)->items);
            return true;
        }
        if (event->type() == AcceptEvent::eventType()) {
            auto* accept = static_cast<AcceptEvent*>(event);
            auto* socket = new AcceptedSocket(accept->fd, accept->tls, accept->pool, m_thread, this);
            accept->fd = -1;
            socket->start();
            return true;
        }
        return QObject::event(event);
    }

private:
    TcpSocketWorkerThread* m_thread;
};

namespace {

class WorkerThreadSet
{
public:
    WorkerThreadSet()
    {
        const int count = qMax(1, QThread::idealThreadCount());
        m_threads.reserve(count);
        for (int i = 0; i < count; ++i) {
            auto thread = std::make_unique<TcpSocketWorkerThread>(i);
            thread->setObjectName(
                QStringLiteral("TcpSocketWorkerThread-%1").arg(quintptr(thread.get()), 0, 16));
            thread->start(QThread::InheritPriority);
            m_threads.push_back(std::move(thread));
        }
    }

    TcpSocketWorkerThread* randomThread() const
    {
        const auto index = QRandomGenerator::global()->bounded(quint32(m_threads.size()));
        return m_threads[index].get();
    }

    TcpSocketWorkerThread* at(int index) const { return m_threads[size_t(index)].get(); }
    int size() const { return int(m_threads.size()); }

private:
    std::vector<std::unique_ptr<TcpSocketWorkerThread>> m_threads;
};

// Built on first use on the main thread; stopped while the application
// object is being destroyed, while the framework's per-thread storage still
// exists, so that the workers left on the threads are deleted there.
WorkerThreadSet* g_workerThreadSet = nullptr;
thread_local TcpSocketWorkerThread* t_currentThread = nullptr;

void stopWorkerThreads()
{
    delete g_workerThreadSet;
    g_workerThreadSet = nullptr;
    TcpTransportHub::destroyInstance();
}

WorkerThreadSet& workerThreadSet()
{
    if (!g_workerThreadSet) {
        // The threads hand their batches to it from their first turn on.
        TcpTransportHub::instance();
        g_workerThreadSet = new WorkerThreadSet();
        qAddPostRoutine(stopWorkerThreads);
    }
    return *g_workerThreadSet;
}

} // namespace

TcpSocketWorkerThread::TcpSocketWorkerThread(int index)
    : m_index(index)
    , m_dispatcher(new WorkerEventDispatcher())
    , m_mailbox(new Mailbox(this))
{
    // Both before the start: the thread's loop is this dispatcher, and what
    // the main thread posts before the loop runs waits in the mailbox.
    setEventDispatcher(m_dispatcher);
    m_mailbox->moveToThread(this);
}

TcpSocketWorkerThread::~TcpSocketWorkerThread()
{
    quit();
    wait();
}

void TcpSocketWorkerThread::run()
{
    ExecutionMonitor::execute([this] {
        t_currentThread = this;
        const int hook = m_dispatcher->addBeforeSleepHook([this] { onBeforeSleep(); });
        exec();
        m_dispatcher->removeBeforeSleepHook(hook);
        // What is left goes on this thread: the workers close their sockets,
        // the sockets still being routed go with the mailbox.
        const std::vector<TcpSocketWorker*> workers = m_workers;
        for (TcpSocketWorker* worker : workers)
            delete worker;
        m_inbound.clear();
        delete m_mailbox;
        m_mailbox = nullptr;
        t_currentThread = nullptr;
        // The thread's TLS state (its random generators) goes with it, not
        // at some point after the process has been checked for leaks.
        OPENSSL_thread_stop();
    });
}

void TcpSocketWorkerThread::assignWorker(TcpSocketWorker* worker)
{
    TcpSocketWorkerThread* thread = workerThreadSet().randomThread();
    worker->moveToThread(thread);
    worker->m_thread = thread;
    // At once, not with the turn's batch: what it reads must not wait for
    // the main loop, and what it is sent can only follow in later batches.
    std::vector<OutboundItem> start;
    start.push_back(OutboundItem { OutboundItem::Kind::Start, worker, {} });
    thread->post(new OutboundBatchEvent(std::move(start)));
}

int TcpSocketWorkerThread::threadCount()
{
    return workerThreadSet().size();
}

TcpSocketWorkerThread* TcpSocketWorkerThread::randomThread()
{
    return workerThreadSet().randomThread();
}

TcpSocketWorkerThread* TcpSocketWorkerThread::threadAt(int index)
{
    return workerThreadSet().at(index);
}

TcpSocketWorkerThread* TcpSocketWorkerThread::current()
{
    return t_currentThread;
}

void TcpSocketWorkerThread::post(QEvent* event)
{
    QCoreApplication::postEvent(m_mailbox, event);
}

void TcpSocketWorkerThread::deliver(InboundItem item)
{
    m_inbound.push_back(std::move(item));
}

void TcpSocketWorkerThread::markDirty(TcpSocketWorker* worker)
{
    m_dirty.push_back(worker);
}

void TcpSocketWorkerThread::addWorker(TcpSocketWorker* worker)
{
    worker->m_slot = m_workers.size();
    m_workers.push_back(worker);
    m_workerCount.fetchAndAddRelaxed(1);
}

void TcpSocketWorkerThread::removeWorker(TcpSocketWorker* worker)
{
    const size_t slot = worker->m_slot;
    if (slot >= m_workers.size() || m_workers[slot] != worker)
        return;
    // Order does not matter here: the last one takes the slot.
    m_workers[slot] = m_workers.back();
    m_workers[slot]->m_slot = slot;
    m_workers.pop_back();
    worker->m_slot = size_t(-1);
    m_workerCount.fetchAndAddRelaxed(-1);
    if (worker->m_isDirty) {
        m_dirty.erase(std::remove(m_dirty.begin(), m_dirty.end(), worker), m_dirty.end());
        worker->m_isDirty = false;
    }
}

void TcpSocketWorkerThread::handleOutbound(std::vector<OutboundItem>& items)
{
    for (OutboundItem& item : items) {
        switch (item.kind) {
        case OutboundItem::Kind::Send:
            item.worker->send(item.message);
            break;
        case OutboundItem::Kind::Start:
            item.worker->initInWorkerThread();
            break;
        case OutboundItem::Kind::Close:
            item.worker->closeAfterFlush();
            delete item.worker;
            break;
        }
    }
}

void TcpSocketWorkerThread::onBeforeSleep()
{
    // Each connection with output writes once, all it has; a write may
    // find the socket gone, which is delivered below.
    if (!m_dirty.empty()) {
        std::vector<TcpSocketWorker*> dirty;
        dirty.swap(m_dirty);
        for (TcpSocketWorker* worker : dirty) {
            worker->m_isDirty = false;
            worker->flushOutBuffer();
        }
    }
    if (!m_inbound.empty()) {
        std::vector<InboundItem> batch;
        batch.swap(m_inbound);
        TcpTransportHub::postInbound(std::move(batch));
    }
}

} // namespace tcp_connection_impl
