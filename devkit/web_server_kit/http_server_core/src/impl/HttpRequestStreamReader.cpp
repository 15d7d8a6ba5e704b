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
    m_readBufferSize = socket->readBufferSize();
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
    m_awaitingDecision = false;
    m_awaiting = nullptr;
    // Temporary files of a failed upload go with its reader.
    reset();
    applyReadBufferSize();
    emit error();
}

void HttpRequestStreamReader::failBody(int status, const QString& reason)
{
    const QPointer<HttpRequest> request = m_awaiting;
    if (!m_decidesBodies || !request) {
        fail();
        return;
    }
    stop();
    emit bodyFailed(request, status, reason);
}

void HttpRequestStreamReader::refuseHead(int status, const QString& reason)
{
    // Nothing after a head that cannot be read can be told apart from what
    // the head meant: the reader stops.
    HttpRequest* request = m_request->createHttpRequest(m_socket);
    stop();
    emit requestRefused(request, status, reason);
}

void HttpRequestStreamReader::stop()
{
    m_stopped = true;
    m_awaitingDecision = false;
    m_awaiting = nullptr;
    // A partly read body goes, and with it any temporary file.
    m_contentReader.reset();
    m_requestStartedMillis = -1;
    applyReadBufferSize();
}

HttpRequestStreamReader::Phase HttpRequestStreamReader::phase() const
{
    if (m_stopped) {
        return Phase::Idle;
    }
    if (m_awaitingDecision) {
        return Phase::Decision;
    }
    if (isReadingBody()) {
        return Phase::Body;
    }
    return m_requestStartedMillis < 0 ? Phase::Idle : Phase::Head;
}

bool HttpRequestStreamReader::isReadingBody() const
{
    return !m_stopped && m_contentReader && m_contentReader->kind() == HttpContentKind::Body;
}

