#include "impl/ServerSocketHandler.h"

#include "HttpRequestContext.h"
#include "HttpServer.h"
#include "green_timer/GreenTimer.h"
#include "green_timer/GreenTimerContext.h"
#include "impl/HttpRequestStreamReader.h"
#include "impl/HttpResponseStreamWriter.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

namespace http_server_core_impl {

ServerSocketHandler::ServerSocketHandler(HttpServer* server, QTcpSocket* socket)
    : QObject(server)
    , m_server(server)
    , m_socket(socket)
    , m_reader(new HttpRequestStreamReader(socket, this))
    , m_writer(new HttpResponseStreamWriter(socket, this))
    , m_timeouts(server->connectionTimeouts())
    , m_timeoutTimer(new GreenTimer(this))
{
    socket->setParent(this);
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, &QObject::deleteLater);

    connect(m_reader, &HttpRequestStreamReader::httpRequestReady, this,
        &ServerSocketHandler::onHttpRequestStreamReaderHttpRequestReady);
    connect(m_writer, &HttpResponseStreamWriter::finished, this,
        &ServerSocketHandler::onHttpResponseStreamWriterFinished);
    connect(m_reader, &HttpRequestStreamReader::error, this,
        &ServerSocketHandler::onHttpRequestStreamReaderError);
    connect(m_writer, &HttpResponseStreamWriter::error, this,
        &ServerSocketHandler::onHttpResponseStreamWriterError);

    m_timeoutTimer->setSingleShot(true);
    connect(m_timeoutTimer, &GreenTimer::timeout, this, &ServerSocketHandler::checkTimeouts);
    // A request that begins after a quiet spell may have to end sooner than
    // the quiet spell's own limit.
    connect(m_reader, &HttpRequestStreamReader::requestStarted, this, &ServerSocketHandler::checkTimeouts);
    m_lastResponseMillis = GreenTimerContext::current()->now();
    checkTimeouts();

    // A socket that is already gone never emits disconnected.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
    }
}

void ServerSocketHandler::onHttpRequestStreamReaderHttpRequestReady(HttpRequest* request)
{
    HttpRequestContext* context = m_server->createHttpRequestContext(request);
    context->setParent(this);
    connect(context, &HttpRequestContext::responseReady, this,
        &ServerSocketHandler::onHttpRequestContextResponseReady);
    m_contexts.append(PendingContext { context, false });
    m_reader->setPaused(m_contexts.size() >= MaxQueuedRequests);
    emit httpRequest(context);
}

void ServerSocketHandler::onHttpRequestContextResponseReady()
{
    auto* context = qobject_cast<HttpRequestContext*>(sender());
    for (qsizetype i = 0; i < m_contexts.size(); ++i) {
        if (m_contexts.at(i).context == context) {
            // The one being written cannot be announced again.
            if (i == 0 && m_writing) {
                return;
            }
            m_contexts[i].ready = true;
            break;
        }
    }
    writeNextResponse();
}

void ServerSocketHandler::writeNextResponse()
{
    if (m_writing) {
        return;
    }
    dropDeletedContexts();
    if (m_contexts.isEmpty() || !m_contexts.first().ready) {
        return;
    }
    // A peer that has left gets nothing; the handler goes soon.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    m_writing = true;
    if (!m_writer->writeResponse(m_contexts.first().context)) {
        qCritical() << "HttpResponseStreamWriter error occured.";
        closeSocket();
    }
}

void ServerSocketHandler::dropDeletedContexts()
{
    // A context deleted by its application gets no answer.
    m_contexts.removeIf([](const PendingContext& pending) { return pending.context.isNull(); });
    m_reader->setPaused(m_contexts.size() >= MaxQueuedRequests);
}

void ServerSocketHandler::onHttpResponseStreamWriterFinished(bool keepAlive)
{
    m_writing = false;
    m_lastResponseMillis = GreenTimerContext::current()->now();
    if (!m_contexts.isEmpty()) {
        m_contexts.removeFirst();
    }
    if (keepAlive) {
        writeNextResponse();
        checkTimeouts();
        return;
    }
    // After the writer has finished its own work.
    if (m_socket) {
        QTimer::singleShot(0, m_socket, [socket = m_socket] {
            if (socket) {
                socket->close();
            }
        });
    }
}

void ServerSocketHandler::onHttpRequestStreamReaderError()
{
    qCritical() << "HttpRequestStreamReader error occurred.";
    closeSocket();
}

void ServerSocketHandler::onHttpResponseStreamWriterError()
{
    qCritical() << "HttpResponseStreamWriter error occured.";
    closeSocket();
}

void ServerSocketHandler::checkTimeouts()
{
    if (!m_socket) {
        return;
    }
    if (m_closing) {
        qDebug() << "HTTP connection aborted: the peer took no more bytes, peer"
                 << m_socket->peerAddress().toString();
        abortSocket();
        return;
    }
    const qint64 now = GreenTimerContext::current()->now();
    qint64 deadline = -1;
    const char* what = nullptr;
    qint64 limit = m_timeouts.idleMillis;
    if (m_writer->isWriting()) {
        deadline = m_writer->lastProgressMillis() + m_timeouts.idleMillis;
        what = "HTTP connection closed: the response did not move for";
    } else {
        switch (m_reader->phase()) {
        case HttpRequestStreamReader::Phase::Head:
            deadline = m_reader->requestStartedMillis() + m_timeouts.requestHeadMillis;
            limit = m_timeouts.requestHeadMillis;
            what = "HTTP connection closed: request head not complete within";
            break;
        case HttpRequestStreamReader::Phase::Body:
            deadline = m_reader->lastReadMillis() + m_timeouts.idleMillis;
            what = "HTTP connection closed: the request body did not move for";
            break;
        case HttpRequestStreamReader::Phase::Idle:
            // Answers still to come: the application's time, not the peer's.
            if (m_contexts.isEmpty()) {
                deadline = std::max(m_reader->lastReadMillis(), m_lastResponseMillis) + m_timeouts.idleMillis;
                what = "HTTP connection closed: idle for";
            }
            break;
        }
    }
    if (deadline < 0) {
        m_timeoutTimer->start(m_timeouts.idleMillis);
        return;
    }
    if (now >= deadline) {
        qDebug() << what << limit << "ms, peer" << m_socket->peerAddress().toString();
        if (m_writer->isWriting()) {
            // close() would wait for the unsent bytes a stalled peer never
            // takes.
            abortSocket();
            return;
        }
        // Nothing of ours waits in the socket; what the system still holds
        // of earlier answers goes out before the end.
        m_socket->close();
        if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState) {
            // A TLS end that cannot leave: the peer takes nothing more.
            m_closing = true;
            m_timeoutTimer->start(m_timeouts.idleMillis);
        }
        return;
    }
    m_timeoutTimer->start(deadline - now);
}

void ServerSocketHandler::abortSocket()
{
    m_timeoutTimer->stop();
    if (m_socket) {
        m_socket->abort();
        m_socket->deleteLater();
    }
}

void ServerSocketHandler::closeSocket()
{
    if (m_socket) {
        m_socket->close();
    }
}

} // namespace http_server_core_impl
