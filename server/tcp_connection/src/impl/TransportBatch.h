#pragma once

#include "NetworkMessagePointer.h"
#include "OutgoingNetworkMessage.h"

#include <QEvent>
#include <QHostAddress>
#include <QList>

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
        Send, // append the message's frame to the connection's output
        Start, // a worker made on the main thread starts on this thread
        Close, // the connection is gone: write what is queued, close, delete
        // The main thread is done with `messages` received messages of the
        // connection (`bytes` their payloads); whatever it sent in answer
        // while handling them is ahead of this item.
        Settle,
        SessionBound, // the connection has a user session: it answers pings itself
        // Thread-wide (no worker): the total backlog is down; connections
        // that stopped reading for it read again.
        ResumeReading,
    };
    static OutboundItem send(TcpSocketWorker* worker, const OutgoingNetworkMessage& message)
    {
        return OutboundItem { Kind::Send, worker, message, 0, 0 };
    }
    static OutboundItem of(Kind kind, TcpSocketWorker* worker)
    {
        return OutboundItem { kind, worker, {}, 0, 0 };
    }
    static OutboundItem settle(TcpSocketWorker* worker, qint64 messages, qint64 bytes)
    {
        return OutboundItem { Kind::Settle, worker, {}, messages, bytes };
    }

    Kind kind;
    TcpSocketWorker* worker;
    OutgoingNetworkMessage message;
    qint64 messages;
    qint64 bytes;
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
        RoundTripTimes, // what the client reported with the pings its worker answered
    };
    static InboundItem received(TcpSocketWorker* worker, NetworkMessagePointer message, qint64 payloadSize)
    {
        InboundItem item(Kind::Message);
        item.worker = worker;
        item.message = std::move(message);
        item.payloadSize = payloadSize;
        return item;
    }
    static InboundItem disconnected(TcpSocketWorker* worker)
    {
        InboundItem item(Kind::Disconnected);
        item.worker = worker;
        return item;
    }
    static InboundItem reported(TcpSocketWorker* worker, QList<qint16> roundTripTimes)
    {
        InboundItem item(Kind::RoundTripTimes);
        item.worker = worker;
        item.roundTripTimes = std::move(roundTripTimes);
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
    // Message: the message and the size of the payload it was read from.
    NetworkMessagePointer message;
    qint64 payloadSize = 0;
    QList<qint16> roundTripTimes;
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
