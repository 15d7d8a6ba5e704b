#include "impl/ServerSocketHandler.h"

#include "HttpRequestContext.h"
#include "HttpServer.h"
#include "green_timer/GreenTimer.h"
#include "green_timer/GreenTimerContext.h"
#include "impl/HttpMemoryBudget.h"
#include "impl/HttpRequestStreamReader.h"
#include "impl/HttpResponseStreamWriter.h"
#include "misc/UntrustedIntakeSocket.h"

#include <QBuffer>
#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace http_server_core_impl {

namespace {

// Shuts the sending side of a plain connection, so the peer sees the end
// of the answer at once while its own bytes may still come. Only the
// framework's plain socket has put everything on the descriptor once its
// buffer is empty; any other is left to end its own way (a relayed TLS
// socket, without a descriptor here, ends with a message of the session,
// which its worker sends).
void shutdownSending(QTcpSocket* socket)
{
    if (socket->metaObject() != &QTcpSocket::staticMetaObject || socket->socketDescriptor() < 0
        || socket->bytesToWrite() > 0) {
        return;
    }
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
}

// Answers with the status and the reason as plain text.
void sendPlainAnswer(HttpResponse* response, int status, const QString& reason)
{
    response->setStatusCode(status);
    response->setContentType(QStringLiteral("text/plain; charset=utf-8"));
    response->send(reason.toUtf8());
}

} // namespace

ServerSocketHandler::ServerSocketHandler(HttpServer* server, QTcpSocket* socket)
    : QObject(server)
    , m_server(server)
    , m_socket(socket)
    , m_reader(new HttpRequestStreamReader(socket, this))
    , m_writer(new HttpResponseStreamWriter(socket, this))
    , m_timeouts(server->connectionTimeouts())
    , m_timeoutTimer(new GreenTimer(this))
    , m_budget(server->untrustedMemoryBudget())
{
    socket->setParent(this);
    // What waits unread stays in the network, not here.
    m_reader->setReadBufferSize(ReadBufferBytes);
    m_reader->setDecidesBodies(true);
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, &QObject::deleteLater);

    connect(
        m_reader, &HttpRequestStreamReader::requestHeadReady, this, &ServerSocketHandler::onRequestHeadReady);
    connect(
        m_reader, &HttpRequestStreamReader::requestBodyReady, this, &ServerSocketHandler::onRequestBodyReady);
    connect(m_reader, &HttpRequestStreamReader::requestRefused, this, &ServerSocketHandler::onRequestRefused);
    connect(m_reader, &HttpRequestStreamReader::bodyFailed, this, &ServerSocketHandler::onRequestBodyFailed);
    connect(m_writer, &HttpResponseStreamWriter::finished, this,
        &ServerSocketHandler::onHttpResponseStreamWriterFinished);
    connect(m_reader, &HttpRequestStreamReader::error, this,
        &ServerSocketHandler::onHttpRequestStreamReaderError);
    connect(m_writer, &HttpResponseStreamWriter::error, this,
        &ServerSocketHandler::onHttpResponseStreamWriterError);
    // Counted after the reader has taken what it can.
    connect(socket, &QIODevice::readyRead, this, &ServerSocketHandler::updateMemory);
    if (m_budget) {
        connect(m_budget, &HttpMemoryBudget::exceededChanged, this, &ServerSocketHandler::applyReadState);
        connect(
            m_budget, &HttpMemoryBudget::reservationsReleased, this, &ServerSocketHandler::admitWaitingBody);
    }

    m_timeoutTimer->setSingleShot(true);
    connect(m_timeoutTimer, &GreenTimer::timeout, this, &ServerSocketHandler::checkTimeouts);
    // A request that begins after a quiet spell may have to end sooner than
    // the quiet spell's own limit.
    connect(m_reader, &HttpRequestStreamReader::requestStarted, this, &ServerSocketHandler::checkTimeouts);
    m_lastResponseMillis = GreenTimerContext::current()->now();
    checkTimeouts();
    updateMemory();

    // A socket that is already gone never emits disconnected.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
    }
}

