/*
 * Tests the connection over real loopback socket pairs: framed messages from the client come out
 * as networkMessage signals in order, replies go back framed and are compressed only after a
 * handshake asks for it, and oversized or backlogged sends are refused with a logged critical. The
 * connection also closes a stream without frames, and it reports when the peer leaves. Other tests
 * cover binding a session, the list's selection by protocol version, the pool's index and its
 * signals around destruction, routing by first bytes, and the worker thread count. Fixture tests
 * get a fresh pair, connection and ConnectionProbe in SetUp, and waitUntil keeps the event loop
 * turning while a test waits.
 */
#include "TcpConnection.h"
#include "AttachmentThumbnailResponse.h"
#include "HandshakeRequest.h"
#include "HandshakeResponse.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "SocketPair.h"
#include "SocketRoute.h"
#include "TcpConnectionList.h"
#include "TcpConnectionPool.h"
#include "TcpPingRequest.h"
#include "TcpPingResponse.h"
#include "TestTimeLimit.h"
#include "impl/TcpSocketWorker.h"
#include "impl/TcpSocketWorkerThread.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace client_server_protocol;
using tcp_test::makeSocketPair;
using tcp_test::readFrames;
using tcp_test::SocketPair;
using tcp_test::waitUntil;

namespace {

// Serializes the message, compressed if asked, and wraps it in a DataFrame, giving exactly the
// bytes the client side writes.
QByteArray framedMessage(const NetworkMessage& message, bool compressed = false)
{
    return DataFrame(message.toByteArray(compressed)).toByteArray();
}

// With askForCompression the compressed-args mark joins the announced types; that mark alone
// decides whether later replies are compressed (see the compression test).
HandshakeRequest handshake(qint32 requestId, bool askForCompression)
{
    QList<qint16> types = { 1, 3 };
    if (askForCompression)
        types.append(qint16(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark));
    // The same version 21 as the responses; the host and port are not checked by these tests.
    return HandshakeRequest(requestId, 21, HostPort(QStringLiteral("127.0.0.1"), 1), types);
}

// A response whose body is long enough to be compressed where allowed.
HandshakeResponse longResponse(qint32 requestId)
{
    // The body takes all of NetworkMessageType::values(), which makes it long enough to pass the
    // compression threshold that the short ping response stays under.
    return HandshakeResponse(
        requestId, ResponseError(), 21, 21, HostPort(), QByteArray(16, 'i'), NetworkMessageType::values());
}

// Payloads shorter than two bytes count as uncompressed; otherwise the first two bytes, read
// little-endian, must equal the mark.
bool isCompressedPayload(const QByteArray& payload)
{
    return payload.size() >= 2 && qFromLittleEndian<quint16>(payload.constData()) == quint16(0x7f00);
}

// Records what one connection emits.
struct ConnectionProbe
{
    // The lambdas hold the probe's address, so the probe must outlive every signal the connection
    // emits; TearDown destroys the connection first for that reason.
    explicit ConnectionProbe(TcpConnection* connection)
    {
        QObject::connect(connection, &TcpConnection::networkMessage,
            [this](const NetworkMessage& message, TcpConnection*) { types.append(message.type().toInt()); });
        QObject::connect(connection, &TcpConnection::disconnectedFromHost,
            [this](TcpConnection*) { disconnected = true; });
    }
    QList<qint16> types;
    bool disconnected = false;
};

class TcpConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pair = makeSocketPair();
        // The connection takes the parentless server side of the pair.
        m_connection = std::make_unique<TcpConnection>(m_pair.serverSide, nullptr);
        m_probe = std::make_unique<ConnectionProbe>(m_connection.get());
    }
    // Members would be destroyed in reverse order, probe first; resetting the connection here ends
    // it while the probe and the pair still exist.
    void TearDown() override { m_connection.reset(); }
    QTcpSocket* client() { return m_pair.clientSide.get(); }

    SocketPair m_pair;
    std::unique_ptr<TcpConnection> m_connection;
    std::unique_ptr<ConnectionProbe> m_probe;
};

} // namespace

