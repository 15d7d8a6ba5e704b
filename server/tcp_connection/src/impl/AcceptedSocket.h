#pragma once

#include "event_loop/WorkerEventDispatcher.h"

#include <QObject>

#include <memory>

class GreenTimer;
class SocketStream;
class TcpConnectionPool;
class TlsServerContext;

namespace tcp_connection_impl {

class TcpSocketWorkerThread;

// An accepted socket on a socket worker thread, until it is known what it
// speaks: runs the server side of the TLS handshake there (never on the main
// thread), then looks at up to 8 of the first bytes without consuming them
// and routes the socket: a client-protocol socket becomes a TcpSocketWorker
// on this thread, whose connection the main thread then makes; a plain HTTP
// socket is handed to the main thread as it is (its descriptor); a TLS HTTP
// connection stays here as a byte stream's TcpSocketWorker, and the main
// thread's HTTP server gets a socket that relays to it.
// Of a plain socket the first bytes are peeked at; bytes that may still grow
// into a method word are looked at again every 1000 ms. Of a TLS session
// they are read (a peek sees one record only) and handed on with it. A socket without a decision after 10000
// ms, or whose peer leaves or fails the handshake first, is closed without a line.
class AcceptedSocket : public QObject, public WorkerEventDispatcher::IoHandler
{
    Q_OBJECT

public:
    static constexpr qint64 FirstDataLimitMillis = 10000;
    static constexpr qint64 RecheckIntervalMillis = 1000;

    // Takes the descriptor over; `tls` null means plain TCP. The pool is
    // only passed on to the main thread.
    AcceptedSocket(int fd, const std::shared_ptr<TlsServerContext>& tls, TcpConnectionPool* pool,
        TcpSocketWorkerThread* thread, QObject* parent);
    ~AcceptedSocket() override;

    void start();
    void onIoReady(quint32 events) override;

private:
    void advance();
    void setInterest(quint32 events);
    void drop();

    std::unique_ptr<SocketStream> m_stream;
    // TLS only: the first bytes, read to decide the route.
    QByteArray m_prefix;
    TcpConnectionPool* m_pool;
    TcpSocketWorkerThread* m_thread;
    GreenTimer* m_limitTimer = nullptr;
    GreenTimer* m_recheckTimer = nullptr;
    quint32 m_interest = 0;
    bool m_isWatched = false;
    bool m_isDone = false;
};

} // namespace tcp_connection_impl
