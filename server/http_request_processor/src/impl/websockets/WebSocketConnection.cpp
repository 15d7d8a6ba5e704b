#include "impl/websockets/WebSocketConnection.h"

#include "SharedFrameWriter.h"
#include "UserSession.h"

#include <QDebug>
#include <QThread>
#include <QWebSocket>

namespace http_request_processor_impl {

QByteArray SharedTextFrames::textFrame(const QByteArray& payload)
{
    const quint64 size = quint64(payload.size());
    QByteArray frame;
    frame.reserve(qsizetype(size) + 10);
    frame.append(char(0x81)); // final, text
    if (size <= 125) {
        frame.append(char(size));
    } else if (size <= 0xFFFF) {
        frame.append(char(126));
        frame.append(char(size >> 8));
        frame.append(char(size & 0xFF));
    } else {
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.append(char((size >> shift) & 0xFF));
        }
    }
    frame.append(payload);
    return frame;
}

const QByteArray& SharedTextFrames::frameOf(const QString& text, qint64 maxFrameSize)
{
    auto it = m_frames.find(text.constData());
    if (it == m_frames.end()) {
        const QByteArray payload = text.toUtf8();
        // The framework splits a longer message; the frames it writes are
        // left to it.
        it = m_frames
                 .emplace(
                     text.constData(), payload.size() <= maxFrameSize ? textFrame(payload) : QByteArray())
                 .first;
    }
    return it->second;
}

WebSocketConnection::WebSocketConnection(QWebSocket* webSocket, UserSession* userSession, QObject* parent)
    : QObject(parent)
    , m_webSocket(webSocket)
    , m_userSession(userSession)
    , m_userId(userSession->userId())
{
    m_webSocket->setParent(this);
    connect(m_webSocket, &QWebSocket::disconnected, this, &WebSocketConnection::disconnected);
}

WebSocketConnection::~WebSocketConnection() = default;

void WebSocketConnection::setTcpSocket(QTcpSocket* socket)
{
    m_tcpSocket = socket;
    m_sharedWriter = dynamic_cast<SharedFrameWriter*>(socket);
    // Only the backlog is looked at here (unsentBytes): no report of each
    // write needs to come back.
    if (m_sharedWriter) {
        m_sharedWriter->setWrittenSignalsWanted(false);
    }
}

void WebSocketConnection::sendTexts(const QList<QString>& texts, SharedTextFrames* frames)
{
    Q_ASSERT(thread() == QThread::currentThread());
    // A session that ended in the same turn closes this socket: what it was
    // told before is not sent after.
    if (!isOpen()) {
        return;
    }
    SharedFrameWriter* shared
        = frames && m_tcpSocket && m_webSocket->state() == QAbstractSocket::ConnectedState ? m_sharedWriter
                                                                                           : nullptr;
    for (const QString& text : texts) {
        if (shared) {
            const QByteArray& frame = frames->frameOf(text, qint64(m_webSocket->outgoingFrameSize()));
            if (!frame.isNull() && shared->writeShared(frame)) {
                continue;
            }
        }
        m_webSocket->sendTextMessage(text);
    }
    const qint64 unsent = unsentBytes();
    if (unsent > MaxUnsentBytes) {
        qWarning() << "WebSocket client does not read its events, closing it:" << unsent << "bytes unsent";
        m_isDropped = true;
        m_webSocket->close(
            QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Too many unsent events"));
        // The close frame waits behind everything unsent, which this client
        // does not read: let the bytes go now.
        m_webSocket->abort();
    }
}

qint64 WebSocketConnection::unsentBytes() const
{
    // A relayed TLS socket keeps its whole backlog (what its worker has not
    // written yet) in its own count.
    return m_webSocket->bytesToWrite();
}

void WebSocketConnection::onUserSessionDestroyed()
{
    m_webSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

} // namespace http_request_processor_impl
