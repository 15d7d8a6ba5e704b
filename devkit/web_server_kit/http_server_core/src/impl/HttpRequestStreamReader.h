#pragma once

#include "impl/HttpContentReaders.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

class HttpRequest;
class HttpRequestData;

namespace http_server_core_impl {

// Turns the bytes of one connection into requests, one after another:
// request line, header lines, then the body reader the method and headers
// call for. A malformed or oversized request drops what the socket holds,
// starts over and reports error(); no response is written for it.
class HttpRequestStreamReader : public QObject
{
    Q_OBJECT
public:
    // `socket` is not owned. Bytes already waiting in it are read on the
    // next event-loop turn.
    HttpRequestStreamReader(QTcpSocket* socket, QObject* parent = nullptr);
    ~HttpRequestStreamReader() override;

    // For tests of the bounds; the defaults are the server's.
    void setLimits(const HttpRequestLimits& limits) { m_limits = limits; }

    // Stops handing on requests until resumed: the reader takes nothing off
    // the socket meanwhile, and the socket buffers at most
    // PausedReadBufferBytes more, so a peer that sends requests faster than
    // their answers leave waits in the network instead of in memory. On
    // resuming, the socket's own read buffer bound is back and what waits
    // is read on the next event-loop turn.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }

    static constexpr qint64 PausedReadBufferBytes = 65536;

    // Where the current request stands, for the connection's time-outs:
    // Idle before its first byte, Head while its request line or headers
    // arrive, Body while its body does.
    enum class Phase
    {
        Idle,
        Head,
        Body
    };
    Phase phase() const;
    // When the current request began, on the GreenTimer clock: its first
    // byte, or the reader's construction for a connection's first request
    // (whose first bytes were seen before the hand-over); -1 in Idle.
    qint64 requestStartedMillis() const { return m_requestStartedMillis; }
    // When bytes last arrived, on the same clock; the construction before
    // any.
    qint64 lastReadMillis() const { return m_lastReadMillis; }

signals:
    // One complete request, without parent: the receiver takes it over.
    void httpRequestReady(HttpRequest* request);
    // The stream was malformed or over a bound; the reader has reset itself.
    void error();
    // The first byte of a request after the connection's first one arrived.
    void requestStarted();

public slots:
    // Reads as far as the buffered bytes go, at most one request per call;
    // the next request's bytes are read on the next event-loop turn.
    void onTcpSocketReadyRead();

private:
    void reset();
    void fail();
    // The body reader the request calls for, or null when it cannot be read.
    std::unique_ptr<HttpContentAbstractReader> createBodyReader();

    // The socket may go before the reader (the connection deletes it first).
    QPointer<QTcpSocket> m_socket;
    std::unique_ptr<HttpRequestData> m_request;
    std::unique_ptr<HttpContentAbstractReader> m_contentReader;
    HttpRequestLimits m_limits;
    bool m_paused = false;
    qint64 m_requestStartedMillis = -1;
    qint64 m_lastReadMillis = 0;
    // The socket's read buffer bound while not paused.
    qint64 m_unpausedReadBufferSize = 0;
};

} // namespace http_server_core_impl
