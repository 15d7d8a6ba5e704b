// The direct file-to-socket path of the response writer.
#include "impl/SocketFileSender.h"

#include "HttpTestSupport.h"
#include "QtPrinters.h"

#include <QBuffer>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using http_server_core_impl::SocketFileSender;

struct Fixture
{
    QTemporaryDir dir;
    QFile file;
    LoopbackPair pair;

    Fixture()
        : file(dir.filePath("content.bin"))
    {
        file.open(QIODevice::ReadWrite);
        file.write("0123456789abcdef");
        file.seek(3);
    }

    // What the client side has received so far, once `size` bytes came.
    QByteArray received(qint64 size)
    {
        runUntil([&] { return pair.client->bytesAvailable() >= size; });
        return pair.client->readAll();
    }
};

TEST(SocketFileSenderTest, SendsTheRangeWithoutMovingTheFile)
{
    Fixture f;
    EXPECT_EQ(SocketFileSender::send(f.pair.server.get(), &f.file, 4, 6), 6);
    EXPECT_EQ(f.received(6), QByteArray("456789"));
    EXPECT_EQ(f.file.pos(), 3);
    // Past the end there is nothing to send.
    EXPECT_EQ(SocketFileSender::send(f.pair.server.get(), &f.file, 16, 4), -1);
}

TEST(SocketFileSenderTest, RefusedWhereBytesCouldBeMisplaced)
{
    Fixture f;
    QBuffer buffer;
    buffer.setData("data");
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(SocketFileSender::send(f.pair.server.get(), &buffer, 0, 4), -1);
    EXPECT_EQ(SocketFileSender::send(&buffer, &f.file, 0, 4), -1);

    // Bytes waiting in the socket's buffer must go first.
    f.pair.server->write("first");
    EXPECT_EQ(SocketFileSender::send(f.pair.server.get(), &f.file, 0, 4), -1);
    EXPECT_EQ(f.received(5), QByteArray("first"));

    // A socket of another class may transform or hold what it sends (a TLS
    // socket encrypts, even in plain mode it may start to): connected to the
    // same peer and with nothing queued, it still gets nothing directly.
    QSslSocket tls;
    ASSERT_TRUE(tls.setSocketDescriptor(::dup(int(f.pair.server->socketDescriptor()))));
    ASSERT_EQ(tls.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(SocketFileSender::send(&tls, &f.file, 0, 4), -1);
    tls.abort();
}

TEST(SocketFileSenderTest, BrokenPipeRaisesNoSignal)
{
    Fixture f;
    // Writing after our own shutdown fails with EPIPE, which raises SIGPIPE
    // unless it is held back: its default action would end the process.
    ASSERT_EQ(::shutdown(int(f.pair.server->socketDescriptor()), SHUT_WR), 0);
    // Qt's sockets set SIGPIPE to be ignored; a process may set it back.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    struct sigaction previousAction = {};
    ASSERT_EQ(sigaction(SIGPIPE, &defaultAction, &previousAction), 0);
    const qint64 sent = SocketFileSender::send(f.pair.server.get(), &f.file, 0, 16);
    sigaction(SIGPIPE, &previousAction, nullptr);
    EXPECT_EQ(sent, -1);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGPIPE));
}

} // namespace