ServerSocketHandler::~ServerSocketHandler()
{
    if (m_budget) {
        m_budget->update(this, 0, 0);
    }
}

qsizetype ServerSocketHandler::indexOf(const QObject* context) const
{
    for (qsizetype i = 0; i < m_contexts.size(); ++i) {
        if (m_contexts.at(i).context == context) {
            return i;
        }
    }
    return -1;
}

void ServerSocketHandler::onRequestHeadReady(HttpRequest* request, bool awaitsDecision)
{
    HttpRequestContext* context = m_server->createHttpRequestContext(request);
    context->setParent(this);
    connect(context, &HttpRequestContext::responseReady, this,
        &ServerSocketHandler::onHttpRequestContextResponseReady);
    connect(context, &HttpRequestContext::bodyRequested, this, &ServerSocketHandler::onBodyRequested);
    connect(context, &HttpRequestContext::peerTrusted, this, &ServerSocketHandler::onPeerTrusted);
    // One the application lets go of early may leave a body unread, or the
    // next answer free to go.
    connect(context, &QObject::destroyed, this,
        [this] { QTimer::singleShot(0, this, &ServerSocketHandler::writeNextResponse); });
    PendingContext pending;
    pending.context = context;
    pending.bodyPending = awaitsDecision;
    // A body its method leaves unread has stopped the reader: nothing after
    // this request can be read.
    pending.closeAfter = request->bodyAnnouncement().ignoredByMethod;
    m_contexts.append(pending);
    updateMemory();
    if (m_server->hasHeadReceiver()) {
        emit httpRequestHead(context);
    } else {
        context->readBody(m_server->defaultBodyLimits());
    }
}

void ServerSocketHandler::onBodyRequested(const HttpBodyLimits& limits)
{
    auto* context = qobject_cast<HttpRequestContext*>(sender());
    const qsizetype index = indexOf(context);
    // An answer given already decided against the body.
    if (index < 0 || m_contexts.at(index).ready) {
        return;
    }
    if (!m_contexts.at(index).bodyPending) {
        announceComplete(context);
        return;
    }
    if (m_contexts.at(index).waitsForRoom || m_reader->awaitingRequest() != context->request()) {
        return;
    }
    admitBody(index, limits);
}

void ServerSocketHandler::admitBody(qsizetype index, const HttpBodyLimits& limits)
{
    PendingContext& pending = m_contexts[index];
    const HttpBodyAnnouncement& announcement = pending.context->request()->bodyAnnouncement();
    // What a body read into memory will hold; a spooled one keeps only its
    // fixed buffers, and one the limits refuse is never read.
    qint64 reservation = 0;
    if (limits.check(announcement) == HttpBodyLimits::Verdict::Fits
        && !(announcement.multipart && limits.maxSpooledBytes > 0)) {
        reservation = std::max<qint64>(announcement.length, 0);
    }
    if (!m_trusted && m_budget && reservation > 0 && !m_budget->canReserve(reservation)) {
        pending.waitsForRoom = true;
        pending.waitingLimits = limits;
        return;
    }
    pending.waitsForRoom = false;
    pending.reserved = reservation;
    m_reader->acceptBody(limits);
    updateMemory();
}

void ServerSocketHandler::admitWaitingBody()
{
    for (qsizetype i = 0; i < m_contexts.size(); ++i) {
        if (m_contexts.at(i).waitsForRoom && m_contexts.at(i).context) {
            admitBody(i, m_contexts.at(i).waitingLimits);
            return;
        }
    }
}

void ServerSocketHandler::onRequestBodyReady(HttpRequest* request)
{
    for (PendingContext& pending : m_contexts) {
        if (pending.context && pending.context->request() == request) {
            pending.bodyPending = false;
            HttpRequestContext* context = pending.context;
            updateMemory();
            announceComplete(context);
            return;
        }
    }
}

void ServerSocketHandler::logRefusal(int status, const QString& reason) const
{
    qInfo() << "HTTP request refused:" << status << reason << "peer"
            << (m_socket ? m_socket->peerAddress().toString() : QString());
}

