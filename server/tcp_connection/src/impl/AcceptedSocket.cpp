/*
 * Routes a newly accepted socket on its worker thread. The constructor opens a TLS session when a
 * context is given. start arms the first-data limit and registers the descriptor with the thread's
 * dispatcher, and each readiness event re-enters advance. advance drives the handshake, then reads
 * (TLS) or peeks (plain) the first bytes until socketRouteFor decides. It then delivers a
 * client-protocol worker, a TLS HTTP stream worker or a bare HTTP descriptor to the thread's
 * inbound queue. Both success and drop unwatch the descriptor and set m_isDone, which keeps
 * advance from acting again, before the object deletes itself later.
 */
#include "impl/AcceptedSocket.h"

#include "SocketRoute.h"
#include "SocketStream.h"
#include "TlsServerContext.h"
#include "green_timer/GreenTimer.h"
#include "impl/TcpSocketWorker.h"
#include "impl/TcpSocketWorkerThread.h"

#include <QDebug>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tcp_connection_impl {

AcceptedSocket::AcceptedSocket(int fd, const std::shared_ptr<TlsServerContext>& tls, TcpConnectionPool* pool,
    TcpSocketWorkerThread* thread, QObject* parent)
    : QObject(parent)
    , m_pool(pool)
    , m_thread(thread)
{
    // When the context cannot make a session, the descriptor is closed and -1 stored, so start
    // drops the object instead of serving the socket as plain TCP.
    SSL* ssl = tls ? tls->newSession() : nullptr;
    if (tls && !ssl) {
        qCritical() << "Cannot make a TLS session for an accepted connection.";
        ::close(fd);
        fd = -1;
    }
    m_stream = std::make_unique<SocketStream>(fd, ssl);
}

AcceptedSocket::~AcceptedSocket()
{
    // Every path that unregisters clears m_isWatched, so a descriptor is never unwatched twice and
    // a reset stream is never touched here.
    if (m_isWatched)
        m_thread->dispatcher()->unwatch(m_stream->fd(), this);
}

