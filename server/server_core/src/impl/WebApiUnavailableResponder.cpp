/*
 * Gives HTTP clients a 503 when no Web API is there. The constructor takes the socket as a child,
 * arms a single-shot time limit that deletes the responder, and reads the bytes already waiting.
 * onReadyRead gathers the head, writes replyFor's reply once and closes.
 */
#include "impl/WebApiUnavailableResponder.h"

#include "green_timer/GreenTimer.h"

#include <QTcpSocket>

namespace tcp_socket_receiver_impl {

WebApiUnavailableResponder::WebApiUnavailableResponder(QTcpSocket* socket, QObject* server)
    : m_socket(socket)
    , m_timeLimit(new GreenTimer(this))
{
    if (server)
        connect(server, &QObject::destroyed, this, [this] { delete this; });
    m_socket->setParent(this);
    m_timeLimit->setSingleShot(true);
    connect(m_timeLimit, &GreenTimer::timeout, this, &QObject::deleteLater);
    m_timeLimit->start(TimeLimitMillis);
    connect(m_socket, &QTcpSocket::readyRead, this, &WebApiUnavailableResponder::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // The first bytes were only peeked: they are waiting already.
    onReadyRead();
}

QByteArray WebApiUnavailableResponder::replyFor(const QByteArray& requestHead)
{
    const QByteArray body
        = "The Web API is not available on this server: this build does not serve HTTP yet.\n";
    QByteArray reply = "HTTP/1.1 503 Service Unavailable\r\n"
                       "Content-Type: text/plain; charset=utf-8\r\n"
                       "Content-Length: "
        + QByteArray::number(body.size())
        + "\r\n"
          "Connection: close\r\n"
          "\r\n";
    // A HEAD reply carries the headers only, and its Content-Length still gives the body's size.
    if (!requestHead.startsWith("HEAD"))
        reply += body;
    return reply;
}

void WebApiUnavailableResponder::onReadyRead()
{
    if (m_isAnswered) {
        // Whatever else comes (a request body) is read and ignored.
        m_socket->readAll();
        return;
    }
    // Reads at most the room that is left, so m_head never exceeds MaxHeadSize. A 20000-byte head
    // with no blank line is answered once its first 16384 bytes are in.
    m_head += m_socket->read(MaxHeadSize - m_head.size());
    if (!m_head.contains("\r\n\r\n") && m_head.size() < MaxHeadSize)
        return;
    m_isAnswered = true;
    m_socket->write(replyFor(m_head));
    m_socket->disconnectFromHost();
}

} // namespace tcp_socket_receiver_impl
