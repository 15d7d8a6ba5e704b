#pragma once

#include "NetworkMessagePointer.h"
#include "OutgoingNetworkMessage.h"

#include <QEvent>
#include <QHostAddress>

#include <memory>
#include <vector>

class TcpConnectionPool;
class TlsServerContext;
typedef struct ssl_st SSL;

namespace tcp_connection_impl {

class TcpSocketWorker;

// What the main thread hands a socket worker thread: in one batch per turn,
// in the order the main thread produced it.
struct OutboundItem
{
    enum class Kind
    {
        Send, // append the message's frame to the worker's output
        Start, // a worker made on the main thread starts on this thread
        Close, // the connection is gone: write what is queued, close, delete
    };
    Kind kind;
    TcpSocketWorker* worker;
    OutgoingNetworkMessage message;
};

// What a socket worker thread hands the main thread, in one batch per turn
// of its loop, in the order it happened there.
struct InboundItem
{
    enum class Kind
    {
        Accepted, // a client-protocol connection is ready: make its TcpConnection
        HttpSocket, // an HTTP socket, for the main thread's HTTP server
        Message, // a message a connection received
        Disconnected, // a connection's socket has gone
    };
    static InboundItem received(TcpSocketWorker* worker, NetworkMessagePointer message)
    {
        InboundItem item(Kind::Message);
        item.worker = worker;
        item.message = std::move(message);
        return item;
    }
    static InboundItem disconnected(TcpSocketWorker* worker)
    {
        InboundItem item(Kind::Disconnected);
        item.worker = worker;
        return item;
    }
    static InboundItem accepted(TcpSocketWorker* worker, TcpConnectionPool* pool, const QHostAddress& peer)
    {
        InboundItem item(Kind::Accepted);
        item.worker = worker;
        item.pool = pool;
        item.peerAddress = peer;
        return item;
    }
    static InboundItem httpSocket(TcpConnectionPool* pool, int fd, SSL* ssl, const QByteArray& alreadyRead)
    {
        InboundItem item(Kind::HttpSocket);
        item.pool = pool;
        item.fd = fd;
        item.ssl = ssl;
        item.alreadyRead = alreadyRead;
        return item;
    }

    Kind kind;
    TcpSocketWorker* worker = nullptr;
    NetworkMessagePointer message;
    // Accepted and HttpSocket: the pool that accepted the descriptor and the
    // peer; HttpSocket also the descriptor and its TLS session (or null).
    TcpConnectionPool* pool = nullptr;
    QHostAddress peerAddress;
    int fd = -1;
    SSL* ssl = nullptr;
    // HttpSocket: what was read of a TLS session to route it.
    QByteArray alreadyRead;

private:
    explicit InboundItem(Kind k)
        : kind(k)
    {
    }
};

class OutboundBatchEvent : public QEvent
{
public:
    static QEvent::Type eventType();
    explicit OutboundBatchEvent(std::vector<OutboundItem> items)
        : QEvent(eventType())
        , items(std::move(items))
    {
    }
    std::vector<OutboundItem> items;
};

class InboundBatchEvent : public QEvent
{
public:
    static QEvent::Type eventType();
    explicit InboundBatchEvent(std::vector<InboundItem> items)
        : QEvent(eventType())
        , items(std::move(items))
    {
    }
    ~InboundBatchEvent() override;
    std::vector<InboundItem> items;
};

// An accepted descriptor for a worker thread to set up (TLS, routing).
class AcceptEvent : public QEvent
{
public:
    static QEvent::Type eventType();
    AcceptEvent(int fd, std::shared_ptr<TlsServerContext> tls, TcpConnectionPool* pool)
        : QEvent(eventType())
        , fd(fd)
        , tls(std::move(tls))
        , pool(pool)
    {
    }
    ~AcceptEvent() override;
    int fd;
    std::shared_ptr<TlsServerContext> tls;
    TcpConnectionPool* pool;
};

} // namespace tcp_connection_impl
