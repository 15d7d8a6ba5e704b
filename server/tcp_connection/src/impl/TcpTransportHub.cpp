/*
 * The main thread's side of the worker threads: it gathers outbound items per worker thread and
 * posts each thread with pending items one batch when the zero-interval flush timer fires, and it
 * takes the threads' inbound batches and plays them to the registered connections, relayed streams
 * and pools. Items from send, close, bindSession, sendStreamBytes, releaseStream and playInbound
 * wait in m_pending until that flush. Inbound items queue in m_inbound and are played in slices of
 * at most InboundSliceMillis per main-loop turn; played messages lower the total backlog and may
 * wake threads that stopped reading for it. Settlements of played messages and acknowledged stream
 * bytes return to their workers only while no pool's outbox holds answers.
 */
#include "impl/TcpTransportHub.h"

#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TurnOutbox.h"
#include "impl/InboundBacklog.h"
#include "impl/RelayedStreamSocket.h"
#include "impl/TcpSocketWorker.h"
#include "impl/TcpSocketWorkerThread.h"
#include "prime/DataLayerException.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace tcp_connection_impl {

namespace {

// The one hub: instance() builds it, destroyInstance() deletes it; while it is null, postInbound
// posts nothing.
TcpTransportHub* g_hub = nullptr;

} // namespace

TcpTransportHub* TcpTransportHub::instance()
{
    // No lock: the worker thread set calls instance() on the main thread before it starts any
    // thread, so the threads' postInbound calls read a pointer that is already set.
    if (!g_hub)
        g_hub = new TcpTransportHub();
    return g_hub;
}

TcpTransportHub* TcpTransportHub::existing()
{
    return g_hub;
}

void TcpTransportHub::destroyInstance()
{
    delete g_hub;
    g_hub = nullptr;
}

TcpTransportHub::TcpTransportHub()
{
    // Zero interval and single shot: flush runs once the main loop gets back to its events, so
    // everything queued during a turn leaves together.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &TcpTransportHub::flush);
    // Fires after the current turn's events and ends the inbound slice, so each main-loop turn
    // plays for at most InboundSliceMillis.
    m_inboundTurnTimer.setSingleShot(true);
    m_inboundTurnTimer.setInterval(0);
    connect(&m_inboundTurnTimer, &QTimer::timeout, this, &TcpTransportHub::onInboundTurnEnded);
}

TcpTransportHub::~TcpTransportHub()
{
    // HTTP sockets still waiting to be played are closed, as their batch
    // would have closed them.
    for (InboundItem& item : m_inbound) {
        // Only items not yet played still hold a descriptor; played ones had it closed or taken
        // over in playInbound.
        if (item.fd >= 0)
            ::close(item.fd);
    }
}

void TcpTransportHub::postInbound(std::vector<InboundItem> batch)
{
    if (g_hub)
        QCoreApplication::postEvent(g_hub, new InboundBatchEvent(std::move(batch)));
}

void TcpTransportHub::registerPool(TcpConnectionPool* pool)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_pools.insert(pool);
}

void TcpTransportHub::unregisterPool(TcpConnectionPool* pool)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_pools.remove(pool);
}

void TcpTransportHub::registerConnection(TcpSocketWorker* worker, TcpConnection* connection)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_connections[worker] = connection;
}

void TcpTransportHub::unregisterConnection(TcpSocketWorker* worker)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_connections.erase(worker);
    // Its worker is closed behind what was sent to it; a settlement after
    // that would reach a worker that is gone.
    m_settlements.erase(worker);
}

void TcpTransportHub::enqueue(TcpSocketWorkerThread* thread, OutboundItem item)
{
    Q_ASSERT(QThread::currentThread() == this->thread());
    const size_t index = size_t(thread->index());
    // Grown lazily to the full thread count on first use; indexes are below threadCount, so one
    // resize is enough (with 8 threads, a first item for thread 3 makes 8 queues).
    if (m_pending.size() <= index)
        m_pending.resize(size_t(TcpSocketWorkerThread::threadCount()));
    m_pending[index].push_back(std::move(item));
    // Lets flush return at once when nothing waits, without scanning every queue.
    ++m_pendingCount;
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void TcpTransportHub::send(TcpSocketWorker* worker, const OutgoingNetworkMessage& message)
{
    // Counted before the item can leave: a ping the worker reads from now on
    // waits for it.
    worker->noteQueuedSend();
    enqueue(worker->workerThread(), OutboundItem::send(worker, message));
}

void TcpTransportHub::close(TcpSocketWorker* worker)
{
    enqueue(worker->workerThread(), OutboundItem::of(OutboundItem::Kind::Close, worker));
}

void TcpTransportHub::bindSession(TcpSocketWorker* worker)
{
    enqueue(worker->workerThread(), OutboundItem::of(OutboundItem::Kind::SessionBound, worker));
}

void TcpTransportHub::sendStreamBytes(TcpSocketWorker* worker, const QByteArray& bytes)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const size_t index = size_t(worker->workerThread()->index());
    // Consecutive byte chunks for one worker merge into the item at the back of its thread's
    // queue; any other item in between starts a new one, so order with closes and sends is kept.
    if (index < m_pending.size() && !m_pending[index].empty()) {
        OutboundItem& last = m_pending[index].back();
        if (last.kind == OutboundItem::Kind::SendBytes && last.worker == worker) {
            last.data.append(bytes); // shared, not copied
            return;
        }
    }
    enqueue(worker->workerThread(), OutboundItem::sendBytes(worker, bytes));
}