void AcceptedSocket::start()
{
    if (m_stream->fd() < 0) {
        drop();
        return;
    }
    const int one = 1;
    setsockopt(m_stream->fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_limitTimer = new GreenTimer(this);
    m_limitTimer->setSingleShot(true);
    connect(m_limitTimer, &GreenTimer::timeout, this, &AcceptedSocket::drop);
    // One limit covers the handshake and the route decision together: with no decision after 10000
    // ms, drop closes the socket.
    m_limitTimer->start(FirstDataLimitMillis);
    m_interest = EventLoopBackend::Readable;
    m_isWatched = m_thread->dispatcher()->watch(m_stream->fd(), m_interest, this);
    if (!m_isWatched) {
        qCritical() << "Cannot watch an accepted socket:" << strerror(errno);
        drop();
        return;
    }
    // A TLS client speaks first; so does a client-protocol or HTTP client.
}

void AcceptedSocket::onIoReady(quint32)
{
    advance();
}

void AcceptedSocket::setInterest(quint32 events)
{
    if (!m_isWatched || events == m_interest)
        return;
    m_interest = events;
    m_thread->dispatcher()->rewatch(m_stream->fd(), m_interest, this);
}

void AcceptedSocket::advance()
{
    if (m_isDone)
        return;
    SocketStream::Status status = m_stream->handshake();
    // The handshake waits on the socket, so the watched direction follows what it asked for and
    // advance runs again on the next event.
    if (status == SocketStream::Status::WantRead || status == SocketStream::Status::WantWrite) {
        setInterest(status == SocketStream::Status::WantRead ? EventLoopBackend::Readable
                                                             : EventLoopBackend::Writable);
        return;
    }
    if (status != SocketStream::Status::Ok) {
        drop();
        return;
    }
    SocketRoute route = SocketRoute::Undecided;
    if (m_stream->isTls()) {
        // A peek at a TLS session sees one record at most, and "GE" and "T"
        // may come in two: the first bytes are read (and passed on to the
        // socket's new owner) until they decide.
        char chunk[SocketRoutePeekSize];
        // Reading stops at SocketRoutePeekSize bytes or when read yields nothing, and status tells
        // whether more may come. Example: a record carrying "GE" gives two bytes, the route stays
        // Undecided, and m_prefix keeps them for the next readable event.
        while (m_prefix.size() < SocketRoutePeekSize) {
            const qint64 count = m_stream->read(chunk, SocketRoutePeekSize - m_prefix.size(), &status);
            if (count <= 0)
                break;
            m_prefix.append(chunk, int(count));
        }
        route = socketRouteFor(m_prefix);
        if (route == SocketRoute::Undecided) {
            if (status == SocketStream::Status::Closed || status == SocketStream::Status::Failed)
                drop();
            else
                setInterest(status == SocketStream::Status::WantWrite ? EventLoopBackend::Writable
                                                                      : EventLoopBackend::Readable);
            return;
        }
    } else {
        char firstBytes[SocketRoutePeekSize];
        // A peek leaves the bytes in the kernel, so the socket's new owner reads them itself and
        // m_prefix stays empty.
        const qint64 count = m_stream->peek(firstBytes, SocketRoutePeekSize, &status);
        if (count <= 0) {
            if (status == SocketStream::Status::Closed || status == SocketStream::Status::Failed)
                drop();
            else
                setInterest(EventLoopBackend::Readable);
            return;
        }
        route = socketRouteFor(QByteArray(firstBytes, int(count)));
        if (route == SocketRoute::Undecided) {
            // The bytes stay in the socket and keep it readable: stop
            // listening and look again on the re-check.
            if (m_isWatched) {
                m_thread->dispatcher()->unwatch(m_stream->fd(), this);
                m_isWatched = false;
            }
            if (!m_recheckTimer) {
                m_recheckTimer = new GreenTimer(this);
                connect(m_recheckTimer, &GreenTimer::timeout, this, &AcceptedSocket::advance);
                m_recheckTimer->start(RecheckIntervalMillis);
            }
            return;
        }
    }

    // From here the decision is final: the descriptor leaves this dispatcher before a worker takes
    // the stream, so two handlers never watch one descriptor.
    m_isDone = true;
    if (m_isWatched) {
        m_thread->dispatcher()->unwatch(m_stream->fd(), this);
        m_isWatched = false;
    }
    if (route == SocketRoute::ClientProtocol) {
        const QHostAddress peer = m_stream->peerAddress();
        auto* worker = new TcpSocketWorker(std::move(m_stream), m_prefix);
        // Announced before the worker's first read, so the main thread has
        // the connection before its first message.
        m_thread->deliver(InboundItem::accepted(worker, m_pool, peer));
        worker->initInWorkerThread();
    } else if (m_stream->isTls()) {
        // The session stays on this thread: the main thread's HTTP server
        // reads and writes through a socket that relays to this worker.
        quint16 peerPort = 0;
        quint16 localPort = 0;
        const QHostAddress peer = m_stream->peerAddress(&peerPort);
        const QHostAddress local = m_stream->localAddress(&localPort);
        auto* worker = new TcpSocketWorker(std::move(m_stream), m_prefix, TcpSocketWorker::Mode::Stream);
        m_thread->deliver(InboundItem::httpStream(worker, m_pool, peer, peerPort, local, localPort));
        worker->initInWorkerThread();
    } else {
        // Plain HTTP: only the descriptor, released from the stream, crosses to the main thread.
        m_thread->deliver(InboundItem::httpSocket(m_pool, m_stream->releaseFd()));
    }
    deleteLater();
}

// Ends the object on any failure. m_isWatched is cleared before the stream is reset because the
// destructor would otherwise read the reset stream's descriptor. Stopping both timers keeps them
// from calling drop or advance again before the deferred delete.
void AcceptedSocket::drop()
{
    m_isDone = true;
    if (m_isWatched) {
        m_thread->dispatcher()->unwatch(m_stream->fd(), this);
        m_isWatched = false;
    }
    if (m_limitTimer)
        m_limitTimer->stop();
    if (m_recheckTimer)
        m_recheckTimer->stop();
    m_stream.reset();
    deleteLater();
}

} // namespace tcp_connection_impl
