#include "impl/HttpRequestStreamReader.h"

#include "HttpRequest.h"
#include "HttpRequestData.h"
#include "green_timer/GreenTimerContext.h"
#include "impl/HttpContentMultipartFormBodyReader.h"

#include <QTcpSocket>
#include <QTimer>

namespace http_server_core_impl {

HttpRequestStreamReader::HttpRequestStreamReader(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
{
    reset();
    m_lastReadMillis = GreenTimerContext::current()->now();
    m_requestStartedMillis = m_lastReadMillis;
    connect(socket, &QIODevice::readyRead, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
    if (socket->bytesAvailable() > 0) {
        QTimer::singleShot(0, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
    }
}

HttpRequestStreamReader::~HttpRequestStreamReader() = default;

void HttpRequestStreamReader::reset()
{
    m_contentReader = std::make_unique<HttpContentRequestLineReader>();
    m_request = std::make_unique<HttpRequestData>();
}

void HttpRequestStreamReader::fail()
{
    if (m_socket) {
        m_socket->skip(m_socket->bytesAvailable());
    }
    // Temporary files of a failed upload go with its reader.
    reset();
    emit error();
}

HttpRequestStreamReader::Phase HttpRequestStreamReader::phase() const
{
    if (m_contentReader && m_contentReader->kind() == HttpContentKind::Body) {
        return Phase::Body;
    }
    return m_requestStartedMillis < 0 ? Phase::Idle : Phase::Head;
}

std::unique_ptr<HttpContentAbstractReader> HttpRequestStreamReader::createBodyReader()
{
    const HttpHeaders& headers = m_request->headers();
    if (httpRequestMethodHasNoBody(m_request->method())) {
        return std::make_unique<HttpContentDefinedSizeBodyReader>(0);
    }
    // A body in a transfer coding is not understood here; reading it by
    // Content-Length instead would take its bytes for the next request.
    if (headers.contains(QStringLiteral("Transfer-Encoding"))) {
        return nullptr;
    }
    const QByteArray boundary = headers.multipartFormDataBoundary();
    if (!boundary.isEmpty()) {
        m_socket->setReadBufferSize(m_limits.multipartReadBufferSize);
        return std::make_unique<HttpContentMultipartFormBodyReader>(
            MultipartFormDelimiters(boundary), m_limits);
    }
    const qint64 contentLength = headers.contentLength();
    if (contentLength == -1) {
        if (headers.contentType().isEmpty()) {
            return std::make_unique<HttpContentDefinedSizeBodyReader>(0);
        }
        return nullptr;
    }
    if (contentLength < 0 || contentLength > m_limits.maxContentLength) {
        return nullptr;
    }
    return std::make_unique<HttpContentDefinedSizeBodyReader>(contentLength);
}

void HttpRequestStreamReader::setPaused(bool paused)
{
    if (paused == m_paused) {
        return;
    }
    m_paused = paused;
    if (!m_socket) {
        return;
    }
    if (paused) {
        m_unpausedReadBufferSize = m_socket->readBufferSize();
        m_socket->setReadBufferSize(PausedReadBufferBytes);
        return;
    }
    m_socket->setReadBufferSize(m_unpausedReadBufferSize);
    if (m_socket->bytesAvailable() > 0) {
        QTimer::singleShot(0, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
    }
}

void HttpRequestStreamReader::onTcpSocketReadyRead()
{
    if (m_socket && m_socket->bytesAvailable() > 0) {
        m_lastReadMillis = GreenTimerContext::current()->now();
        // While paused the bytes wait for the answers before them; their
        // request begins when it is read.
        if (m_requestStartedMillis < 0 && !m_paused) {
            m_requestStartedMillis = m_lastReadMillis;
            emit requestStarted();
        }
    }
    // A pass queued for the next request may come after the socket is gone.
    while (m_contentReader && m_socket && !m_paused) {
        const HttpContentReadStatus status = m_contentReader->read(m_socket);
        if (status != HttpContentReadStatus::Ok) {
            fail();
            return;
        }
        if (!m_contentReader->isFinished()) {
            return;
        }
        switch (m_contentReader->kind()) {
        case HttpContentKind::RequestLine: {
            auto* lineReader = static_cast<HttpContentRequestLineReader*>(m_contentReader.get());
            m_request->setMethod(lineReader->method());
            m_request->setTarget(lineReader->target());
            m_request->setVersion(lineReader->version());
            m_contentReader = std::make_unique<HttpContentHeadersReader>();
            break;
        }
        case HttpContentKind::Headers: {
            m_request->setHeaders(
                static_cast<HttpContentHeadersReader*>(m_contentReader.get())->takeHeaders());
            m_contentReader = createBodyReader();
            if (!m_contentReader) {
                fail();
                return;
            }
            break;
        }
        case HttpContentKind::Body: {
            if (!static_cast<HttpContentAbstractBodyReader*>(m_contentReader.get())->storeInto(*m_request)) {
                fail();
                return;
            }
            HttpRequest* request = m_request->createHttpRequest(m_socket);
            reset();
            m_requestStartedMillis = -1;
            emit httpRequestReady(request);
            if (m_socket && m_socket->bytesAvailable() > 0) {
                QTimer::singleShot(0, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
            }
            return;
        }
        }
    }
}

} // namespace http_server_core_impl
