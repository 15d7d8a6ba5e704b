#pragma once

#include "impl/TransportBatch.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>
#include <unordered_map>
#include <vector>

class TcpConnection;
class TcpConnectionPool;
class TlsServerContext;

namespace tcp_connection_impl {

class TcpSocketWorker;
class TcpSocketWorkerThread;

// Where the main thread meets the socket worker threads, one per process.
// Outbound, everything a main-thread turn sends to connections is gathered
// per worker thread, in call order, and handed over at the end of the turn
// as one batch per thread: one posted event and one wake-up each, however
// many connections and messages it holds. Inbound, each worker thread's
// batch (new connections, HTTP sockets, received messages, disconnections)
// is played to the connections in the order it happened there. A worker is
// known here from the moment its connection exists until the connection
// goes; items for a worker no longer known are dropped. Main thread only,
// except postInbound.
class TcpTransportHub : public QObject
{
    Q_OBJECT

public:
    // Made on first use, on the main thread; lives until the worker threads
    // have stopped at process exit.
    static TcpTransportHub* instance();
    static void destroyInstance();
    // Worker threads: hands the main thread one batch.
    static void postInbound(std::vector<InboundItem> batch);

    void registerPool(TcpConnectionPool* pool);
    void unregisterPool(TcpConnectionPool* pool);
    void registerConnection(TcpSocketWorker* worker, TcpConnection* connection);
    void unregisterConnection(TcpSocketWorker* worker);

    // Queues an item for the worker's thread; it leaves with this turn's
    // batch.
    void enqueue(TcpSocketWorkerThread* thread, OutboundItem item);
    void send(TcpSocketWorker* worker, const OutgoingNetworkMessage& message);
    void close(TcpSocketWorker* worker);
    // Hands an accepted descriptor to a worker thread chosen at random,
    // which sets it up and routes it; `tls` null means plain TCP.
    void accept(int fd, const std::shared_ptr<TlsServerContext>& tls, TcpConnectionPool* pool);

    // Hands every worker thread its batch of this turn. Runs by itself at
    // the end of a turn that queued anything.
    void flush();
    bool hasPendingOutput() const { return m_pendingCount > 0; }

protected:
    bool event(QEvent* event) override;

private:
    TcpTransportHub();
    ~TcpTransportHub() override;
    void handleInbound(std::vector<InboundItem>& items);
    void handleInboundItem(InboundItem& item);

    std::vector<std::vector<OutboundItem>> m_pending;
    qsizetype m_pendingCount = 0;
    QTimer m_flushTimer;
    std::unordered_map<TcpSocketWorker*, TcpConnection*> m_connections;
    QSet<TcpConnectionPool*> m_pools;
};

} // namespace tcp_connection_impl
