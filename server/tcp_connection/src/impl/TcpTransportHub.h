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
// The life of a Web API request on a TLS connection. Its bytes take the
// same four steps; what lies between them is the HTTP side:
//
//  1. Route (worker thread). AcceptedSocket (impl/AcceptedSocket.cpp) runs
//     the TLS handshake and reads the first bytes, in which SocketRoute
//     (SocketRoute.cpp) finds a method word. The session stays on the
//     thread as a TcpSocketWorker in Stream mode (impl/TcpSocketWorker.cpp),
//     and an HttpStream item tells the main thread.
//  2. Read (worker thread). TcpSocketWorker::readStream decrypts what the
//     socket has, while less than StreamWindowBytes of it is unread on the
//     main thread, and hands it over as StreamBytes items in the turn's
//     batch (TcpSocketWorkerThread::deliver, impl/TcpSocketWorkerThread.cpp).
//  3. Hub (main thread). This hub plays the batch in its slices
//     (impl/TcpTransportHub.cpp): the HttpStream item becomes a
//     RelayedStreamSocket, handed through
//     TcpConnectionPool::handOverHttpSocket (httpSocketAccepted) to
//     HalvetServer::onHttpSocket (server_core/src/HalvetServer.cpp), whose
//     httpRequest reaches HttpRequestProcessor::handleTcpSocket; the
//     StreamBytes items go to that socket.
//  4. Relayed socket (main thread). RelayedStreamSocket::onStreamBytes
//     (impl/RelayedStreamSocket.cpp) keeps the bytes and emits readyRead.
//     What its reader reads is acknowledged (acknowledgeStreamBytes) and
//     settled with the worker in the next batch: the worker reads on.
//  5. Detector (main thread). SocketTypeDetector (http_request_processor/
//     src/impl/websockets/SocketTypeDetector.cpp) peeks at the first bytes:
//     "GET /api/v1/events " goes to WebSocketServer::takeConnection, the
//     rest to HttpServer::handleIncomingConnection (devkit/web_server_kit/
//     http_server_core/src/HttpServer.cpp), which gives the socket its
//     ServerSocketHandler.
//  6. HTTP reader (main thread). HttpRequestStreamReader (http_server_core/
//     src/impl/HttpRequestStreamReader.cpp) cuts the request head; the
//     ServerSocketHandler (impl/ServerSocketHandler.cpp) makes its
//     HttpRequestContext and emits HttpServer::httpRequestHead.
//  7. Processor (main thread). HttpRequestProcessorImpl::onHttpRequestHead
//     (http_request_processor/src/impl/HttpRequestProcessorImpl.cpp) sets the
//     common headers and routes: a static file is answered at once, the
//     login route goes to its handler (step 11), every other API route to
//     the authenticator.
//  8. Authenticator (main thread). UserAuthenticator::authenticate (impl/
//     UserAuthenticator.cpp) answers a bearer or the session cookie at
//     once; Basic credentials are a sign-in and go on.
//  9. Throttle (main thread). SignInThrottle::admit (server_core/src/
//     SignInThrottle.cpp) lets the attempt be checked now or later, or
//     refuses it unchecked.
// 10. Hasher (the password worker threads). PasswordHasher (server_core/src/
//     PasswordHasher.cpp) checks the password on its own threads; the answer
//     comes back to the main thread from the event loop, the throttle
//     records the outcome, and the authenticator answers.
// 11. Handler (main thread). JsonRequestHandler (http_request_processor/src/
//     impl/JsonRequestHandler.cpp), made for the route, waits for the body
//     (HttpRequestContext::readBody within the route's HttpBodyLimits), runs
//     the request through the network message processor's request handler
//     and turns its Response into a JsonResponse.
// 12. Outbox (main thread). JsonResponse::sendWhenCommitted (impl/
//     JsonResponse.cpp) holds the reply in the pool's TurnOutbox
//     (TurnOutbox.cpp) until the turn's writes are committed, then sends it
//     on the HttpResponse (500 instead when the commit failed).
// 13. Writer (main thread). The response's responseReady reaches the
//     ServerSocketHandler, whose HttpResponseStreamWriter (http_server_core/
//     src/impl/HttpResponseStreamWriter.cpp) writes head and body to the
//     relayed socket in bounded steps as the earlier bytes leave.
//     RelayedStreamSocket::writeData (and writeShared, for WebSocket frames
//     built once for all receivers) hands them to sendStreamBytes.
// 14. Hub (main thread). At the end of the turn, flush hands each worker
//     thread its batch: the SendBytes items and the settlements of what was
//     read.
// 15. Worker (worker thread). TcpSocketWorkerThread plays the batch:
//     TcpSocketWorker::sendBytes queues the bytes in its OutputQueue
//     (impl/OutputQueue.cpp), shared, not copied; flushOutBuffer encrypts
//     and writes them before the loop sleeps. What
//     it wrote is counted (streamWrittenTotal) and reported back as
//     StreamWritten items: the relayed socket's bytesWritten, on which the
//     writer takes its next step (13). A response that ends the connection
//     ends in RelayedStreamSocket::disconnectFromHost and releaseStream:
//     the worker writes what is queued, then closes.
//
// A plain HTTP connection leaves the workers at step 1: its descriptor
// comes as an HttpSocket item and becomes a framework socket on the main
// thread, handed over as in step 3, which reads and writes for itself;
// steps 5 to 13 are the same.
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
