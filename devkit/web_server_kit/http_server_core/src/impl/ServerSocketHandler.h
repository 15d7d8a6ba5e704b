#pragma once

#include "HttpBodyLimits.h"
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

class HttpMemoryBudget;
class HttpRequestStreamReader;
class HttpResponseStreamWriter;

// One HTTP connection: reads its requests, announces each as a context
// (first its head; its body is read only once the application lets it),
// and writes the responses one at a time, in the order of the requests,
// whatever order they become ready in. At most MaxQueuedRequests requests
// wait for their answers at once, and the connection holds at most the
// server's connection memory limit (unread input, bodies of requests
// waiting for their answers, answers waiting to be written); beyond either
// the next request is not read meanwhile. Until its peer proves who it is
// (HttpRequestContext::markPeerTrusted), the connection also counts towards
// the server's bound on all such connections: it takes no input while that
// is exceeded (unless it is reading a body already let in), and a body it
// is let read into memory waits until the bound has room for it.
//
// The connection ends after an error, after a response whose request did
// not ask for Keep-Alive, when the peer leaves, or after the answer to a
// request whose announced body was left unread (that answer says
// "Connection: close"; the sending side is shut and what the peer still
// sends is dropped for LingerMillis, so that the peer reads the answer
// before the connection goes). The socket goes first and the handler
// follows on a later event-loop turn, taking every context still open with
// it.
//
// Time-outs (HttpConnectionTimeouts of the server at hand-over): a request
// head must be complete within requestHeadMillis of the connection's start
// or of its first byte; the connection is closed after idleMillis without
// a byte moving, between requests, inside a request body or while a
// response is written. While the application prepares an answer or decides
// on a body nothing counts. A connection that times out is closed with a
// debug line: aborted when a response was being written, else closed in
// order (and aborted after a further idleMillis when even that cannot
// finish).
class ServerSocketHandler : public QObject
{
    Q_OBJECT
public:
    // Requests of one connection that may wait for their answers or for
    // their turn to be written; beyond them the next request is not read
    // until the oldest answer has been written.
    static constexpr qsizetype MaxQueuedRequests = 32;
    // The socket's read buffer while requests are read (a multipart upload
    // raises it for the rest of the connection).
    static constexpr qint64 ReadBufferBytes = 262144;
    // How long the input of a connection that ends after an answer is still
    // read and dropped.
    static constexpr qint64 LingerMillis = 2000;

    // Takes the socket over. The server is the handler's parent, so a
    // server that goes takes its connections with it.
    ServerSocketHandler(HttpServer* server, QTcpSocket* socket);
    ~ServerSocketHandler() override;

signals:
    void httpRequestHead(HttpRequestContext* context);
    void httpRequest(HttpRequestContext* context);

private slots:
    void onRequestHeadReady(HttpRequest* request, bool awaitsDecision);
    void onRequestBodyReady(HttpRequest* request);
    // A head the reader refused: answered with the status and the reason
    // after the answers before it, then the connection ends.
    void onRequestRefused(HttpRequest* request, int status, const QString& reason);
    // A body that could not be read: its request is answered (by the
    // application through HttpRequestContext::bodyFailed, else here) and
    // the connection ends after that answer.
    void onRequestBodyFailed(HttpRequest* request, int status, const QString& reason);
    void onBodyRequested(const HttpBodyLimits& limits);
    void onPeerTrusted();
    void onHttpResponseStreamWriterFinished(bool keepAlive);
    void onHttpRequestContextResponseReady();
    void onHttpRequestStreamReaderError();
    void onHttpResponseStreamWriterError();
    // Recounts what the connection holds, reports it to the shared budget
    // and stops or resumes reading.
    void updateMemory();
    // Stops or resumes reading by what is counted already.
    void applyReadState();
    // A body that waited for room in the shared budget is let in when it
    // fits now.
    void admitWaitingBody();
    // Closes the connection when its current limit has passed, else arms
    // the timer for the moment it will.
    void checkTimeouts();

private:
    struct PendingContext
    {
        QPointer<HttpRequestContext> context;
        bool ready = false;
        // An announced body that has not been read (whether or not its
        // reading has begun).
        bool bodyPending = false;
        // Let in, and waiting for room in the shared budget.
        bool waitsForRoom = false;
        HttpBodyLimits waitingLimits;
        // Memory reserved for the body, read into memory.
        qint64 reserved = 0;
        // The connection ends once this answer is out.
        bool closeAfter = false;
    };

    qsizetype indexOf(const QObject* context) const;
    // Bytes the connection holds in memory now; in *reserved, those of them
    // reserved for bodies let in for reading into memory.
    qint64 heldBytes(qint64* reserved) const;
    // Starts reading the body of the context at `index` within `limits`,
    // once the shared budget has room for it.
    void admitBody(qsizetype index, const HttpBodyLimits& limits);
    // The request is complete: the application gets it.
    void announceComplete(HttpRequestContext* context);
    // Hands the oldest context to the writer once its response is ready and
    // the writer is free.
    void writeNextResponse();
    // Forgets the contexts that were deleted before their turn; a body one
    // of them left unread stops the reading for good.
    void dropDeletedContexts();
    // Ends the connection after its last answer: the sending side is shut,
    // what the peer still sends is dropped, and the socket goes when the
    // peer leaves or LingerMillis have passed.
    void lingerAndClose();
    // A line at info level for a request the peer got wrong.
    void logRefusal(int status, const QString& reason) const;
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
    // The server's bound on connections whose peers have not proved who
    // they are; it may go before the handler (the server deletes its
    // children in the order they came).
    QPointer<HttpMemoryBudget> m_budget;
    // The peer proved who it is: out of the shared budget.
    bool m_trusted = false;
    bool m_lingering = false;
    // A response that does not keep the connection has been written: the
    // connection closes next, and nothing read after it gets an answer
    // (one started now would be cut off by the close).
    bool m_ending = false;
    // What the connection held at its last count.
    qint64 m_held = 0;
};

} // namespace http_server_core_impl
