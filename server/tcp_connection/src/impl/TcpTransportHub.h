#pragma once

#include "impl/TransportBatch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class TcpConnection;
class TcpConnectionPool;
class TlsServerContext;

namespace tcp_connection_impl {

class RelayedStreamSocket;
class TcpSocketWorker;
class TcpSocketWorkerThread;

// The life of a request on a client-protocol connection, in four steps:
//
// 1. Read (the connection's worker thread). The loop wakes because the
//    socket is readable; the connection's TcpSocketWorker reads it, cuts
//    frames, parses messages and queues each for the main thread
//    (TcpSocketWorkerThread::deliverReceived). It stops reading while the
//    main thread holds too much of what it handed over (InboundBacklog) or
//    while the peer does not take its output. A ping of a connection with a
//    user session is answered right here, unless an earlier message of that
//    connection is still with the main thread or output the main thread
//    queued for it has not arrived: a pong overtakes nothing the server had
//    sent or owed the connection when the ping was read.
// 2. Process (the main thread). Before the worker thread sleeps, the turn's
//    messages leave in one batch (one posted event); the hub plays the batch
//    to the connections in order (TcpConnection::onNetworkMessageCreated),
//    which hand each message straight to the pool's receiver: the request
//    side (HalvetServer::networkMessage, the processor and its handlers).
// 3. Reply (the main thread). What the handlers send (TcpConnection::
//    sendToClient) waits in the pool's TurnOutbox until the turn's writes
//    are committed; then it goes to the hub, followed by the note that the
//    connection's messages are settled, and at the end of the turn the hub
//    hands each worker thread its share in one batch (one posted event).
// 4. Write before sleep (the connection's worker thread). The batch appends
//    each message's frame to its connection's output and settles the
//    connection's backlog (which may let it read again); before the loop
//    sleeps, each connection with output writes it in one go.
//
// This hub is where the main thread meets the socket worker threads, one per
// process. Outbound, everything a main-thread turn sends to connections is
// gathered per worker thread, in call order, and handed over at the end of
// the turn as one batch per thread: one posted event and one wake-up each,
// however many connections and messages it holds. Inbound, each worker
// thread's batch (new connections, HTTP sockets, received messages, round-trip
// times, disconnections) is played to the connections in the order it
// happened there. A worker is known here from the moment its connection
// exists until the connection goes; items for a worker no longer known are
// dropped. Main thread only, except postInbound.
//
// The inbound items are played in slices of InboundSliceMillis of a turn: a
// batch that comes when the turn has had its share waits, behind what came
// before it, for the next turn. So a backlog of many connections' messages
// (a burst of posts, thousands of clients going at once) takes many short
// turns instead of one long one, and the turns between commit what was done
// and let timers and replies out. What waits still counts in the backlog.
//
// A TLS HTTP connection takes the same four steps as bytes: its worker reads
// and decrypts, the main thread's HTTP server reads them from a
// RelayedStreamSocket and writes its answers and WebSocket frames there, and
// those go back with the turn's batch to be encrypted and written by the
// worker before its loop sleeps.
class TcpTransportHub : public QObject
{
    Q_OBJECT

public:
    // Made on first use, on the main thread; lives until the worker threads
    // have stopped at process exit.
    static TcpTransportHub* instance();
    // The hub if it exists (null before the first use and at process exit).
    static TcpTransportHub* existing();
    static void destroyInstance();
    // Worker threads: hands the main thread one batch.
    static void postInbound(std::vector<InboundItem> batch);

    void registerPool(TcpConnectionPool* pool);
    void unregisterPool(TcpConnectionPool* pool);
    void registerConnection(TcpSocketWorker* worker, TcpConnection* connection);
    // The connection goes: nothing more is settled for its worker.
    void unregisterConnection(TcpSocketWorker* worker);

    // Queues an item for the worker's thread; it leaves with this turn's
    // batch.
    void enqueue(TcpSocketWorkerThread* thread, OutboundItem item);
    void send(TcpSocketWorker* worker, const OutgoingNetworkMessage& message);
    void close(TcpSocketWorker* worker);
    // The connection has a user session from now on.
    void bindSession(TcpSocketWorker* worker);

    // Byte streams (TLS HTTP connections relayed to their workers): the
    // bytes join the last item queued for the same worker when that is
    // bytes too; either way they are shared, not copied.
    void sendStreamBytes(TcpSocketWorker* worker, const QByteArray& bytes);
    // The socket that reads and writes through the stream's worker (made
    // here for an accepted connection; a test may make its own).
    void registerStream(TcpSocketWorker* worker, RelayedStreamSocket* socket);
    // The stream's socket has read `count` more of what the worker handed
    // over: the worker may read that much more.
    void acknowledgeStreamBytes(TcpSocketWorker* worker, qint64 count);
    // The stream's socket lets its worker go, gracefully (what is queued is
    // written first, within the worker's close limit) or at once; nothing
    // from the worker reaches it afterwards.
    void releaseStream(TcpSocketWorker* worker, bool isGraceful);
    // Hands an accepted descriptor to a worker thread chosen at random,
    // which sets it up and routes it; `tls` null means plain TCP.
    void accept(int fd, const std::shared_ptr<TlsServerContext>& tls, TcpConnectionPool* pool);

    // Hands every worker thread its batch of this turn. Runs by itself at
    // the end of a turn that queued anything. The settlements of the
    // messages processed so far go with it, behind the replies, unless a
    // turn outbox still holds replies (its own hand-over brings them).
    void flush();
    bool hasPendingOutput() const { return m_pendingCount > 0; }

    // How long the inbound items may hold the main thread in one turn.
    static constexpr int InboundSliceMillis = 10;

protected:
    bool event(QEvent* event) override;

private:
    struct Settlement
    {
        qint64 messages = 0;
        qint64 bytes = 0;
    };

    TcpTransportHub();
    ~TcpTransportHub() override;
    // Takes the batch behind the items still waiting and plays what the
    // turn's share allows.
    void handleInbound(std::vector<InboundItem>& items);
    // Plays waiting items, oldest first, while the turn's share lasts (at
    // least one when the turn had none yet); the rest wait for the next turn.
    // Each played message leaves the backlog.
    void playInbound();
    // The turn in which the inbound clock started is over: the next one
    // gets a share of its own.
    void onInboundTurnEnded();
    void handleInboundItem(InboundItem& item);
    bool isAnyOutboxHolding() const;

    std::vector<std::vector<OutboundItem>> m_pending;
    qsizetype m_pendingCount = 0;
    QTimer m_flushTimer;
    std::unordered_map<TcpSocketWorker*, TcpConnection*> m_connections;
    std::unordered_map<TcpSocketWorker*, RelayedStreamSocket*> m_streams;
    // Messages processed since the last hand-over, per worker.
    std::unordered_map<TcpSocketWorker*, Settlement> m_settlements;
    QSet<TcpConnectionPool*> m_pools;
    // Inbound items not played yet, in the order they came.
    std::deque<InboundItem> m_inbound;
    // Runs from the first item played in a turn until that turn is over.
    QElapsedTimer m_inboundClock;
    // Zero interval: fires once the turn that started the clock is over.
    QTimer m_inboundTurnTimer;
};

} // namespace tcp_connection_impl