void ServerSocketHandler::onRequestRefused(HttpRequest* request, int status, const QString& reason)
{
    logRefusal(status, reason);
    // The application never sees it: the answer is the connection's own.
    auto* context = new HttpRequestContext(m_server, request);
    context->setParent(this);
    PendingContext pending;
    pending.context = context;
    pending.ready = true;
    pending.closeAfter = true;
    m_contexts.append(pending);
    context->response()->setStatusCode(status);
    context->response()->setContentType(QStringLiteral("text/plain; charset=utf-8"));
    context->response()->setMessageBody(reason.toUtf8());
    updateMemory();
    writeNextResponse();
}

void ServerSocketHandler::onRequestBodyFailed(HttpRequest* request, int status, const QString& reason)
{
    const qsizetype index = indexOf(request->parent());
    if (index < 0) {
        return;
    }
    logRefusal(status, reason);
    PendingContext& pending = m_contexts[index];
    pending.bodyPending = false;
    pending.waitsForRoom = false;
    pending.reserved = 0;
    pending.closeAfter = true;
    const QPointer<HttpRequestContext> context = pending.context;
    updateMemory();
    emit context->bodyFailed(status, reason);
    if (!context) {
        return;
    }
    const qsizetype now = indexOf(context);
    if (now >= 0 && !m_contexts.at(now).ready) {
        sendPlainAnswer(context->response(), status, reason);
    }
}

void ServerSocketHandler::announceComplete(HttpRequestContext* context)
{
    const QPointer<HttpRequestContext> guard(context);
    emit context->bodyReceived();
    if (guard) {
        emit httpRequest(context);
    }
}

void ServerSocketHandler::onPeerTrusted()
{
    if (m_trusted) {
        return;
    }
    m_trusted = true;
    if (m_budget) {
        m_budget->update(this, 0, 0);
    }
    // A socket that bounds its intake where the bytes enter lets this
    // peer's bytes in beside that bound from now on.
    if (auto* intake = dynamic_cast<UntrustedIntakeSocket*>(m_socket.data())) {
        intake->markPeerTrusted();
    }
    admitWaitingBody();
    updateMemory();
}

qint64 ServerSocketHandler::heldBytes(qint64* reserved) const
{
    qint64 held = m_socket ? m_socket->bytesAvailable() : 0;
    qint64 readerBytes = m_reader->bodyBytesHeld();
    qint64 reservedSum = 0;
    for (const PendingContext& pending : m_contexts) {
        if (!pending.context) {
            continue;
        }
        reservedSum += pending.reserved;
        // A body being read counts by its reservation.
        if (pending.bodyPending && pending.reserved > 0) {
            readerBytes = 0;
        }
        held += std::max<qint64>(pending.reserved, pending.context->request()->body().size());
        // Answers held in memory; a file body is read as it is written.
        if (const auto* buffer = qobject_cast<const QBuffer*>(pending.context->response()->messageBody())) {
            held += buffer->size();
        }
    }
    if (reserved) {
        *reserved = reservedSum;
    }
    return held + readerBytes;
}

void ServerSocketHandler::updateMemory()
{
    if (!m_socket || m_lingering) {
        return;
    }
    qint64 reserved = 0;
    m_held = heldBytes(&reserved);
    if (!m_trusted && m_budget) {
        m_budget->update(this, m_held, reserved);
    }
    applyReadState();
}

void ServerSocketHandler::applyReadState()
{
    if (!m_socket || m_lingering) {
        return;
    }
    // A body being read goes on whatever is held: it was let in, and only
    // finishing it frees what it holds. Between requests the connection
    // waits while it holds too much, or while the connections without a
    // proven peer hold too much together.
    const bool betweenRequests = !m_reader->isReadingBody();
    const bool waitForShared = betweenRequests && !m_trusted && m_budget && m_budget->isExceeded();
    const bool overOwnLimit = m_held > m_server->connectionMemoryLimit();
    m_reader->setIntakePaused(waitForShared);
    m_reader->setPaused(
        betweenRequests && (m_contexts.size() >= MaxQueuedRequests || overOwnLimit || waitForShared));
}