TEST_F(TcpConnectionTest, DeliversMessagesInOrderAndSkipsPayloadsThatAreNoMessage)
{
    LogCapture log;
    // One write carries three frames: a handshake, a frame whose payload is no message, and a
    // ping. The middle one must be skipped with a critical log and must not stop the ping behind
    // it.
    client()->write(framedMessage(handshake(1, false)) + DataFrame("\x01\x02 no message").toByteArray()
        + framedMessage(TcpPingRequest(2, 1000, 5)));
    ASSERT_TRUE(waitUntil([&] { return m_probe->types.size() == 2; }));
    // Handshake then ping, the order they were written; the skipped payload adds no entry.
    EXPECT_EQ(m_probe->types, (QList<qint16> { 1, 3 }));
    EXPECT_TRUE(
        log.texts(QtCriticalMsg).contains(QStringLiteral("Cannot create NetworkMessage from DataFrame.")));
}

TEST(TcpConnectionStart, ReadsBytesThatArrivedBeforeTheWorkerStarted)
{
    SocketPair pair = makeSocketPair();
    pair.clientSide->write(framedMessage(TcpPingRequest(7, 1, 0)));
    // The bytes sit in the accepted socket's own buffer, as after routing.
    ASSERT_TRUE(waitUntil([&] {
        // This pulls the ping into the QTcpSocket's own buffer before any connection exists, so
        // the connection must take bytes from there and not only from the descriptor.
        pair.serverSide->waitForReadyRead(10);
        return pair.serverSide->bytesAvailable() > 0;
    }));
    auto connection = std::make_unique<TcpConnection>(pair.serverSide, nullptr);
    ConnectionProbe probe(connection.get());
    EXPECT_TRUE(waitUntil([&] { return probe.types == QList<qint16> { 3 }; }));
}

TEST_F(TcpConnectionTest, CompressesExactlyAfterAHandshakeThatAsksForIt)
{
    // True only when exactly one frame came back and it carries the compressed mark; a missing
    // frame also gives false.
    auto sendAndRead = [&] {
        m_connection->sendToClient(longResponse(9));
        const QList<QByteArray> payloads = readFrames(client(), 1);
        return payloads.size() == 1 && isCompressedPayload(payloads.first());
    };
    EXPECT_FALSE(sendAndRead()) << "before any handshake";

    client()->write(framedMessage(handshake(1, true)));
    ASSERT_TRUE(waitUntil([&] { return m_probe->types.size() == 1; }));
    EXPECT_TRUE(sendAndRead()) << "after a handshake with the mark";
    // Small bodies stay as they are.
    m_connection->sendToClient(TcpPingResponse(3, 1, 2));
    const QList<QByteArray> small = readFrames(client(), 1);
    ASSERT_EQ(small.size(), 1);
    EXPECT_FALSE(isCompressedPayload(small.first()));

    // A later handshake without the mark turns compression off again: the latest handshake
    // decides.
    client()->write(framedMessage(handshake(2, false)));
    ASSERT_TRUE(waitUntil([&] { return m_probe->types.size() == 2; }));
    EXPECT_FALSE(sendAndRead()) << "after a handshake without the mark";
}

TEST_F(TcpConnectionTest, RefusesAMessageLargerThanAFrameAndSendsTheNext)
{
    LogCapture log;
    // One byte over the frame limit, so the whole message cannot fit in one frame and must be
    // refused with exactly one critical.
    QByteArray image(tcp_connection_impl::TcpInputBuffer::MaxPayloadSize + 1, '\0');
    m_connection->sendToClient(AttachmentThumbnailResponse(1, ResponseError(), 5, image));
    m_connection->sendToClient(TcpPingResponse(2, 1, 2));
    // Only the ping arrives: the refused message leaves nothing on the wire and does not block
    // what is sent after it.
    const QList<QByteArray> payloads = readFrames(client(), 1);
    ASSERT_EQ(payloads.size(), 1);
    EXPECT_EQ(tcp_test::parse(payloads.first())->type(), NetworkMessageType::TcpPingResponse);
    const QStringList critical = log.texts(QtCriticalMsg);
    ASSERT_EQ(critical.size(), 1);
    EXPECT_TRUE(critical.first().startsWith(
        QStringLiteral("Unable to send networkMessage to client because its size")))
        << critical.first().toStdString();
}

