#pragma once

#include <QByteArray>
#include <QObject>

class GreenTimer;
class QTcpSocket;

namespace tcp_socket_receiver_impl {

// Answers an HTTP socket while the server has no Web API to give it to: reads
// the request head (at most MaxHeadSize bytes), answers 503 with a short
// plain-text explanation and closes. Takes the socket over, has no parent,
// and deletes itself when the socket closes, after TimeLimitMillis at most,
// or when the server goes.
class WebApiUnavailableResponder : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxHeadSize = 16384;
    static constexpr qint64 TimeLimitMillis = 10000;

    WebApiUnavailableResponder(QTcpSocket* socket, QObject* server);

    // The whole reply to a request whose head starts as given.
    static QByteArray replyFor(const QByteArray& requestHead);

private:
    void onReadyRead();

    QTcpSocket* m_socket;
    GreenTimer* m_timeLimit;
    QByteArray m_head;
    bool m_isAnswered = false;
};

} // namespace tcp_socket_receiver_impl
