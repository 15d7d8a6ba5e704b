#pragma once

#include <QObject>
#include <QPointer>

class HttpRequest;
class HttpRequestContext;
class QTcpSocket;

namespace http_server_core_impl {

class HttpResponseBodyReader;
class HttpResponseHeadersReader;

// Writes one response at a time to its connection: the head, then the body
// in pieces while the socket drains, so memory stays bounded whatever the
// body's size. Each piece is at most 16 KiB and goes only while fewer than
// 8 KiB wait unsent; while the peer keeps up, one written signal of the
// socket lets several pieces go (a file body to a plain socket straight
// from the file system), the last of them through the socket's buffer so
// that its written signal brings the next turn. Emits finished() once the
// last byte has left the socket's buffers, error() when writing fails.
class HttpResponseStreamWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 HeadBytesPerStep = 2048;
    static constexpr qint64 BodyBytesPerStep = 16384;
    // Body bytes are handed over only while fewer than this wait unsent.
    static constexpr qint64 PendingBytesLimit = 8192;
    // Write steps at most per written signal of the socket.
    static constexpr int StepsPerSignal = 16;

    HttpResponseStreamWriter(QTcpSocket* socket, QObject* parent = nullptr);
    ~HttpResponseStreamWriter() override;

    // Starts writing the context's response; the writer takes the context
    // over and deletes it once done with it. False when the socket is gone,
    // no body reader fits, the head cannot be rendered or the first step
    // fails.
    bool writeResponse(HttpRequestContext* context);
    // Lets go of the current response: stops following the socket and
    // deletes the context and readers on the next event-loop turn.
    void clear();

    bool isWriting() const { return m_context != nullptr; }

    // Whether the request's Connection header contains "Keep-Alive" (in
    // any letter case): only then may the connection stay after its answer.
    static bool asksKeepAlive(const HttpRequest& request);
    // When the current response last moved (its start, or bytes leaving the
    // socket), on the GreenTimer clock.
    qint64 lastProgressMillis() const { return m_lastProgressMillis; }

signals:
    // The response is out. keepAliveConnection: the request's Connection
    // header contains "Keep-Alive" (in any letter case).
    void finished(bool keepAliveConnection);
    void error();

public slots:
    // One write step: the bytes handed to the socket, or -1.
    qint64 write();
    void onBytesWritten(qint64 bytes);

private:
    // Bytes handed to the socket and not yet sent to the network.
    qint64 pendingBytes() const;
    bool bodyFinished() const;

    QPointer<HttpRequestContext> m_context;
    QPointer<QTcpSocket> m_socket;
    HttpResponseHeadersReader* m_headersReader = nullptr;
    HttpResponseBodyReader* m_bodyReader = nullptr;
    // A response to HEAD has the headers of the body but not the body.
    bool m_sendBody = true;
    bool m_stepping = false;
    qint64 m_lastProgressMillis = 0;
    QMetaObject::Connection m_writtenConnection;
};

} // namespace http_server_core_impl