qint64 HttpRequestStreamReader::bodyBytesHeld() const
{
    if (!isReadingBody()) {
        return 0;
    }
    if (const auto* fixed = dynamic_cast<const HttpContentDefinedSizeBodyReader*>(m_contentReader.get())) {
        return fixed->capacity();
    }
    return 0;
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
    const qint64 contentLength = headers.contentLength();
    const QByteArray boundary = headers.multipartFormDataBoundary();
    if (!boundary.isEmpty()) {
        if (contentLength < 0 || contentLength > m_limits.maxMultipartBodyBytes) {
            return nullptr;
        }
        setReadBufferSize(m_limits.multipartReadBufferSize);
        return std::make_unique<HttpContentMultipartFormBodyReader>(
            MultipartFormDelimiters(boundary), contentLength, m_limits);
    }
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

std::unique_ptr<HttpContentAbstractReader> HttpRequestStreamReader::createBodyReader(
    const HttpBodyLimits& limits)
{
    const HttpBodyAnnouncement announcement
        = HttpBodyAnnouncement::of(m_request->method(), m_request->headers());
    if (limits.check(announcement) != HttpBodyLimits::Verdict::Fits) {
        return nullptr;
    }
    if (announcement.multipart && limits.maxSpooledBytes > 0) {
        HttpRequestLimits spooled = m_limits;
        spooled.maxMultipartBodyBytes = limits.maxSpooledBytes;
        setReadBufferSize(m_limits.multipartReadBufferSize);
        return std::make_unique<HttpContentMultipartFormBodyReader>(
            MultipartFormDelimiters(m_request->headers().multipartFormDataBoundary()), announcement.length,
            spooled);
    }
    return std::make_unique<HttpContentDefinedSizeBodyReader>(std::max<qint64>(announcement.length, 0));
}

void HttpRequestStreamReader::scheduleRead()
{
    // Inside the reading loop the loop itself goes on.
    if (!m_inReadLoop) {
        QTimer::singleShot(0, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
    }
}

void HttpRequestStreamReader::acceptBody(const HttpBodyLimits& limits)
{
    if (!m_awaitingDecision || !m_socket) {
        return;
    }
    m_awaitingDecision = false;
    m_contentReader = createBodyReader(limits);
    if (!m_contentReader) {
        const HttpRequest* request = m_awaiting;
        const bool tooLarge = request && limits.check(*request) == HttpBodyLimits::Verdict::TooLarge;
        failBody(tooLarge ? 413 : 411,
            tooLarge ? QStringLiteral("Payload Too Large") : QStringLiteral("Length Required"));
        return;
    }
    applyReadBufferSize();
    // The body's time runs from the decision on.
    m_lastReadMillis = GreenTimerContext::current()->now();
    scheduleRead();
}

void HttpRequestStreamReader::skipBody()
{
    if (!m_stopped) {
        stop();
    }
}

bool HttpRequestStreamReader::handOnHead()
{
    HttpRequest* request = m_request->createHttpRequest(m_socket);
    const HttpBodyAnnouncement announcement = request->bodyAnnouncement();
    m_requestStartedMillis = -1;
    if (announcement.ignoredByMethod) {
        // What follows the head cannot be told apart from the next request:
        // nothing more is read.
        stop();
        emit requestHeadReady(request, false);
        return false;
    }
    if (!announcement.present) {
        reset();
        emit requestHeadReady(request, false);
        // The next request, on the next turn.
        if (m_socket && m_socket->bytesAvailable() > 0) {
            QTimer::singleShot(0, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
        }
        return false;
    }
    m_contentReader.reset();
    m_awaitingDecision = true;
    m_awaiting = request;
    applyReadBufferSize();
    emit requestHeadReady(request, true);
    // The decision may have come during the emission.
    return isReadingBody() && !m_awaitingDecision;
}

void HttpRequestStreamReader::setPaused(bool paused)
{
    if (paused == m_paused) {
        return;
    }
    m_paused = paused;
    applyReadBufferSize();
    if (paused || !m_socket) {
        return;
    }
    if (m_contentReader && m_contentReader->hasYieldedTurn()) {
        scheduleContinuation();
    } else if (m_socket->bytesAvailable() > 0) {
        QTimer::singleShot(0, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
    }
}

void HttpRequestStreamReader::scheduleContinuation()
{
    // One pending continuation is enough: readyRead in between reads on by
    // itself, and a second timer would give the reader two slices a turn.
    if (m_continuationScheduled) {
        return;
    }
    m_continuationScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_continuationScheduled = false;
        onTcpSocketReadyRead();
    });
}

void HttpRequestStreamReader::setIntakePaused(bool paused)
{
    if (paused == m_intakePaused) {
        return;
    }
    m_intakePaused = paused;
    applyReadBufferSize();
}

void HttpRequestStreamReader::setReadBufferSize(qint64 size)
{
    m_readBufferSize = size;
    applyReadBufferSize();
}

void HttpRequestStreamReader::applyReadBufferSize()
{
    if (!m_socket) {
        return;
    }
    // The socket stops taking bytes from the network once it holds this
    // many: while nothing is read a little, with intake paused one byte.
    qint64 size = m_readBufferSize;
    if (m_paused || m_awaitingDecision || m_stopped) {
        size = size == 0 ? PausedReadBufferBytes : std::min(size, PausedReadBufferBytes);
    }
    if (m_intakePaused) {
        size = 1;
    }
    if (m_socket->readBufferSize() != size) {
        m_socket->setReadBufferSize(size);
    }
}

void HttpRequestStreamReader::rearmSocketReads()
{
    // A framework socket whose read buffer was full stops watching the
    // network, and taking bytes out of its buffer does not always wake it:
    // setting the bound anew does, once there is room. The sockets that
    // read through a TLS session of their own (no descriptor) wake by
    // themselves.
    if (!m_socket || m_socket->socketDescriptor() < 0) {
        return;
    }
    const qint64 size = m_socket->readBufferSize();
    if (size > 0 && m_socket->bytesAvailable() < size) {
        m_socket->setReadBufferSize(0);
        m_socket->setReadBufferSize(size);
    }
}

void HttpRequestStreamReader::onTcpSocketReadyRead()
{
    if (!m_socket || m_stopped) {
        return;
    }
    if (m_socket->bytesAvailable() > 0) {
        m_lastReadMillis = GreenTimerContext::current()->now();
        // While paused (or undecided) the bytes wait for what comes before
        // them; their request begins when it is read.
        if (m_requestStartedMillis < 0 && !m_paused && !m_awaitingDecision && !isReadingBody()) {
            m_requestStartedMillis = m_lastReadMillis;
            emit requestStarted();
        }
    }
    if (m_awaitingDecision) {
        return;
    }
    m_inReadLoop = true;
    readLoop();
    m_inReadLoop = false;
    rearmSocketReads();
}

void HttpRequestStreamReader::readLoop()
{
    // A pass queued for the next request may come after the socket is gone.
    while (m_contentReader && m_socket && !m_paused && !m_stopped) {
        const HttpContentReadStatus status = m_contentReader->read(m_socket);
        if (status != HttpContentReadStatus::Ok) {
            if (m_contentReader->kind() == HttpContentKind::Body) {
                const QString text = m_contentReader->failureText();
                const bool tooLarge = status == HttpContentReadStatus::TooLarge;
                failBody(tooLarge ? 413 : 400,
                    !text.isEmpty() ? text
                        : tooLarge  ? QStringLiteral("Payload Too Large")
                                    : QStringLiteral("Malformed request body"));
            } else if (m_decidesBodies) {
                refuseHead(400,
                    status == HttpContentReadStatus::TooLarge
                        ? QStringLiteral("Request line or header lines over %1 bytes")
                              .arg(HttpRequestLimits::MaxHeaderBytes)
                        : QStringLiteral("Malformed request head"));
            } else {
                fail();
            }
            return;
        }
        if (!m_contentReader->isFinished()) {
            if (m_contentReader->hasYieldedTurn()) {
                scheduleContinuation();
            }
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
            HttpHeaders headers
                = static_cast<HttpContentHeadersReader*>(m_contentReader.get())->takeHeaders();
            const HttpFramingRefusal refusal = checkRequestFraming(m_request->method(), headers);
            m_request->setHeaders(std::move(headers));
            if (refusal.refused()) {
                if (!m_decidesBodies) {
                    fail();
                    return;
                }
                refuseHead(refusal.status, refusal.reason);
                return;
            }
            if (m_decidesBodies) {
                if (!handOnHead()) {
                    return;
                }
                break;
            }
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
            if (m_decidesBodies) {
                const QPointer<HttpRequest> request = m_awaiting;
                m_awaiting = nullptr;
                if (request) {
                    request->setBodyContent(m_request->body(), m_request->multipartForm());
                }
                reset();
                m_requestStartedMillis = -1;
                if (request) {
                    emit requestBodyReady(request);
                }
            } else {
                HttpRequest* request = m_request->createHttpRequest(m_socket);
                reset();
                m_requestStartedMillis = -1;
                emit httpRequestReady(request);
            }
            if (m_socket && m_socket->bytesAvailable() > 0) {
                QTimer::singleShot(0, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
            }
            return;
        }
        }
    }
}

} // namespace http_server_core_impl
