#pragma once

#include <QByteArray>
#include <QObject>

class GreenTimer;
class HalvetServer;
class QTcpSocket;

// Decides what an accepted socket speaks. One port carries the client
// protocol and HTTP: the receiver peeks at up to 8 of the socket's first
// bytes, without consuming them, and routes a socket that begins with an HTTP
// method word to the Web API and any other to the connection pool. Bytes
// that may still grow into a method word ("GE", "PO") wait for more. A
// socket that is not decided within 10000 ms, or disconnects first, is
// dropped, and so is one still undecided when the server is destroyed. Has
// no parent and deletes itself; main thread only.
class TcpSocketReceiver : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 FirstDataLimitMillis = 10000;
    static constexpr qint64 RecheckIntervalMillis = 1000;
    static constexpr int PeekSize = 8;

    enum class Route
    {
        Undecided,
        Http,
        ClientProtocol
    };

    // Takes the socket over; the caller keeps no pointer to the receiver.
    TcpSocketReceiver(QTcpSocket* tcpSocket, HalvetServer* server);
    // Deletes the socket when it has not been handed over.
    ~TcpSocketReceiver() override;

    // The decision step, on readyRead and on every re-check.
    void tryToGuideSocket();

    // What the first bytes of a socket say: Http for a leading method word
    // (compared as bytes, case-sensitively), Undecided for no bytes or a
    // proper beginning of a method word, ClientProtocol for anything else.
    static Route routeFor(const QByteArray& firstBytes);

private:
    QTcpSocket* m_socket;
    HalvetServer* m_server;
    GreenTimer* m_firstDataTimer;
    GreenTimer* m_recheckTimer;
};