void ServerSocketHandler::onHttpRequestContextResponseReady()
{
    auto* context = qobject_cast<HttpRequestContext*>(sender());
    const qsizetype i = indexOf(context);
    if (i < 0) {
        return;
    }
    // The one being written cannot be announced again.
    if (i == 0 && m_writing) {
        return;
    }
    PendingContext& pending = m_contexts[i];
    pending.ready = true;
    if (pending.bodyPending) {
        // Answered without its body (or before all of it came): the rest is
        // never read, and nothing after it can be.
        pending.bodyPending = false;
        pending.waitsForRoom = false;
        pending.closeAfter = true;
        m_reader->skipBody();
    }
    updateMemory();
    writeNextResponse();
}

void ServerSocketHandler::writeNextResponse()
{
    if (m_writing || m_lingering || m_ending) {
        return;
    }
    dropDeletedContexts();
    if (m_lingering || m_contexts.isEmpty() || !m_contexts.first().ready) {
        return;
    }
    // A peer that has left gets nothing; the handler goes soon.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    const PendingContext& first = m_contexts.first();
    // The answer says whether the connection ends after it.
    if (first.closeAfter || !HttpResponseStreamWriter::asksKeepAlive(*first.context->request())) {
        first.context->response()->headers().replace(QStringLiteral("Connection"), QStringLiteral("close"));
    }
    m_writing = true;
    if (!m_writer->writeResponse(first.context)) {
        qCritical() << "HttpResponseStreamWriter error occured.";
        closeSocket();
    }
}

void ServerSocketHandler::dropDeletedContexts()
{
    // A context deleted by its application gets no answer; a body it left
    // unread stops the reading, and the connection ends after the answers
    // before it.
    bool bodyLeft = false;
    m_contexts.removeIf([&bodyLeft](const PendingContext& pending) {
        bodyLeft = bodyLeft || (pending.context.isNull() && pending.bodyPending);
        return pending.context.isNull();
    });
    if (bodyLeft) {
        m_reader->skipBody();
        if (m_contexts.isEmpty()) {
            lingerAndClose();
            return;
        }
        m_contexts.last().closeAfter = true;
    }
    updateMemory();
}

void ServerSocketHandler::onHttpResponseStreamWriterFinished(bool keepAlive)
{
    m_writing = false;
    m_lastResponseMillis = GreenTimerContext::current()->now();
    bool closeAfter = false;
    if (!m_contexts.isEmpty()) {
        closeAfter = m_contexts.first().closeAfter;
        m_contexts.removeFirst();
    }
    updateMemory();
    if (closeAfter) {
        lingerAndClose();
        return;
    }
    if (keepAlive) {
        writeNextResponse();
        checkTimeouts();
        return;
    }
    m_ending = true;
    m_reader->skipBody();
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
    // A peer's malformed request, not a fault of the server.
    qWarning() << "HttpRequestStreamReader error occurred.";
    closeSocket();
}

void ServerSocketHandler::onHttpResponseStreamWriterError()
{
    qCritical() << "HttpResponseStreamWriter error occured.";
    closeSocket();
}

void ServerSocketHandler::lingerAndClose()
{
    if (!m_socket || m_lingering) {
        return;
    }
    m_reader->skipBody();
    m_lingering = true;
    m_timeoutTimer->stop();
    if (m_budget) {
        m_budget->update(this, 0, 0);
    }
    // The peer may still be sending the body it announced. Closing with its
    // bytes unread would reset the connection, and a reset can reach the
    // peer before it has read the answer; so what arrives is dropped until
    // the peer leaves or the moment is over.
    QTcpSocket* socket = m_socket;
    shutdownSending(socket);
    socket->setReadBufferSize(0);
    const auto drop = [socket] { socket->skip(socket->bytesAvailable()); };
    connect(socket, &QIODevice::readyRead, socket, drop);
    drop();
    QTimer::singleShot(LingerMillis, socket, [socket] { socket->abort(); });
}

void ServerSocketHandler::checkTimeouts()
{
    if (!m_socket || m_lingering) {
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
        case HttpRequestStreamReader::Phase::Decision:
            // The application's time.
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