// Another connection keeps receiving all it is sent meanwhile.
TEST_F(TcpConnectionTest, DropsMessagesWhileAPeerThatDoesNotReadHoldsTheLimitThenResumes)
{
    setTestTimeLimit(std::chrono::seconds(240));
    LogCapture log;
    // A second connection on its own pair, used to show that one stalled peer does not hold back
    // others.
    SocketPair otherPair = makeSocketPair();
    TcpConnection other(otherPair.serverSide, nullptr);
    // Qt stops reading from the kernel once one byte is buffered: the peer
    // reads nothing.
    client()->setReadBufferSize(1);
    const int messageCount = 16;
    // Sixteen messages of 4 MiB each, 64 MiB in all, far more than the stalled peer's path can
    // hold, so the output limit is reached.
    const QByteArray chunk(4 << 20, 'c');
    for (int i = 0; i < messageCount; ++i) {
        m_connection->sendToClient(AttachmentThumbnailResponse(i, ResponseError(), i, chunk));
        other.sendToClient(TcpPingResponse(i, 1, 2));
        // Some in one turn of the loop, some in later ones.
        if (i % 4 == 3)
            QCoreApplication::processEvents();
    }
    // The peer pings now and then, as a real client does, so that a slow
    // machine does not end the connection on its ping time-out meanwhile.
    QElapsedTimer sinceKeepAlive;
    sinceKeepAlive.start();
    // Writes a ping at most once per 5000 ms; called from both wait loops.
    auto keepAlive = [&] {
        if (sinceKeepAlive.elapsed() < 5000)
            return;
        client()->write(framedMessage(TcpPingRequest(1, 1, 0)));
        sinceKeepAlive.restart();
    };
    const QString full
        = QStringLiteral("Unable to send networkMessage to client because m_outBuffer is full.");
    // Framing 64 MiB takes a while on a loaded machine with sanitizers.
    ASSERT_TRUE(waitUntil(
        [&] {
            keepAlive();
            return log.texts(QtCriticalMsg).contains(full);
        },
        60000));
    // All sixteen pings reach the other client while the first one is stalled.
    EXPECT_EQ(readFrames(otherPair.clientSide.get(), messageCount).size(), messageCount);

    // A read buffer size of zero lifts Qt's limit, so the client reads from the kernel again.
    client()->setReadBufferSize(0);
    m_connection->sendToClient(TcpPingResponse(99, 1, 2));
    // Everything still queued arrives first, then the ping: read on until it
    // comes, however slowly a loaded machine drains the thumbnails.
    QByteArray buffer;
    QList<QByteArray> received;
    const bool pingArrived = waitUntil(
        [&] {
            keepAlive();
            buffer += client()->readAll();
            // Takes every complete frame from the buffer; a partial frame stays there for the next
            // turn.
            for (DataFrame frame = DataFrame::readFrom(&buffer); !frame.isNull();
                 frame = DataFrame::readFrom(&buffer))
                received.append(frame.data());
            if (received.isEmpty())
                return false;
            const auto last = tcp_test::parse(received.last());
            // Waits for a ping response in last place; a thumbnail in last place means more is
            // still coming.
            return last && last->type() == NetworkMessageType::TcpPingResponse;
        },
        120000);
    ASSERT_TRUE(pingArrived);
    // Every frame before the last is counted as a thumbnail.
    const int thumbnails = received.size() - 1;
    // Fewer than sixteen proves drops at the limit; more than zero proves that what was queued
    // before the limit was still delivered.
    EXPECT_LT(thumbnails, messageCount) << "some messages must have been dropped at the limit";
    EXPECT_GT(thumbnails, 0);
}

TEST_F(TcpConnectionTest, ClosesAStreamWithoutFramesOnceItExceedsOneFrame)
{
    LogCapture log;
    const QByteArray garbage(1 << 20, 'g');
    // Up to 9 MiB with no frame in it, 1 MiB at a time; the loop stops early once the connection
    // has closed the socket, since further writes would fail.
    for (int i = 0; i < 9 && client()->state() == QAbstractSocket::ConnectedState; ++i) {
        client()->write(garbage);
        client()->waitForBytesWritten(5000);
    }
    ASSERT_TRUE(waitUntil([&] { return m_probe->disconnected; }));
    bool logged = false;
    for (const QString& line : log.texts(QtCriticalMsg))
        logged = logged || line.startsWith(QStringLiteral("No intact data frame in the last"));
    EXPECT_TRUE(logged);
}

TEST_F(TcpConnectionTest, ReportsThePeersDisconnection)
{
    // A graceful close by the peer must come out as disconnectedFromHost.
    client()->disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] { return m_probe->disconnected; }));
}

