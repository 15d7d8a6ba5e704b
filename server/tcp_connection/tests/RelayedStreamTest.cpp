// TLS HTTP connections whose session stays on the socket worker threads: the
// main thread's socket gets every byte in order however the peer cuts its
// records, holds the peer back while nothing is read, writes what it is given
// in order and reports it written, and ends as the framework's sockets do
// (graceful close after the last byte, abort dropping what is queued, the
// peer's end after its last bytes).
#include "EventLoopWait.h"
#include "GatedTlsBio.h"
#include "SocketStream.h"
#include "TestTimeLimit.h"
#include "TransportTestSupport.h"
#include "impl/InboundBacklog.h"
#include "impl/RelayedStreamSocket.h"
#include "impl/TcpSocketWorker.h"
#include "impl/TcpSocketWorkerThread.h"
#include "impl/TcpTransportHub.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using halvet_test::waitUntil;
using tcp_connection_impl::InboundBacklog;
using tcp_connection_impl::OutputQueue;
using tcp_connection_impl::RelayedStreamSocket;
using tcp_connection_impl::TcpSocketWorker;
using tcp_connection_impl::TcpSocketWorkerThread;
using tcp_connection_impl::TcpTransportHub;
using transport_test::BlockingClient;
using transport_test::ListeningPool;
using transport_test::serverCertificate;

namespace {

// Bytes that show where they were cut or reordered.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// The socket the pool hands over for the next HTTP connection.
struct HttpSockets
{
    explicit HttpSockets(ListeningPool& server)
    {
        QObject::connect(&server.pool, &TcpConnectionPool::httpSocketAccepted,
            [this](QTcpSocket* socket) { sockets.append(socket); });
    }
    QTcpSocket* next()
    {
        if (!waitUntil([this] { return !sockets.isEmpty(); }))
            return nullptr;
        return sockets.takeFirst();
    }
    QList<QPointer<QTcpSocket>> sockets;
};

// Reads from the socket until `size` bytes came or the limit passed.
QByteArray readAtLeast(QTcpSocket* socket, qsizetype size, int limitMillis = 20000)
{
    QByteArray all;
    waitUntil(
        [&] {
            all += socket->readAll();
            return all.size() >= size;
        },
        limitMillis);
    return all;
}

// Runs `work` on the worker's thread, between two turns of its loop, and
// waits for it.
void runOnWorkerThread(TcpSocketWorker* worker, const std::function<void()>& work)
{
    QObject context;
    context.moveToThread(worker->workerThread());
    QMetaObject::invokeMethod(
        &context,
        [&] {
            work();
            context.moveToThread(QCoreApplication::instance()->thread());
        },
        Qt::BlockingQueuedConnection);
}

} // namespace

// A request cut into records of one byte and up, followed by a large body
// the main thread does not read for a while: the socket holds at most the
// worker's window of it, the rest waits in the network, and once read every
// byte is there in order. The answer, written in pieces, reaches the peer
// whole, is reported written, and a graceful close comes after its last byte.
TEST(RelayedStream, CarriesBothDirectionsInOrderAndHoldsThePeerBackWhileNothingIsRead)
{
    ListeningPool server(&serverCertificate(2048));
    HttpSockets accepted(server);
    const QByteArray head = "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 8388608\r\n\r\n";
    const QByteArray body = pattern(8 << 20, 1);
    const QByteArray answer = pattern(6 << 20, 2);

    std::atomic<bool> sentAll { false };
    std::atomic<bool> clientDone { false };
    QByteArray received;
    std::thread client([&] {
        BlockingClient peer(server.port(), true);
        // The head one record per byte, then the body in records of growing
        // size.
        for (const char c : head)
            peer.send(QByteArray(1, c));
        qsizetype done = 0;
        for (qsizetype step = 1; done < body.size(); step = qMin<qsizetype>(step * 2, 16384)) {
            const qsizetype size = qMin(step, body.size() - done);
            if (!peer.send(body.mid(done, size)))
                break;
            done += size;
        }
        sentAll = done == body.size();
        received = peer.readUntilClosed(30000);
        clientDone = true;
    });

    QTcpSocket* socket = accepted.next();
    ASSERT_NE(socket, nullptr);
    ASSERT_NE(qobject_cast<RelayedStreamSocket*>(socket), nullptr);
    // Nothing is read: the peer is held back, and the socket holds no more
    // than the window and one read.
    halvet_test::runUntil([] { return false; }, 500);
    EXPECT_FALSE(sentAll.load());
    EXPECT_LE(socket->bytesAvailable(), TcpSocketWorker::StreamWindowBytes + 65536);

    const QByteArray request = readAtLeast(socket, head.size() + body.size(), 30000);

    EXPECT_TRUE(waitUntil([&] { return sentAll.load(); }));
    ASSERT_EQ(request.size(), head.size() + body.size());
    EXPECT_TRUE(request.startsWith(head));
    EXPECT_TRUE(request.mid(head.size()) == body) << "the body arrived cut or reordered";

    qint64 reportedWritten = 0;
    QObject::connect(socket, &QIODevice::bytesWritten, [&](qint64 count) { reportedWritten += count; });
    for (qsizetype done = 0; done < answer.size(); done += 100000)
        socket->write(answer.mid(done, 100000));
    EXPECT_EQ(socket->bytesToWrite(), answer.size());
    EXPECT_TRUE(waitUntil([&] { return reportedWritten == answer.size(); }, 30000));
    EXPECT_EQ(socket->bytesToWrite(), 0);
    socket->disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] { return clientDone.load(); }, 30000));
    client.join();
    EXPECT_EQ(received.size(), answer.size());
    EXPECT_TRUE(received == answer) << "the answer arrived cut or reordered";
    delete socket;
}

