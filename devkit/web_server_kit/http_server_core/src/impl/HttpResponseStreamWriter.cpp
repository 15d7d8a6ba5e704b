#include "impl/HttpResponseStreamWriter.h"

#include "HttpRequestContext.h"
#include "green_timer/GreenTimerContext.h"
#include "impl/HttpResponseReaders.h"

#include <QTcpSocket>

namespace http_server_core_impl {

HttpResponseStreamWriter::HttpResponseStreamWriter(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
{
}

HttpResponseStreamWriter::~HttpResponseStreamWriter()
{
    // The context and the readers are children and go with the writer.
    disconnect(m_writtenConnection);
}

void HttpResponseStreamWriter::clear()
{
    disconnect(m_writtenConnection);
    m_writtenConnection = {};
    // One deferred deletion takes the context with its request, response
    // and body, and the readers: each posted deletion costs a wake-up of
    // the event loop.
    QObject* holder = m_context.data();
    for (QObject* reader : { static_cast<QObject*>(m_headersReader), static_cast<QObject*>(m_bodyReader) }) {
        if (!reader) {
            continue;
        }
        if (holder) {
            reader->setParent(holder);
        } else {
            reader->deleteLater();
        }
    }
    if (holder) {
        holder->deleteLater();
    }
    m_context = nullptr;
    m_headersReader = nullptr;
    m_bodyReader = nullptr;
}

bool HttpResponseStreamWriter::asksKeepAlive(const HttpRequest& request)
{
    return request.headers().connection().contains(QLatin1StringView("Keep-Alive"), Qt::CaseInsensitive);
}

bool HttpResponseStreamWriter::writeResponse(HttpRequestContext* context)
{
    if (!m_socket || !context) {
        return false;
    }
    clear();
    // Plain sockets and the relayed TLS sockets alike report bytesWritten
    // once the bytes left for the network.
    m_writtenConnection
        = connect(m_socket.data(), &QIODevice::bytesWritten, this, &HttpResponseStreamWriter::onBytesWritten);
    m_context = context;
    m_lastProgressMillis = GreenTimerContext::current()->now();
    context->setParent(this);
    m_sendBody = context->request()->method() != HttpRequestMethod::Head;

    m_bodyReader = HttpResponseBodyReader::create(context, this);
    if (!m_bodyReader) {
        return false;
    }
    m_headersReader = new HttpResponseHeadersReader(this);
    if (!m_headersReader->prepare(context)) {
        return false;
    }
    return write() >= 0;
}

qint64 HttpResponseStreamWriter::pendingBytes() const
{
    return m_socket->bytesToWrite();
}

bool HttpResponseStreamWriter::bodyFinished() const
{
    return !m_sendBody || m_bodyReader->isFinished();
}

qint64 HttpResponseStreamWriter::write()
{
    if (!m_socket || !m_headersReader || !m_bodyReader) {
        return -1;
    }
    qint64 total = 0;
    if (!m_headersReader->isFinished()) {
        const qint64 count = m_headersReader->readTo(m_socket, HeadBytesPerStep);
        if (count < 0) {
            return -1;
        }
        total += count;
        if (!m_headersReader->isFinished()) {
            return total;
        }
    }
    if (!m_sendBody || pendingBytes() >= PendingBytesLimit) {
        return total;
    }
    const qint64 count = m_bodyReader->readTo(m_socket, BodyBytesPerStep);
    if (count < 0) {
        return -1;
    }
    return total + count;
}

void HttpResponseStreamWriter::onBytesWritten(qint64 bytes)
{
    // A flush below may report its bytes at once; the loop here sees them.
    if (m_stepping || !m_headersReader) {
        return;
    }
    m_lastProgressMillis = GreenTimerContext::current()->now();
    // The context went while its response was being written (its
    // application deleted it): the rest of the response is gone with it.
    if (!m_context) {
        clear();
        emit error();
        return;
    }
    if (bytes == -1) {
        emit error();
        return;
    }
    m_stepping = true;
    qint64 count = 0;
    // While the peer takes the bytes as fast as they come, a few more steps
    // go out now instead of one per turn of the event loop; the socket never
    // holds more than one step beyond the pending limit.
    // The last step is never flushed here: the bytes it leaves in the socket
    // bring the next written signal.
    for (int step = 1;; ++step) {
        m_bodyReader->setDirectSend(step < StepsPerSignal);
        count = write();
        if (count <= 0 || !m_headersReader->isFinished() || bodyFinished() || step == StepsPerSignal) {
            break;
        }
        m_socket->flush();
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
            // The peer left; the connection ends without a word from here.
            m_stepping = false;
            return;
        }
        if (pendingBytes() >= PendingBytesLimit) {
            break;
        }
    }
    m_stepping = false;
    if (count < 0 || !m_socket) {
        emit error();
        return;
    }
    // Bytes handed over directly bring no written signal: nothing to wait for.
    const bool awaitsSignal = count > 0 && !m_bodyReader->lastReadWasDirect();
    if (!m_headersReader->isFinished() || !bodyFinished() || pendingBytes() > 0 || awaitsSignal) {
        return;
    }
    const bool keepAlive = asksKeepAlive(*m_context->request());
    clear();
    emit finished(keepAlive);
}

} // namespace http_server_core_impl
