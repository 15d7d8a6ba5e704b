#pragma once

#include "HttpBodyLimits.h"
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
// call for. Without decisions on bodies (below), a malformed or oversized
// request drops what the socket holds, starts over and reports error().
//
// With decisions on bodies (setDecidesBodies), each request is handed on as
// soon as its head is complete (requestHeadReady), and nothing of a body is
// read before the reader is told to: acceptBody reads it within the limits
// given and hands the request on again (requestBodyReady); skipBody leaves
// it unread, and the reader then stops for good, since what follows cannot
// be told apart from the body. A request without a body needs no decision:
// the next one is read on the next event-loop turn. A request whose method
// takes no body but which announces one stops the reader as well. Without
// decisions, bodies are read within the reader's own limits and each
// request is handed on once, whole (httpRequestReady).
//
// With decisions, a malformed or oversized head, a head that frames its
// body in a way HTTP/1.1 forbids or this reader cannot follow
// (checkRequestFraming), and a body that turns out malformed or over a
// bound stop the reader for good with a status to answer (requestRefused,
// bodyFailed); without decisions they are errors like any other.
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

    // The socket's read buffer bound while requests are read (0: none); a
    // multipart body raises it to HttpRequestLimits::multipartReadBufferSize
    // for the rest of the connection.
    void setReadBufferSize(qint64 size);

    // Stops handing on requests until resumed: the reader takes nothing off
    // the socket meanwhile, and the socket buffers at most
    // PausedReadBufferBytes, so a peer that sends requests faster than
    // their answers leave waits in the network instead of in memory. On
    // resuming, the read buffer bound is back and what waits is read on the
    // next event-loop turn. The same bound holds while a body waits for its
    // decision and after the reader has stopped.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Lets the socket take (almost) nothing more from the network, whatever
    // else holds; for a connection that must wait for memory held by others.
    void setIntakePaused(bool paused);

    static constexpr qint64 PausedReadBufferBytes = 65536;

    void setDecidesBodies(bool decides) { m_decidesBodies = decides; }
    // The request whose announced body waits for a decision, or null.
    HttpRequest* awaitingRequest() const { return m_awaitingDecision ? m_awaiting.data() : nullptr; }
    // Reads the awaiting request's body within `limits`; a body they do not
    // admit (HttpBodyLimits::check) is not read: bodyFailed with 413 (over
    // the limits) or 411 (no length to read it by). Ignored when no body
    // waits.
    void acceptBody(const HttpBodyLimits& limits);
    // Leaves the awaiting, or partly read, body unread and stops reading
    // for good (a partly spooled body's files go with it).
    void skipBody();
    // Whether the reader has stopped for good.
    bool isStopped() const { return m_stopped; }
    // Whether a body is being read now.
    bool isReadingBody() const;
    // Bytes held in memory for the body being read.
    qint64 bodyBytesHeld() const;

    // Where the current request stands, for the connection's time-outs.
    enum class Phase
    {
        // Before its first byte (or stopped).
        Idle,
        // Its request line or headers arrive.
        Head,
        // Its body arrives.
        Body,
        // Its head waits for the decision on its body.
        Decision
    };
    Phase phase() const;
    // When the current request began, on the GreenTimer clock: its first
    // byte, or the reader's construction for a connection's first request
    // (whose first bytes were seen before the hand-over); -1 in Idle.
    qint64 requestStartedMillis() const { return m_requestStartedMillis; }
    // When bytes last arrived (or a body's reading was let start), on the
    // same clock; the construction before any.
    qint64 lastReadMillis() const { return m_lastReadMillis; }

signals:
    // One complete request, without parent: the receiver takes it over.
    void httpRequestReady(HttpRequest* request);
    // The stream was malformed or over a bound; the reader has reset itself.
    void error();
    // The first byte of a request after the connection's first one arrived.
    void requestStarted();
    // With decisions on bodies: a request's head, without parent (the
    // receiver takes it over; the body, when read, is filled into it).
    // `awaitsDecision`: a body follows and waits for acceptBody or skipBody.
    void requestHeadReady(HttpRequest* request, bool awaitsDecision);
    // The accepted body is in the request now.
    void requestBodyReady(HttpRequest* request);
    // With decisions on bodies: the head just read is malformed, over its
    // bounds, or cannot be read on from (checkRequestFraming). The request
    // (what of it was read), without parent, is handed over to be answered
    // with `status` and `reason`; the reader has stopped.
    void requestRefused(HttpRequest* request, int status, const QString& reason);
    // With decisions on bodies: the accepted body of `request` could not be
    // read (400: malformed, 413: over a bound); the reader has stopped, and
    // the request awaits its answer.
    void bodyFailed(HttpRequest* request, int status, const QString& reason);

public slots:
    // Reads as far as the buffered bytes go, at most one request per call;
    // the next request's bytes are read on the next event-loop turn.
    void onTcpSocketReadyRead();

private:
    void reset();
    void fail();
    // With decisions on bodies: the head read so far is handed on for its
    // answer (requestRefused), and the reader stops.
    void refuseHead(int status, const QString& reason);
    // The body being read failed: with decisions bodyFailed, else fail().
    void failBody(int status, const QString& reason);
    void readLoop();
    // The body reader the request calls for, or null when it cannot be read.
    std::unique_ptr<HttpContentAbstractReader> createBodyReader();
    // The body reader for limits the application gave, or null.
    std::unique_ptr<HttpContentAbstractReader> createBodyReader(const HttpBodyLimits& limits);
    // Hands the finished head on (decisions on bodies); true when its body
    // can be read on at once (the decision came during the hand-over).
    bool handOnHead();
    // Stops for good: nothing more is taken off the socket.
    void stop();
    void scheduleRead();
    // Reads on in a later turn, for a body reader that gave its turn back
    // with bytes of its own still to read.
    void scheduleContinuation();
    void applyReadBufferSize();
    // Wakes a socket that stopped watching the network on a full read
    // buffer, once the reader has made room in it.
    void rearmSocketReads();

    // The socket may go before the reader (the connection deletes it first).
    QPointer<QTcpSocket> m_socket;
    std::unique_ptr<HttpRequestData> m_request;
    std::unique_ptr<HttpContentAbstractReader> m_contentReader;
    HttpRequestLimits m_limits;
    bool m_paused = false;
    bool m_intakePaused = false;
    qint64 m_requestStartedMillis = -1;
    qint64 m_lastReadMillis = 0;
    // The socket's read buffer bound while reading goes on.
    qint64 m_readBufferSize = 0;
    bool m_decidesBodies = false;
    // The request whose body waits for a decision or is being read.
    QPointer<HttpRequest> m_awaiting;
    bool m_awaitingDecision = false;
    bool m_stopped = false;
    bool m_inReadLoop = false;
    bool m_continuationScheduled = false;
};

} // namespace http_server_core_impl