// How the main thread's socket ends decides what the peer gets: a graceful
// close writes everything first; an abort drops what is queued and ends the
// connection at once, also for a peer that reads nothing.
TEST(RelayedStream, AGracefulCloseWritesEverythingFirstWhileAnAbortDropsWhatIsQueued)
{
    setTestTimeLimit(std::chrono::seconds(420));
    struct Case
    {
        const char* name;
        bool abort;
    };
    const Case cases[] = { { "graceful", false }, { "abort", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListeningPool server(&serverCertificate(2048));
        HttpSockets accepted(server);
        const QByteArray answer = pattern(32 << 20, 3);
        std::atomic<bool> mayRead { false };
        std::atomic<qint64> endedAfterMillis { -1 };
        QByteArray received;
        std::thread client([&] {
            BlockingClient peer(server.port(), true);
            peer.limitReceiveBuffer(65536);
            peer.send("GET / HTTP/1.1\r\n\r\n");
            while (!mayRead)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const qint64 started = transport_test::nowMillis();
            // 32 MiB through TLS, both ends under the sanitizers: a loaded
            // machine takes a minute or more.
            received = peer.readUntilClosed(180000);
            endedAfterMillis = transport_test::nowMillis() - started;
        });
        QTcpSocket* socket = accepted.next();
        ASSERT_NE(socket, nullptr);
        readAtLeast(socket, 18);
        socket->write(answer);
        // Let the worker write what the peer takes before it stops reading.
        halvet_test::runUntil([] { return false; }, 200);
        if (c.abort)
            socket->abort();
        else
            socket->disconnectFromHost();
        EXPECT_EQ(socket->state(), QAbstractSocket::UnconnectedState);
        mayRead = true;
        EXPECT_TRUE(waitUntil([&] { return endedAfterMillis.load() >= 0; }, 190000));
        client.join();
        if (c.abort) {
            EXPECT_LT(received.size(), answer.size());
            EXPECT_LT(endedAfterMillis.load(), 5000);
        } else {
            EXPECT_EQ(received.size(), answer.size());
            EXPECT_TRUE(received == answer);
        }
        delete socket;
    }
}

// The peer's end comes after its last bytes: they are read, then the socket
// says the read channel finished and it is disconnected; what it holds stays
// readable.
TEST(RelayedStream, ThePeersEndComesAfterItsLastBytes)
{
    ListeningPool server(&serverCertificate(2048));
    HttpSockets accepted(server);
    const QByteArray request = "GET /last HTTP/1.1\r\nHost: x\r\n\r\n";
    std::atomic<bool> mayEnd { false };
    std::thread client([&] {
        BlockingClient peer(server.port(), true);
        peer.send(request);
        while (!mayEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    QTcpSocket* socket = accepted.next();
    ASSERT_NE(socket, nullptr);
    QList<QString> events;
    QObject::connect(socket, &QTcpSocket::readChannelFinished,
        [&] { events.append(QStringLiteral("finished with %1 unread").arg(socket->bytesAvailable())); });
    QObject::connect(
        socket, &QTcpSocket::disconnected, [&] { events.append(QStringLiteral("disconnected")); });
    mayEnd = true;
    client.join();
    ASSERT_TRUE(waitUntil([&] { return events.contains(QStringLiteral("disconnected")); }));
    EXPECT_EQ(events,
        QList<QString>({ QStringLiteral("finished with %1 unread").arg(request.size()),
            QStringLiteral("disconnected") }));
    EXPECT_EQ(socket->readAll(), request);
    EXPECT_EQ(socket->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(socket->write("late"), -1);
    delete socket;
}

namespace {

// TLS 1.2 that lets the client renegotiate: the server then answers a new
// ClientHello from inside its read.
SSL_CTX* renegotiatingServerContext()
{
    const transport_test::ServerCertificate& made = serverCertificate(2048);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    const QByteArray certificatePem = made.certificate.toPem();
    const QByteArray keyPem = made.key.toPem();
    BIO* certificateBio = BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size()));
    X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
    BIO_free(certificateBio);
    BIO* keyBio = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    SSL_CTX_use_certificate(context, certificate);
    SSL_CTX_use_PrivateKey(context, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_ALLOW_CLIENT_RENEGOTIATION);
    return context;
}

} // namespace

// A TLS session may have to send before it can read on (a handshake the
// peer starts in the middle of the stream). The worker must then wait for
// the descriptor to become writable and read again; waiting for more input
// instead stalls for good, since the peer waits for the session's answer.
TEST(RelayedStream, AReadThatMustWriteFirstGoesOnOnceTheDescriptorIsWritable)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    SSL_CTX* serverContext = renegotiatingServerContext();
    SSL_CTX* clientContext = SSL_CTX_new(TLS_client_method());
    SSL* client = SSL_new(clientContext);
    SSL_set_fd(client, fds[1]);
    SSL_set_connect_state(client);
    SSL* server = SSL_new(serverContext);
    BIO* bio = halvet_test::newGatedTlsBio(fds[0]);
    SSL_set_bio(server, bio, bio);
    SSL_set_accept_state(server);
    for (int i = 0; i < 1000 && !(SSL_is_init_finished(server) && SSL_is_init_finished(client)); ++i) {
        SSL_do_handshake(client);
        SSL_do_handshake(server);
    }
    ASSERT_TRUE(SSL_is_init_finished(server) && SSL_is_init_finished(client));

    auto* worker = new TcpSocketWorker(
        std::make_unique<SocketStream>(fds[0], server), {}, TcpSocketWorker::Mode::Stream);
    auto* socket = new RelayedStreamSocket(worker, QHostAddress::LocalHost, 1, QHostAddress::LocalHost, 2);
    TcpTransportHub::instance()->registerStream(worker, socket);
    // The client starts a new handshake; the server's answer cannot leave
    // yet, so the worker's read wants to write.
    halvet_test::g_tlsWritesBlocked = true;
    TcpSocketWorkerThread::assignWorker(worker);
    ASSERT_EQ(SSL_renegotiate(client), 1);
    SSL_do_handshake(client);
    halvet_test::runUntil([] { return false; }, 200);
    halvet_test::g_tlsWritesBlocked = false;

    // Now the answer may go; the client completes the handshake and sends.
    bool sent = false;
    const bool arrived = halvet_test::runUntil(
        [&] {
            if (!sent && SSL_renegotiate_pending(client))
                SSL_do_handshake(client);
            if (!sent && !SSL_renegotiate_pending(client))
                sent = SSL_write(client, "ping", 4) == 4;
            return socket->bytesAvailable() >= 4;
        },
        10000, 2);
    EXPECT_TRUE(arrived) << "the read that waited for the descriptor to be writable never went on";
    EXPECT_EQ(socket->readAll(), QByteArray("ping"));
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    delete socket;
    SSL_free(client);
    SSL_CTX_free(clientContext);
    SSL_CTX_free(serverContext);
    ::close(fds[1]);
}

// A user that only looks at the backlog turns the written signals off: no
// report of each write comes back, and bytesToWrite still falls to zero as
// the peer takes the bytes.
TEST(RelayedStream, WithoutWrittenSignalsTheBacklogIsStillCounted)
{
    ListeningPool server(&serverCertificate(2048));
    HttpSockets accepted(server);
    const QByteArray answer = pattern(32 << 20, 4);
    std::atomic<bool> mayRead { false };
    std::atomic<bool> clientDone { false };
    QByteArray received;
    std::thread client([&] {
        BlockingClient peer(server.port(), true);
        peer.limitReceiveBuffer(65536);
        peer.send("GET / HTTP/1.1\r\n\r\n");
        while (!mayRead)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        received = peer.readUntilClosed(30000);
        clientDone = true;
    });
    QTcpSocket* socket = accepted.next();
    ASSERT_NE(socket, nullptr);
    readAtLeast(socket, 18);
    auto* relayed = qobject_cast<RelayedStreamSocket*>(socket);
    ASSERT_NE(relayed, nullptr);
    relayed->setWrittenSignalsWanted(false);
    int reports = 0;
    QObject::connect(socket, &QIODevice::bytesWritten, [&] { ++reports; });
    socket->write(answer);
    // The peer reads nothing yet: what the network does not hold waits.
    halvet_test::runUntil([] { return false; }, 300);
    EXPECT_GT(socket->bytesToWrite(), 16 << 20);
    mayRead = true;
    EXPECT_TRUE(waitUntil([&] { return socket->bytesToWrite() == 0; }, 20000));
    EXPECT_EQ(reports, 0);
    socket->disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] { return clientDone.load(); }, 30000));
    client.join();
    EXPECT_TRUE(received == answer);
    delete socket;
}