TEST(TcpConnectionSession, BindsOnceAndReportsWhetherItBelongsToTheSession)
{
    SocketPair pair = makeSocketPair();
    TcpConnection connection(pair.serverSide, nullptr);
    int emitted = 0;
    QObject::connect(&connection, &TcpConnection::userSessionIdSet, [&](TcpConnection*) { ++emitted; });
    struct Step
    {
        QByteArray id;
        bool belongs;
        const char* critical;
        QByteArray idAfter;
        int signalsAfter;
    };
    // Each step gives the id, the expected return, the single critical or none, the id afterwards
    // and the total signal count so far. An empty id is refused, the first id binds and signals
    // once, repeating it returns true with a critical but no signal, and a different id returns
    // false and keeps the first.
    const Step steps[] = {
        { "", false, "The userSessionId is empty.", "", 0 },
        { "session-a", true, nullptr, "session-a", 1 },
        { "session-a", true, "The userSessionId is already set to this value.", "session-a", 1 },
        // The connection stays with its session; the caller learns it.
        { "session-b", false, "Attempt to change an already set m_userSessionId.", "session-a", 1 },
    };
    for (const Step& step : steps) {
        LogCapture log;
        EXPECT_EQ(connection.setUserSessionId(step.id), step.belongs) << step.id.constData();
        EXPECT_EQ(log.texts(QtCriticalMsg),
            step.critical ? QStringList { QString::fromLatin1(step.critical) } : QStringList())
            << step.id.constData();
        EXPECT_EQ(connection.userSessionId(), step.idAfter);
        EXPECT_EQ(emitted, step.signalsAfter);
    }
    // A connection's own id is 16 bytes, and its protocol version stays -1 until it is set.
    EXPECT_EQ(connection.id().size(), 16);
    EXPECT_EQ(connection.clientProtocolVersion(), -1);
}

TEST(TcpConnectionListTest, SelectsByVersionOnceEachAndSkipsNulls)
{
    SocketPair p1 = makeSocketPair(), p2 = makeSocketPair(), p3 = makeSocketPair();
    TcpConnection c1(p1.serverSide, nullptr), c2(p2.serverSide, nullptr), c3(p3.serverSide, nullptr);
    c1.setClientProtocolVersion(21);
    c2.setClientProtocolVersion(20);
    c1.setUserSessionId("s1");
    c3.setUserSessionId("s1");

    LogCapture log;
    // The list holds a null and c1 twice; each selection call below logs the duplicate once and
    // the null once, which gives the counts of two.
    const TcpConnectionList list({ &c1, nullptr, &c2, &c1, &c3 });
    EXPECT_EQ(list.allByClientProtocolVersionRange(21, 21), TcpConnectionList({ &c1 }));
    // c3 never got a version, so even the full range leaves it out; the bounds are inclusive,
    // which is why 21..21 selects c1.
    EXPECT_EQ(list.allByClientProtocolVersionRange(0, 32767), TcpConnectionList({ &c1, &c2 }));
    EXPECT_EQ(
        log.texts(QtCriticalMsg).count(QStringLiteral("Duplicate connection encountered. Ignored.")), 2);
    EXPECT_EQ(log.texts(QtCriticalMsg)
                  .count(QStringLiteral("The nullptr encountered while a Connection* expected.")),
        2);

    TcpConnectionList edited = list;
    // c1 and c3 share session s1, so only c2 is expected to remain.
    edited.removeAllByUserSessionId("s1");
    EXPECT_EQ(edited, TcpConnectionList({ &c2 }));
}

TEST(TcpConnectionListTest, SendToAllSkipsConnectionsWithoutHandshake)
{
    SocketPair done = makeSocketPair(), fresh = makeSocketPair();
    TcpConnection handshaken(done.serverSide, nullptr), notYet(fresh.serverSide, nullptr);
    handshaken.setClientProtocolVersion(21);
    // notYet's version is still -1, so sendToAll must skip it.
    TcpConnectionList({ &handshaken, &notYet }).sendToAll(TcpPingResponse(1, 1, 1));
    // What one connection is sent is written in order: the marker sent next
    // comes first on the connection that got nothing.
    notYet.sendToClient(TcpPingResponse(2, 2, 2));
    const QList<QByteArray> first = readFrames(done.clientSide.get(), 1);
    const QList<QByteArray> second = readFrames(fresh.clientSide.get(), 1);
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(static_cast<TcpPingResponse*>(tcp_test::parse(first.first()).get())->requestId(), 1);
    EXPECT_EQ(static_cast<TcpPingResponse*>(tcp_test::parse(second.first()).get())->requestId(), 2);
}

