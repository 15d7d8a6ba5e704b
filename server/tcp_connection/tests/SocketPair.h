#pragma once

// Test helpers: a real loopback TCP connection whose server side can be
// handed to a TcpConnection, a client side that the test reads and writes,
// and a wait that keeps the main event loop running.
#include "NetworkMessage.h"
#include "serialization/DataFrame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "EventLoopWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tcp_test {

using halvet_test::waitUntil;

struct SocketPair
{
    // The accepted side, without a parent: what a listener hands over.
    QTcpSocket* serverSide = nullptr;
    std::unique_ptr<QTcpSocket> clientSide;
};

inline SocketPair makeSocketPair()
{
    SocketPair pair;
    QTcpServer listener;
    EXPECT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    pair.clientSide = std::make_unique<QTcpSocket>();
    pair.clientSide->connectToHost(QHostAddress::LocalHost, listener.serverPort());
    EXPECT_TRUE(waitUntil([&] { return listener.hasPendingConnections(); }));
    pair.serverSide = listener.nextPendingConnection();
    pair.serverSide->setParent(nullptr);
    EXPECT_TRUE(waitUntil([&] { return pair.clientSide->state() == QAbstractSocket::ConnectedState; }));
    return pair;
}

// Reads the client side until `count` frames arrived or the peer closed;
// returns their payloads.
inline QList<QByteArray> readFrames(QTcpSocket* socket, int count, int limitMillis = 20000)
{
    QByteArray buffer;
    QList<QByteArray> payloads;
    waitUntil(
        [&] {
            buffer += socket->readAll();
            for (;;) {
                const DataFrame frame = DataFrame::readFrom(&buffer);
                if (frame.isNull())
                    break;
                payloads.append(frame.data());
            }
            return payloads.size() >= count || socket->state() != QAbstractSocket::ConnectedState;
        },
        limitMillis);
    return payloads;
}

inline std::unique_ptr<client_server_protocol::NetworkMessage> parse(const QByteArray& payload)
{
    return std::unique_ptr<client_server_protocol::NetworkMessage>(
        client_server_protocol::NetworkMessage::createFromByteArray(payload));
}

} // namespace tcp_test
