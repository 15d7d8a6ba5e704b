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
        SendBytes, // a byte stream's worker: append `data` to its output as it is
        Abort, // a byte stream's socket went at once: close, drop what is queued, delete
    };
    static OutboundItem send(TcpSocketWorker* worker, const OutgoingNetworkMessage& message)
    {
        return OutboundItem { Kind::Send, worker, message, 0, 0, {} };
    }
    static OutboundItem of(Kind kind, TcpSocketWorker* worker)
    {
        return OutboundItem { kind, worker, {}, 0, 0, {} };
    }
    static OutboundItem settle(TcpSocketWorker* worker, qint64 messages, qint64 bytes)
    {
        return OutboundItem { Kind::Settle, worker, {}, messages, bytes, {} };
    }
    static OutboundItem sendBytes(TcpSocketWorker* worker, const QByteArray& data)
    {
        return OutboundItem { Kind::SendBytes, worker, {}, 0, 0, { data } };
    }

    Kind kind;
    TcpSocketWorker* worker;
    OutgoingNetworkMessage message;
    qint64 messages;
    qint64 bytes;
    // SendBytes: the bytes in order, each shared with whoever else sends
    // the same (one event's frame with all its receivers).
    QList<QByteArray> data;
};

// What a socket worker thread hands the main thread, in one batch per turn
// of its loop, in the order it happened there.
struct InboundItem
{
    enum class Kind
    {
        Accepted, // a client-protocol connection is ready: make its TcpConnection
        HttpSocket, // a plain HTTP socket, for the main thread's HTTP server
        // A TLS HTTP connection whose session stays with its worker (a byte
        // stream's worker): the main thread's HTTP server gets a socket that
        // reads and writes through it.
        HttpStream,
        StreamBytes, // bytes a byte stream's worker read (decrypted)
        StreamWritten, // how many bytes a byte stream's worker wrote to its socket
        Message, // a message a connection received
        Disconnected, // a connection's socket has gone
        RoundTripTimes, // what the client reported with the pings its worker answered
    };
    static InboundItem received(TcpSocketWorker* worker, NetworkMessagePointer message, qint64 heldBytes)
    {
        InboundItem item(Kind::Message);
        item.worker = worker;
        item.message = std::move(message);
        item.payloadSize = heldBytes;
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
    static InboundItem httpStream(TcpSocketWorker* worker, TcpConnectionPool* pool, const QHostAddress& peer,
        quint16 peerPort, const QHostAddress& local, quint16 localPort)
    {
        InboundItem item(Kind::HttpStream);
        item.worker = worker;
        item.pool = pool;
        item.peerAddress = peer;
        item.peerPort = peerPort;
        item.localAddress = local;
        item.localPort = localPort;
        return item;
    }
    static InboundItem streamBytes(TcpSocketWorker* worker, QByteArray bytes)
    {
        InboundItem item(Kind::StreamBytes);
        item.worker = worker;
        item.bytes = std::move(bytes);
        return item;
    }
    static InboundItem streamWritten(TcpSocketWorker* worker, qint64 count)
    {
        InboundItem item(Kind::StreamWritten);
        item.worker = worker;
        item.payloadSize = count;
        return item;
    }
    static InboundItem httpSocket(TcpConnectionPool* pool, int fd)
    {
        InboundItem item(Kind::HttpSocket);
        item.pool = pool;
        item.fd = fd;
        return item;
    }

    Kind kind;
    TcpSocketWorker* worker = nullptr;
    // Message: the message and what it holds, as the backlog counts it (its
    // body as parsed: inflated when it came compressed, never less than the
    // payload it was read from); StreamWritten: the count written.
    NetworkMessagePointer message;
    qint64 payloadSize = 0;
    QList<qint16> roundTripTimes;
    // Accepted, HttpSocket and HttpStream: the pool that accepted the
    // descriptor and the peer; HttpSocket also the (plain) descriptor.
    TcpConnectionPool* pool = nullptr;
    QHostAddress peerAddress;
    int fd = -1;
    // HttpStream: the peer's port and the local end.
    quint16 peerPort = 0;
    QHostAddress localAddress;
    quint16 localPort = 0;
    // StreamBytes: the bytes read.
    QByteArray bytes;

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
