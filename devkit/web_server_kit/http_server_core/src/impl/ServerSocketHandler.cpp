#include "impl/ServerSocketHandler.h"

#include "HttpRequestContext.h"
#include "HttpServer.h"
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
    if (!m_contexts.isEmpty()) {
        m_contexts.removeFirst();
    }
    if (keepAlive) {
        writeNextResponse();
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

void ServerSocketHandler::closeSocket()
{
    if (m_socket) {
        m_socket->close();
    }
}

} // namespace http_server_core_impl
