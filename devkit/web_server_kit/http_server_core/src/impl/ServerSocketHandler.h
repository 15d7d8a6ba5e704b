#pragma once

#include "HttpConnectionTimeouts.h"

#include <QList>
#include <QObject>
#include <QPointer>

class GreenTimer;
class HttpRequest;
class HttpRequestContext;
class HttpServer;
class QTcpSocket;

namespace http_server_core_impl {

class HttpRequestStreamReader;
class HttpResponseStreamWriter;

// One HTTP connection: reads its requests, announces each as a context,
// and writes the responses one at a time, in the order of the requests,
// whatever order they become ready in. At most MaxQueuedRequests requests
// wait for their answers at once; further ones stay unread meanwhile. The connection ends after an error,
// after a response whose request did not ask for Keep-Alive, or when the
// peer leaves; the socket goes first and the handler follows on a later
// event-loop turn, taking every context still open with it.
//
// Time-outs (HttpConnectionTimeouts of the server at hand-over): a request
// head must be complete within requestHeadMillis of the connection's start
// or of its first byte; the connection is closed after idleMillis without
// a byte moving, between requests, inside a request body or while a
// response is written. While the application prepares an answer nothing
// counts. A connection that times out is closed with a debug line: aborted
// when a response was being written, else closed in order (and aborted
// after a further idleMillis when even that cannot finish).
class ServerSocketHandler : public QObject
{
    Q_OBJECT
public:
    // Requests of one connection that may wait for their answers or for
    // their turn to be written; beyond them the next request is not read
    // until the oldest answer has been written.
    static constexpr qsizetype MaxQueuedRequests = 32;

    // Takes the socket over. The server is the handler's parent, so a
    // server that goes takes its connections with it.
    ServerSocketHandler(HttpServer* server, QTcpSocket* socket);

signals:
    void httpRequest(HttpRequestContext* context);

private slots:
    void onHttpRequestStreamReaderHttpRequestReady(HttpRequest* request);
    void onHttpResponseStreamWriterFinished(bool keepAlive);
    void onHttpRequestContextResponseReady();
    void onHttpRequestStreamReaderError();
    void onHttpResponseStreamWriterError();
    // Closes the connection when its current limit has passed, else arms
    // the timer for the moment it will.
    void checkTimeouts();

private:
    struct PendingContext
    {
        QPointer<HttpRequestContext> context;
        bool ready = false;
    };

    // Hands the oldest context to the writer once its response is ready and
    // the writer is free.
    void writeNextResponse();
    // Forgets the contexts that were deleted before their turn, and reads
    // requests again once fewer than MaxQueuedRequests wait.
    void dropDeletedContexts();
    void closeSocket();
    // Ends the connection at once, whatever waits to be sent.
    void abortSocket();

    HttpServer* m_server;
    QPointer<QTcpSocket> m_socket;
    HttpRequestStreamReader* m_reader;
    HttpResponseStreamWriter* m_writer;
    // Contexts in request order; the first one is written first.
    QList<PendingContext> m_contexts;
    bool m_writing = false;
    const HttpConnectionTimeouts m_timeouts;
    GreenTimer* m_timeoutTimer;
    // The end of the last response written, on the GreenTimer clock.
    qint64 m_lastResponseMillis = 0;
    // Closed after a time-out but not yet gone: the next check aborts.
    bool m_closing = false;
};

} // namespace http_server_core_impl