void TcpTransportHub::registerStream(TcpSocketWorker* worker, RelayedStreamSocket* socket)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_streams[worker] = socket;
}

void TcpTransportHub::acknowledgeStreamBytes(TcpSocketWorker* worker, qint64 count)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Summed until flush sends them as one Settle item for the worker.
    m_settlements[worker].bytes += count;
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void TcpTransportHub::releaseStream(TcpSocketWorker* worker, bool isGraceful)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Dropped before the Close or Abort is queued: later inbound items for this worker find no
    // stream, and no settlement follows to a worker about to be deleted.
    m_streams.erase(worker);
    m_settlements.erase(worker);
    enqueue(worker->workerThread(),
        OutboundItem::of(isGraceful ? OutboundItem::Kind::Close : OutboundItem::Kind::Abort, worker));
}

void TcpTransportHub::accept(int fd, const std::shared_ptr<TlsServerContext>& tls, TcpConnectionPool* pool)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The thread is chosen at random, as for workers the main thread assigns.
    TcpSocketWorkerThread* thread = TcpSocketWorkerThread::randomThread();
    thread->post(new AcceptEvent(fd, tls, pool));
}

bool TcpTransportHub::isAnyOutboxHolding() const
{
    for (TcpConnectionPool* pool : m_pools) {
        if (!pool->turnOutbox()->isEmpty())
            return true;
    }
    return false;
}

void TcpTransportHub::flush()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Queuing the settle items below starts the timer again; the second stop cancels that, since
    // those items leave in this same flush.
    m_flushTimer.stop();
    // A connection's settlement follows what its messages were answered
    // with; while an outbox holds such answers for the commit, the
    // settlements wait for the outbox's own hand-over.
    if (!m_settlements.empty() && !isAnyOutboxHolding()) {
        for (const auto& [worker, settlement] : m_settlements)
            enqueue(
                worker->workerThread(), OutboundItem::settle(worker, settlement.messages, settlement.bytes));
        m_settlements.clear();
        m_flushTimer.stop();
    }
    if (m_pendingCount == 0)
        return;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].empty())
            continue;
        std::vector<OutboundItem> batch;
        batch.swap(m_pending[i]);
        // Threads with no pending items get no event.
        TcpSocketWorkerThread::threadAt(int(i))->post(new OutboundBatchEvent(std::move(batch)));
    }
    m_pendingCount = 0;
}

bool TcpTransportHub::event(QEvent* event)
{
    if (event->type() == InboundBatchEvent::eventType()) {
        handleInbound(static_cast<InboundBatchEvent*>(event)->items);
        return true;
    }
    return QObject::event(event);
}

void TcpTransportHub::handleInbound(std::vector<InboundItem>& items)
{
    Q_ASSERT(QThread::currentThread() == thread());
    for (InboundItem& item : items) {
        m_inbound.push_back(std::move(item));
        // The descriptor has moved on: the batch must not close it.
        item.fd = -1;
    }
    items.clear();
    playInbound();
}

