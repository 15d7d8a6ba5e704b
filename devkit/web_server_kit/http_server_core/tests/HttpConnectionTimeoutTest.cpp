// The connection time-outs with short limits over loopback: a peer that
// sends nothing, one that trickles its request head, and a kept-alive
// connection left idle are closed; a slow but moving download, a slow
// upload and an answer the application takes its time over are not.
#include "HttpConnectionTimeouts.h"
#include "HttpRequestContext.h"
#include "HttpServer.h"

#include "HttpTestSupport.h"
#include "LogCapture.h"
#include "QtPrinters.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr qint64 HeadMillis = 700;
constexpr qint64 IdleMillis = 900;

// Plain connections handed to an HttpServer with short limits. The server's
// end of each connection has a small send buffer, so a body waits in the
// server instead of in the system while the peer reads slowly.
class ShortLimitServer : public QTcpServer
{
public:
    ShortLimitServer()
    {
        http.setConnectionTimeouts(HttpConnectionTimeouts { HeadMillis, IdleMillis });
        listen(QHostAddress::LocalHost, 0);
        QObject::connect(&http, &HttpServer::httpRequest, &http, [this](HttpRequestContext* context) {
            ++requestCount;
            handler(context);
        });
    }

    HttpServer http;
    std::function<void(HttpRequestContext*)> handler
        = [](HttpRequestContext* context) { context->response()->send("ok"); };
    int requestCount = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket();
        socket->setSocketDescriptor(descriptor);
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        http.handleIncomingConnection(socket);
    }
};

struct Client
{
    explicit Client(const ShortLimitServer& server)
    {
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
        EXPECT_TRUE(socket.waitForConnected(30000));
        clock.start();
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    // Runs the loop until the server closed the connection, taking what it
    // sends meanwhile.
    bool waitClosed()
    {
        return runUntil([&] {
            received += socket.readAll();
            return closed();
        });
    }

    QTcpSocket socket;
    QElapsedTimer clock;
    QByteArray received;
};

bool logContains(const LogCapture& log, const QString& text)
{
    for (const QString& line : log.texts()) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

TEST(HttpConnectionTimeoutTest, SilentPeerIsClosedAfterTheHeadLimit)
{
    ShortLimitServer server;
    LogCapture log;
    Client client(server);
    ASSERT_TRUE(client.waitClosed());
    EXPECT_GE(client.clock.elapsed(), HeadMillis);
    EXPECT_EQ(server.requestCount, 0);
    EXPECT_TRUE(
        logContains(log, QStringLiteral("HTTP connection closed: request head not complete within 700 ms")));
}

TEST(HttpConnectionTimeoutTest, TrickledHeadIsClosedWhileItStillMoves)
{
    ShortLimitServer server;
    Client client(server);
    client.socket.write("GET / HTTP/1.1\r\n");
    // A header byte every 100 ms: always moving, never done.
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        if (!client.closed()) {
            client.socket.write("X");
        }
    });
    trickle.start(100);
    ASSERT_TRUE(client.waitClosed());
    EXPECT_GE(client.clock.elapsed(), HeadMillis);
    EXPECT_EQ(server.requestCount, 0);
}

TEST(HttpConnectionTimeoutTest, KeptAliveConnectionIsClosedWhenIdle)
{
    ShortLimitServer server;
    Client client(server);
    // Each request in time keeps the connection: three answers over more
    // than one idle limit, then silence.
    QElapsedTimer sinceLastAnswer;
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        client.received.clear();
        client.socket.write("GET / HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n");
        ASSERT_TRUE(runUntil([&] {
            client.received += client.socket.readAll();
            return client.received.endsWith("ok") || client.closed();
        }));
        ASSERT_FALSE(client.closed());
        sinceLastAnswer.start();
        if (i < 2) {
            runUntil([&] { return sinceLastAnswer.elapsed() >= IdleMillis / 2; });
        }
    }
    ASSERT_TRUE(client.waitClosed());
    EXPECT_GE(sinceLastAnswer.elapsed(), IdleMillis - 50);
    EXPECT_EQ(server.requestCount, 3);
    EXPECT_TRUE(logContains(log, QStringLiteral("HTTP connection closed: idle for 900 ms")));
}

TEST(HttpConnectionTimeoutTest, SlowButMovingTransfersAndSlowAnswersStay)
{
    ShortLimitServer server;
    QTemporaryDir dir;
    const QByteArray content = QByteArray(512 * 1024, 'z') + "end";
    {
        QFile file(dir.filePath(QStringLiteral("big.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Download: the client takes 16 KiB every 100 ms, so the body needs
    // several idle limits but never stops moving.
    server.handler = [&](HttpRequestContext* context) {
        auto* file = new QFile(dir.filePath(QStringLiteral("big.bin")));
        file->open(QIODevice::ReadOnly);
        context->response()->setMessageBody(file);
    };
    {
        Client client(server);
        client.socket.setReadBufferSize(16384);
        client.socket.write("GET /big HTTP/1.1\r\n\r\n");
        QByteArray all;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] { all += client.socket.read(16384); });
        reader.start(100);
        ASSERT_TRUE(runUntil([&] { return all.endsWith("end") || client.closed(); }));
        all += client.socket.readAll();
        EXPECT_TRUE(all.endsWith(content)) << all.size();
        EXPECT_GE(client.clock.elapsed(), 2 * IdleMillis);
    }

    // Upload: a body that arrives in pieces slower than the head limit.
    server.handler = [](HttpRequestContext* context) {
        context->response()->send(QByteArray::number(context->request()->body().size()));
    };
    {
        Client client(server);
        client.socket.write("POST /up HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 20\r\n\r\n");
        int sent = 0;
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, [&] {
            if (sent < 20 && !client.closed()) {
                client.socket.write("y");
                ++sent;
            }
        });
        writer.start(100);
        ASSERT_TRUE(client.waitClosed());
        EXPECT_EQ(sent, 20);
        EXPECT_TRUE(client.received.endsWith("\r\n\r\n20")) << client.received.toStdString();
    }

    // An answer the application takes longer than the idle limit over.
    server.handler = [](HttpRequestContext* context) {
        const QPointer<HttpRequestContext> guarded(context);
        QTimer::singleShot(2 * IdleMillis, [guarded] {
            if (guarded) {
                guarded->response()->send("late");
            }
        });
    };
    {
        Client client(server);
        client.socket.write("GET /slow HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(client.waitClosed());
        EXPECT_TRUE(client.received.endsWith("\r\n\r\nlate")) << client.received.toStdString();
    }
}

} // namespace