TEST(TcpConnectionPoolTest, IndexesAnnouncesAndForgetsItsConnections)
{
    TcpConnectionPool pool;
    QList<TcpConnection*> created;
    QObject::connect(
        &pool, &TcpConnectionPool::connectionCreated, [&](TcpConnection* c) { created.append(c); });
    SocketPair p1 = makeSocketPair(), p2 = makeSocketPair();
    TcpConnection* older = pool.addConnection(p1.serverSide);
    TcpConnection* newer = pool.addConnection(p2.serverSide);
    EXPECT_EQ(created, (QList<TcpConnection*> { older, newer }));
    EXPECT_EQ(pool.tcpConnectionCount(), 2);
    EXPECT_EQ(pool.tcpConnectionById(older->id()), older);

    older->setUserSessionId("s");
    newer->setUserSessionId("s");
    // The connection bound to the session most recently comes first.
    EXPECT_EQ(pool.tcpConnectionsByUserSessionId("s"), TcpConnectionList({ newer, older }));

    int listedWhileDying = -1;
    int listedAfter = -1;
    // While the connection is about to be destroyed it is still indexed; once connectionDestroyed
    // fires it is gone, which gives the 2 and the 1 below.
    QObject::connect(&pool, &TcpConnectionPool::connectionIsAboutToBeDestroyed,
        [&](TcpConnection*) { listedWhileDying = int(pool.tcpConnectionsByUserSessionId("s").size()); });
    QObject::connect(&pool, &TcpConnectionPool::connectionDestroyed,
        [&] { listedAfter = int(pool.tcpConnectionsByUserSessionId("s").size()); });
    const QByteArray olderId = older->id();
    // Becomes null once the pool's connection deletes itself after the peer leaves.
    QPointer<TcpConnection> watched(older);
    // The peer goes: the connection ends itself.
    p1.clientSide->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return watched.isNull(); }));
    EXPECT_EQ(listedWhileDying, 2);
    EXPECT_EQ(listedAfter, 1);
    EXPECT_EQ(pool.tcpConnectionById(olderId), nullptr);
    EXPECT_EQ(pool.tcpConnectionsByUserSessionId("s"), TcpConnectionList({ newer }));
    EXPECT_EQ(pool.tcpConnectionCount(), 1);
}

// What an accepted socket speaks, by its first bytes: one port carries the
// client protocol and HTTP.
TEST(SocketRouteTest, MethodWordsDecideCaseSensitively)
{
    using Route = SocketRoute;
    // Only upper-case method words route to HTTP, and a method word followed by more letters, as
    // in GETX, still does. A beginning of a method word waits for more bytes; anything that leaves
    // every method word, such as lower case or GEX, goes to the client protocol at once.
    const struct
    {
        QByteArray firstBytes;
        Route route;
    } cases[] = {
        { "", Route::Undecided },
        { "GET / HT", Route::Http },
        { "GETX", Route::Http },
        { "HEAD /", Route::Http },
        { "POST", Route::Http },
        { "PUT /x", Route::Http },
        { "DELETE /", Route::Http },
        { "CONNECT ", Route::Http },
        { "OPTIONS ", Route::Http },
        { "TRACE /", Route::Http },
        { "PATCH /", Route::Http },
        { "get / HT", Route::ClientProtocol },
        { "ZIRORAZ:", Route::ClientProtocol },
        { "\x16\x03\x01", Route::ClientProtocol },
        // Beginnings of method words wait for more bytes.
        { "G", Route::Undecided },
        { "GE", Route::Undecided },
        { "P", Route::Undecided },
        { "PA", Route::Undecided },
        { "OPTION", Route::Undecided },
        { "GEX", Route::ClientProtocol },
        { "Z", Route::ClientProtocol },
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(socketRouteFor(c.firstBytes)), int(c.route)) << c.firstBytes.toStdString();
}

TEST(TcpSocketWorkerThreads, OnePerProcessor)
{
    // One worker thread per ideal thread, and at least one even when Qt reports fewer.
    EXPECT_EQ(
        tcp_connection_impl::TcpSocketWorkerThread::threadCount(), qMax(1, QThread::idealThreadCount()));
}