// Frames built once for many receivers (an event's WebSocket frame) stay
// shared all the way to the network: a client that stops reading holds
// references to them in its worker's output, not a copy of each, while
// another client reads them as they come. The bytes the framework copies
// for its own writes go in between, in order. Once the stalled client reads
// again it gets everything in the order it was written.
TEST(RelayedStream, AStalledReaderHoldsTheSharedFramesWithoutCopyingThem)
{
    ListeningPool server(&serverCertificate(2048));
    HttpSockets accepted(server);
    QList<QByteArray> frames;
    for (int i = 0; i < 24; ++i)
        frames.append(pattern((1 << 20) + i, 10 + i));
    const QByteArray privateBytes = "-own-";
    QByteArray expected;
    for (const QByteArray& frame : std::as_const(frames))
        expected += frame + privateBytes;

    std::atomic<bool> mayRead { false };
    std::atomic<int> clientsDone { 0 };
    QByteArray receivedByStalled;
    QByteArray receivedByReader;
    std::thread stalled([&] {
        BlockingClient peer(server.port(), true);
        peer.limitReceiveBuffer(65536);
        peer.send("GET /stalled HTTP/1.1\r\n\r\n");
        while (!mayRead)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        receivedByStalled = peer.readUntilClosed(30000);
        ++clientsDone;
    });
    std::thread reader([&] {
        BlockingClient peer(server.port(), true);
        peer.send("GET /reader HTTP/1.1\r\n\r\n");
        receivedByReader = peer.readUntilClosed(30000);
        ++clientsDone;
    });

    // Which socket is which, by their requests.
    RelayedStreamSocket* stalledSocket = nullptr;
    RelayedStreamSocket* readerSocket = nullptr;
    for (int i = 0; i < 2; ++i) {
        auto* socket = qobject_cast<RelayedStreamSocket*>(accepted.next());
        ASSERT_NE(socket, nullptr);
        const QByteArray request = readAtLeast(socket, 20);
        (request.startsWith("GET /stalled") ? stalledSocket : readerSocket) = socket;
    }
    ASSERT_NE(stalledSocket, nullptr);
    ASSERT_NE(readerSocket, nullptr);
    // As the WebSocket server does: only the backlog is looked at.
    stalledSocket->setWrittenSignalsWanted(false);
    readerSocket->setWrittenSignalsWanted(false);

    // The events come on separate turns, as they would.
    for (const QByteArray& frame : std::as_const(frames)) {
        for (RelayedStreamSocket* socket : { readerSocket, stalledSocket }) {
            ASSERT_TRUE(socket->writeShared(frame));
            ASSERT_EQ(socket->write(privateBytes), privateBytes.size());
        }
        halvet_test::runUntil([] { return false; }, 10);
    }
    ASSERT_TRUE(waitUntil([&] { return readerSocket->bytesToWrite() == 0; }, 30000));
    // The stalled client's worker has written what the network takes and
    // holds the rest.
    qint64 lastBacklog = -1;
    for (int i = 0; i < 300; ++i) {
        halvet_test::runUntil([] { return false; }, 100);
        const qint64 backlog = stalledSocket->bytesToWrite();
        if (backlog == lastBacklog)
            break;
        lastBacklog = backlog;
    }
    ASSERT_GT(lastBacklog, 8 << 20) << "the client was meant to stall with most of the frames unsent";

    qint64 heldBytes = 0;
    qint64 copiedBytes = 0;
    runOnWorkerThread(stalledSocket->worker(), [&] {
        const OutputQueue& output = stalledSocket->worker()->output();
        heldBytes = output.size();
        for (const QByteArray& piece : output.pieces()) {
            const bool isShared = std::any_of(frames.cbegin(), frames.cend(),
                [&](const QByteArray& frame) { return frame.constData() == piece.constData(); });
            if (!isShared)
                copiedBytes += piece.size();
        }
    });
    EXPECT_EQ(heldBytes, lastBacklog);
    EXPECT_LE(copiedBytes, qint64(frames.size() * privateBytes.size()))
        << "the stalled connection holds copies of the shared frames";

    mayRead = true;
    EXPECT_TRUE(waitUntil([&] { return stalledSocket->bytesToWrite() == 0; }, 30000));
    stalledSocket->disconnectFromHost();
    readerSocket->disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] { return clientsDone.load() == 2; }, 30000));
    stalled.join();
    reader.join();
    EXPECT_TRUE(receivedByReader == expected);
    EXPECT_EQ(receivedByStalled.size(), expected.size());
    EXPECT_TRUE(receivedByStalled == expected) << "the stalled client's bytes arrived cut or reordered";
    delete stalledSocket;
    delete readerSocket;
}

