#include "impl/TcpSocketWorkerThread.h"

#include "ExecutionMonitor.h"
#include "event_loop/WorkerEventDispatcher.h"
#include "green_timer/GreenTimer.h"
#include "impl/AcceptedSocket.h"
#include "impl/InboundBacklog.h"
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
        m_roundTripTimer = new GreenTimer();
        m_roundTripTimer->setSingleShot(true);
        QObject::connect(m_roundTripTimer, &GreenTimer::timeout, [this] { handOverRoundTripTimes(); });
        m_sharedBudgetTimer = new GreenTimer();
        m_sharedBudgetTimer->setSingleShot(true);
        QObject::connect(m_sharedBudgetTimer, &GreenTimer::timeout, [this] { retrySharedBudgets(); });
        exec();
        m_dispatcher->removeBeforeSleepHook(hook);
        delete m_roundTripTimer;
        m_roundTripTimer = nullptr;
        delete m_sharedBudgetTimer;
        m_sharedBudgetTimer = nullptr;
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
    start.push_back(OutboundItem::of(OutboundItem::Kind::Start, worker));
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
    Q_ASSERT(current() == this);
    m_inbound.push_back(std::move(item));
}

void TcpSocketWorkerThread::deliverReceived(
    TcpSocketWorker* worker, NetworkMessagePointer message, qint64 heldBytes)
{
    Q_ASSERT(current() == this);
    m_inbound.push_back(InboundItem::received(worker, std::move(message), heldBytes));
    // Counted at once, not when the batch leaves: the other threads see it
    // before they hand over more.
    InboundBacklog::add(1, heldBytes);
}

bool TcpSocketWorkerThread::isTotalBacklogFull() const
{
    return InboundBacklog::isFull();
}

void TcpSocketWorkerThread::waitForTotalBacklog(TcpSocketWorker* worker)
{
    m_waitingForTotalBacklog.push_back(worker);
}

void TcpSocketWorkerThread::waitForSharedBudget(TcpSocketWorker* worker)
{
    m_waitingForSharedBudgets.push_back(worker);
    if (m_sharedBudgetTimer && !m_sharedBudgetTimer->isActive())
        m_sharedBudgetTimer->start(SharedBudgetRetryMillis);
}

void TcpSocketWorkerThread::retrySharedBudgets()
{
    // One that finds no room again waits anew.
    const std::vector<TcpSocketWorker*> waiting = std::exchange(m_waitingForSharedBudgets, {});
    for (TcpSocketWorker* worker : waiting)
        worker->retrySharedBudget();
    std::vector<TcpSocketWorker*> stillWaiting;
    for (TcpSocketWorker* worker : waiting) {
        if ((worker->m_readPause & TcpSocketWorker::SharedBudgets)
            && std::find(m_waitingForSharedBudgets.begin(), m_waitingForSharedBudgets.end(), worker)
                == m_waitingForSharedBudgets.end())
            stillWaiting.push_back(worker);
    }
    m_waitingForSharedBudgets.insert(
        m_waitingForSharedBudgets.end(), stillWaiting.begin(), stillWaiting.end());
    if (!m_waitingForSharedBudgets.empty() && m_sharedBudgetTimer)
        m_sharedBudgetTimer->start(SharedBudgetRetryMillis);
}

bool TcpSocketWorkerThread::takeTotalBacklogWaiters()
{
    // Looked at first: the flag's cache line stays with its thread while
    // nothing waits.
    return m_waitsForTotalBacklog.load() && m_waitsForTotalBacklog.exchange(false);
}

void TcpSocketWorkerThread::noteRoundTripTimes()
{
    if (m_roundTripTimer && !m_roundTripTimer->isActive())
        m_roundTripTimer->start(RoundTripTimesHandOverMillis);
}

void TcpSocketWorkerThread::handOverRoundTripTimes()
{
    for (TcpSocketWorker* worker : m_workers)
        worker->handOverRoundTripTimes();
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
    // Looked for whatever its pause says now: it may have read again
    // since it was listed.
    if (!m_waitingForSharedBudgets.empty()) {
        m_waitingForSharedBudgets.erase(
            std::remove(m_waitingForSharedBudgets.begin(), m_waitingForSharedBudgets.end(), worker),
            m_waitingForSharedBudgets.end());
    }
    if (worker->m_readPause & TcpSocketWorker::TotalBacklog) {
        m_waitingForTotalBacklog.erase(
            std::remove(m_waitingForTotalBacklog.begin(), m_waitingForTotalBacklog.end(), worker),
            m_waitingForTotalBacklog.end());
    }
}

void TcpSocketWorkerThread::handleOutbound(std::vector<OutboundItem>& items)
{
    Q_ASSERT(current() == this);
    for (OutboundItem& item : items) {
        switch (item.kind) {
        case OutboundItem::Kind::Send:
            item.worker->takeQueuedSend(item.message);
            break;
        case OutboundItem::Kind::Start:
            item.worker->initInWorkerThread();
            break;
        case OutboundItem::Kind::Close:
            // Otherwise it deletes itself once its last output has left.
            if (item.worker->closeAfterFlush())
                delete item.worker;
            break;
        case OutboundItem::Kind::Settle:
            item.worker->settle(item.messages, item.bytes);
            break;
        case OutboundItem::Kind::SessionBound:
            item.worker->setSessionBound();
            break;
        case OutboundItem::Kind::ResumeReading:
            resumeTotalBacklogWaiters();
            break;
        case OutboundItem::Kind::SendBytes:
            for (const QByteArray& bytes : std::as_const(item.data))
                item.worker->sendBytes(bytes);
            break;
        case OutboundItem::Kind::Abort:
            item.worker->abortStream();
            delete item.worker;
            break;
        }
    }
}

void TcpSocketWorkerThread::resumeTotalBacklogWaiters()
{
    // A worker that fills the total again while it reads waits anew.
    const std::vector<TcpSocketWorker*> waiting = std::exchange(m_waitingForTotalBacklog, {});
    for (TcpSocketWorker* worker : waiting)
        worker->onTotalBacklogEased();
}

void TcpSocketWorkerThread::writeDirty()
{
    // Each connection with output writes once, all it has; a write may
    // find the socket gone, which is delivered below, or let a connection
    // read again, which may queue more.
    while (!m_dirty.empty()) {
        std::vector<TcpSocketWorker*> dirty;
        dirty.swap(m_dirty);
        for (TcpSocketWorker* worker : dirty) {
            worker->m_isDirty = false;
            worker->flushOutBuffer();
        }
    }
}

void TcpSocketWorkerThread::onBeforeSleep()
{
    for (;;) {
        writeDirty();
        if (!m_inbound.empty()) {
            std::vector<InboundItem> batch;
            batch.swap(m_inbound);
            TcpTransportHub::postInbound(std::move(batch));
        }
        if (m_waitingForTotalBacklog.empty())
            return;
        // Waiting is announced before the total is looked at; the main
        // thread lowers the total before it looks for waiting threads. So
        // either the main thread sees the announcement and sends a
        // ResumeReading, or this sees the lower total.
        m_waitsForTotalBacklog.store(true);
        if (!InboundBacklog::mayResume())
            return;
        m_waitsForTotalBacklog.store(false);
        resumeTotalBacklogWaiters();
        if (m_dirty.empty() && m_inbound.empty())
            return;
    }
}

} // namespace tcp_connection_impl
