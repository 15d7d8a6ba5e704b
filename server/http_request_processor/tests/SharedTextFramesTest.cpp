// The frames built once for all the receivers of an event must be the very
// bytes the framework's WebSocket writes for the same text message, whatever
// length form the size takes; a text it would split is left to it.
#include "EventLoopWait.h"
#include "impl/websockets/WebSocketConnection.h"

#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

using halvet_test::waitUntil;
using http_request_processor_impl::SharedTextFrames;

TEST(SharedTextFramesTest, AreTheBytesTheFrameworkWritesForEachLengthForm)
{
    QWebSocketServer server(QStringLiteral("frames"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // A raw client: what the server's WebSocket writes arrives as it is.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
    raw.write("GET / HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray received;
    ASSERT_TRUE(waitUntil([&] {
        received += raw.readAll();
        return server.hasPendingConnections() && received.contains("\r\n\r\n");
    }));
    received.remove(0, received.indexOf("\r\n\r\n") + 4);
    std::unique_ptr<QWebSocket> socket(server.nextPendingConnection());
    ASSERT_TRUE(socket);

    struct Case
    {
        const char* name;
        QString text;
    };
    const qint64 maxFrame = qint64(socket->outgoingFrameSize());
    const Case cases[] = {
        { "empty", QString() },
        { "one byte of length", QString(125, QLatin1Char('a')) },
        { "two bytes of length from 126", QString(126, QLatin1Char('b')) },
        { "two bytes of length up to 65535", QString(65535, QLatin1Char('c')) },
        { "eight bytes of length from 65536", QString(65536, QLatin1Char('d')) },
        { "multi-byte characters", QStringLiteral("Grüße, \u4e16\u754c \U0001F600 \"quoted\"\n") },
        { "the largest single frame", QString(int(maxFrame), QLatin1Char('e')) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedTextFrames frames;
        const QByteArray& shared = frames.frameOf(c.text, maxFrame);
        ASSERT_FALSE(shared.isNull());
        // The same string asks for the same bytes, not a second build.
        EXPECT_EQ(frames.frameOf(c.text, maxFrame).constData(), shared.constData());
        socket->sendTextMessage(c.text);
        ASSERT_TRUE(waitUntil([&] {
            received += raw.readAll();
            return received.size() >= shared.size();
        }));
        EXPECT_TRUE(received.left(shared.size()) == shared);
        received.remove(0, shared.size());
    }
    SharedTextFrames frames;
    const QString split(int(maxFrame) + 1, QLatin1Char('f'));
    EXPECT_TRUE(frames.frameOf(split, maxFrame).isNull());
}