void TcpTransportHub::playInbound()
{
    // An invalid clock means a new main-loop turn: the clock starts and the turn timer is set to
    // invalidate it once the turn's events are done, so several batches in one turn share a single
    // slice.
    if (!m_inboundClock.isValid()) {
        m_inboundClock.start();
        m_inboundTurnTimer.start();
    }
    qint64 messages = 0;
    qint64 bytes = 0;
    // A clock started just now lets at least one item through.
    while (!m_inbound.empty() && m_inboundClock.elapsed() < InboundSliceMillis) {
        InboundItem item = std::move(m_inbound.front());
        m_inbound.pop_front();
        // Only Message items are taken off the backlog count; other kinds were never added to it.
        if (item.kind == InboundItem::Kind::Message) {
            ++messages;
            bytes += item.payloadSize;
        }
        // One item is what one queued call was before: a storage failure in
        // its handling drops that item alone, as the application's event
        // dispatch would.
        try {
            handleInboundItem(item);
        } catch (const DataLayerException& e) {
            qCritical() << e.toString();
        }
        // Freed now: what the backlog counts is what the main thread still
        // holds.
        item.message.reset();
        if (item.fd >= 0)
            ::close(item.fd);
    }
    if (messages == 0)
        return;
    // Lowered before any thread is asked, matching onBeforeSleep, which announces its wait before
    // reading the total; one side always sees the other.
    InboundBacklog::remove(messages, bytes);
    if (InboundBacklog::mayResume()) {
        for (int i = 0; i < TcpSocketWorkerThread::threadCount(); ++i) {
            TcpSocketWorkerThread* workerThread = TcpSocketWorkerThread::threadAt(i);
            // True once per announced wait, so a thread gets at most one ResumeReading for it.
            if (workerThread->takeTotalBacklogWaiters())
                enqueue(workerThread, OutboundItem::of(OutboundItem::Kind::ResumeReading, nullptr));
        }
    }
}

void TcpTransportHub::onInboundTurnEnded()
{
    // Items left from the last slice start a new slice at once, with a fresh clock and turn timer.
    m_inboundClock.invalidate();
    if (!m_inbound.empty())
        playInbound();
}

void TcpTransportHub::handleInboundItem(InboundItem& item)
{
    switch (item.kind) {
    case InboundItem::Kind::Message: {
        const auto it = m_connections.find(item.worker);
        // Messages for a worker with no registered connection are dropped and never settled.
        if (it == m_connections.end())
            break;
        // Settled also when its handling throws: the message is done with.
        Settlement& settlement = m_settlements[item.worker];
        ++settlement.messages;
        settlement.bytes += item.payloadSize;
        if (!m_flushTimer.isActive())
            m_flushTimer.start();
        // May throw; the settlement counted above still stands, and playInbound logs and moves on.
        it->second->onNetworkMessageCreated(item.message);
        break;
    }
    case InboundItem::Kind::RoundTripTimes: {
        const auto it = m_connections.find(item.worker);
        if (it != m_connections.end())
            it->second->onRoundTripTimesReported(item.roundTripTimes);
        break;
    }
    case InboundItem::Kind::Disconnected: {
        const auto it = m_connections.find(item.worker);
        if (it != m_connections.end()) {
            // Its owner may end it within the call: nothing of it is used
            // after.
            it->second->onDisconnectedFromHost();
            break;
        }
        const auto stream = m_streams.find(item.worker);
        if (stream != m_streams.end())
            stream->second->onStreamEnded();
        break;
    }
    case InboundItem::Kind::StreamBytes: {
        const auto it = m_streams.find(item.worker);
        if (it != m_streams.end())
            it->second->onStreamBytes(item.bytes);
        break;
    }
    case InboundItem::Kind::StreamWritten: {
        const auto it = m_streams.find(item.worker);
        if (it != m_streams.end())
            it->second->onStreamWritten(item.payloadSize);
        break;
    }
    case InboundItem::Kind::HttpStream: {
        // The worker was made for a pool that is no longer registered, so its stream is aborted at
        // once.
        if (!m_pools.contains(item.pool)) {
            // The pool went while the socket was set up.
            enqueue(item.worker->workerThread(), OutboundItem::of(OutboundItem::Kind::Abort, item.worker));
            break;
        }
        auto* socket = new RelayedStreamSocket(
            item.worker, item.peerAddress, item.peerPort, item.localAddress, item.localPort);
        // Registered before the hand-over, so stream items played later find the socket.
        registerStream(item.worker, socket);
        item.pool->handOverHttpSocket(socket);
        break;
    }
    case InboundItem::Kind::Accepted:
        // Otherwise the worker is closed like any other connection.
        if (m_pools.contains(item.pool))
            item.pool->addConnection(item.worker, item.peerAddress);
        else
            close(item.worker); // the pool went while the socket was set up
        break;
    case InboundItem::Kind::HttpSocket: {
        if (!m_pools.contains(item.pool))
            break; // the batch's destructor closes it
        auto* socket = new QTcpSocket();
        // On failure the descriptor stays in the item, and playInbound closes it after this
        // returns.
        if (!socket->setSocketDescriptor(item.fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
            qCritical() << "Cannot set socket descriptor: " << item.fd << ".";
            delete socket;
            break;
        }
        // The socket holds the descriptor now; -1 keeps playInbound from closing it.
        item.fd = -1;
        item.pool->handOverHttpSocket(socket);
        break;
    }
    }
}

} // namespace tcp_connection_impl