// Streams whose peers have not signed in hold no more together than their
// shared bound of bytes the main thread has not read (each may have its own
// small window beyond it), however many send at once; one whose peer signs
// in reads on to its full window; and once the main thread reads, every
// stream gets all its bytes, in order.
TEST(RelayedStream, StreamsWithoutASignedInPeerHoldTheirSharedBoundUntilRead)
{
    // A hundred TLS handshakes and 50 MiB through them, on a loaded machine.
    setTestTimeLimit(std::chrono::seconds(120));
    constexpr int Streams = 100;
    ListeningPool server(&serverCertificate(2048));
    HttpSockets accepted(server);
    const QByteArray head = "POST / HTTP/1.1\r\n\r\n";
    const QByteArray body = pattern(512 << 10, 5);
    std::vector<std::thread> clients;
    std::atomic<int> clientsDone { 0 };
    for (int i = 0; i < Streams; ++i) {
        clients.emplace_back([&] {
            BlockingClient peer(server.port(), true);
            peer.send(head + body);
            peer.readUntilClosed(60000);
            ++clientsDone;
        });
    }
    QList<QTcpSocket*> sockets;
    for (int i = 0; i < Streams; ++i) {
        QTcpSocket* socket = accepted.next();
        ASSERT_NE(socket, nullptr);
        sockets.append(socket);
    }
    // Nothing is read; the workers hand over what the bound lets them.
    halvet_test::runUntil([] { return false; }, 1500);
    // A thread may read one chunk past the bound before it sees the total,
    // and each stream has its own window whatever the others hold.
    const qint64 bound = InboundBacklog::UntrustedStreamSharedBytes
        + TcpSocketWorkerThread::threadCount() * 65536 + Streams * InboundBacklog::UntrustedStreamOwnBytes;
    qint64 held = 0;
    QTcpSocket* least = sockets.first();
    for (QTcpSocket* socket : std::as_const(sockets)) {
        held += socket->bytesAvailable();
        if (socket->bytesAvailable() < least->bytesAvailable())
            least = socket;
    }
    EXPECT_GE(held, InboundBacklog::UntrustedStreamSharedBytes);
    EXPECT_LE(held, bound);
    EXPECT_LE(InboundBacklog::untrustedStreamBytes(), bound);
    EXPECT_LT(least->bytesAvailable(), TcpSocketWorker::StreamWindowBytes);

    // Its peer signs in: the stream reads on beside the bound.
    qobject_cast<RelayedStreamSocket*>(least)->markPeerTrusted();
    EXPECT_TRUE(waitUntil([&] { return least->bytesAvailable() >= TcpSocketWorker::StreamWindowBytes; }))
        << least->bytesAvailable();

    QList<QByteArray> received(Streams);
    EXPECT_TRUE(waitUntil(
        [&] {
            bool all = true;
            for (int i = 0; i < Streams; ++i) {
                received[i] += sockets[i]->readAll();
                all = all && received[i].size() >= head.size() + body.size();
            }
            return all;
        },
        60000));
    for (int i = 0; i < Streams; ++i)
        EXPECT_TRUE(received[i] == head + body) << "stream " << i << ": " << received[i].size() << " bytes";
    EXPECT_TRUE(waitUntil([] { return InboundBacklog::untrustedStreamBytes() == 0; }));
    for (QTcpSocket* socket : std::as_const(sockets))
        delete socket;
    // The connections are closed from the main thread's loop: it runs until
    // every client has seen its close, not blocked in a join meanwhile.
    EXPECT_TRUE(waitUntil([&] { return clientsDone.load() == Streams; }, 60000));
    for (std::thread& client : clients)
        client.join();
}
