// The relay's parts on their own: the connection pool's indexes and channel
// ids, the order of a room's connections, the log limiter, the replay
// window, how much one wake-up reads, and what the statistician is told.
#include "CreateTextMessageRequest.h"
#include "LogCapture.h"
#include "NetworkMessageStatistician.h"
#include "RelayTestSupport.h"
#include "UdpPingRequest.h"
#include "impl/LogRateLimiter.h"
#include "impl/UdpConnection.h"
#include "impl/UdpConnectionPool.h"
#include "impl/UdpDatagramDispatcher.h"
#include "impl/UdpDatagramProcessorImpl.h"
#include "impl/UdpReplayWindow.h"

#include <QTest>

#include <deque>
#include <random>
#include <set>

#include <gtest/gtest.h>

using namespace client_server_protocol;
using namespace udp_datagram_processor_impl;
using relay_test::RelayClient;

namespace {

QByteArray hashOf(const QByteArray& id)
{
    return calculateUserSessionIdHash(id);
}

// Channel ids count from 1 across users and sessions and are never given
// twice: a repeated creation keeps the first connection and uses up no id,
// a deletion frees none.
TEST(UdpConnectionPoolTest, ChannelIdsCountFromOneAndAreNeverReused)
{
    AudioChannelIdCounter counter;
    UdpConnectionPool pool(&counter);
    pool.createUdpConnection(1, "a", hashOf("a"));
    pool.createUdpConnection(2, "b", hashOf("b"));
    pool.createUdpConnection(1, "c", hashOf("c"));
    {
        LogCapture log;
        pool.createUdpConnection(9, "a", hashOf("a"));
        EXPECT_EQ(log.texts(QtCriticalMsg),
            QStringList {
                QStringLiteral("This UdpConnectionPool contains UdpConnection with given userSessionId") });
    }
    pool.deleteUdpConnectionByUserSessionId("b");
    pool.createUdpConnection(2, "d", hashOf("d"));
    QList<qint32> ids;
    for (const char* id : { "a", "c", "d" })
        ids.append(pool.udpConnectionByUserSessionId(id)->audioChannelId());
    EXPECT_EQ(ids, (QList<qint32> { 1, 3, 4 }));
    EXPECT_EQ(pool.udpConnectionByUserSessionId("a")->userId(), 1);
    EXPECT_EQ(pool.size(), 3);
}

// Deleting one of a user's two sessions leaves the other found by id, hash
// and user, and the deleted one by none; deleting it again only logs.
TEST(UdpConnectionPoolTest, DeletingOneSessionLeavesTheUsersOtherFoundEveryWay)
{
    AudioChannelIdCounter counter;
    UdpConnectionPool pool(&counter);
    pool.createUdpConnection(1, "first", hashOf("first"));
    pool.createUdpConnection(1, "second", hashOf("second"));
    UdpConnection* second = pool.udpConnectionByUserSessionId("second");
    ASSERT_TRUE(second);
    pool.deleteUdpConnectionByUserSessionId("first");
    EXPECT_EQ(pool.udpConnectionByUserSessionId("second"), second);
    EXPECT_EQ(pool.udpConnectionByUserSessionIdHash(hashOf("second")), second);
    EXPECT_EQ(pool.udpConnectionsByUserId(1), QList<UdpConnection*> { second });
    EXPECT_FALSE(pool.udpConnectionByUserSessionId("first"));
    EXPECT_FALSE(pool.udpConnectionByUserSessionIdHash(hashOf("first")));
    LogCapture log;
    pool.deleteUdpConnectionByUserSessionId("first");
    EXPECT_EQ(
        log.texts(QtCriticalMsg), QStringList { QStringLiteral("UdpConnection not found by userSessionId") });
    pool.deleteUdpConnectionByUserSessionId("second");
    EXPECT_TRUE(pool.udpConnectionsByUserId(1).isEmpty());

    // A new connection: the user's summary with no rooms, no echo, no
    // address, no key.
    pool.createUdpConnection(2, "third", hashOf("third"));
    const UdpConnection& third = *pool.udpConnectionByUserSessionId("third");
    EXPECT_EQ(third.userIntercomSummary(), UserIntercomSummary(2, {}, {}, {}, {}));
    EXPECT_FALSE(third.userIntercomSummary().isNull());
    EXPECT_FALSE(third.isVoiceEchoEnabled());
    EXPECT_TRUE(third.peer().isNull());
    EXPECT_TRUE(third.peerAddress().isNull());
    EXPECT_FALSE(third.hasUdpCryptKey());
}

// The connections of several rooms come in the order of the rooms, of
// their members in the list's order and of each user's sessions, each once.
TEST(UdpDatagramDispatcherTest, ConnectionsOfRoomsInOrderOfFirstAppearance)
{
    AudioChannelIdCounter counter;
    UdpConnectionPool pool(&counter);
    UdpDatagramDispatcher dispatcher(&pool);
    pool.createUdpConnection(1, "u1a", hashOf("u1a"));
    pool.createUdpConnection(2, "u2", hashOf("u2"));
    pool.createUdpConnection(1, "u1b", hashOf("u1b"));
    pool.createUdpConnection(3, "u3", hashOf("u3"));
    EXPECT_TRUE(dispatcher.udpConnectionsOfRooms({ 5 }).isEmpty()) << "no memberships yet";
    const UserToRoomRelationProperties none;
    dispatcher.setUserToRoomRelations({ UserToRoomRelation(2, 5, none), UserToRoomRelation(1, 5, none),
        UserToRoomRelation(1, 9, none), UserToRoomRelation(3, 9, none), UserToRoomRelation(4, 9, none) });
    QList<QByteArray> ids;
    for (UdpConnection* connection : dispatcher.udpConnectionsOfRooms({ 5, 9, 7 }))
        ids.append(connection->userSessionId());
    EXPECT_EQ(ids, (QList<QByteArray> { "u2", "u1a", "u1b", "u3" }));
}

TEST(LogRateLimiterTest, OneLinePerIntervalWithTheCountHeldBack)
{
    LogRateLimiter limiter(50);
    qint64 leftOut = -1;
    EXPECT_TRUE(limiter.allow(&leftOut));
    EXPECT_EQ(leftOut, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(limiter.allow(&leftOut));
    QTest::qSleep(60);
    EXPECT_TRUE(limiter.allow(&leftOut));
    EXPECT_EQ(leftOut, 3);
}

// One wake-up reads a bounded number of datagrams and leaves the rest for
// the next, so that the thread's queued calls (its own end among them) are
// not shut out by a flood.
TEST(UdpDatagramProcessorImplTest, OneWakeUpReadsABoundedNumberOfDatagrams)
{
    AudioChannelIdCounter counter;
    UdpDatagramProcessorImpl impl(&counter);
    const quint16 port = relay_test::freeUdpPort();
    impl.restartUdpListener(port);
    ASSERT_EQ(impl.localPort(), port);
    RelayClient client(1);
    impl.createUdpConnection(client.userId, client.sessionId, client.hash);
    impl.setUdpCryptKey(client.sessionId, client.key);
    const int extra = 30;
    for (int i = 0; i < UdpDatagramProcessorImpl::MaxDatagramsPerTurn + extra; ++i)
        client.send(UdpPingRequest(i), port);
    impl.onReadyRead();
    ASSERT_TRUE(client.socket.waitForReadyRead(10000));
    EXPECT_EQ(client.drainPending(), UdpDatagramProcessorImpl::MaxDatagramsPerTurn);
    impl.onReadyRead();
    ASSERT_TRUE(client.socket.waitForReadyRead(10000));
    EXPECT_EQ(client.drainPending(), extra);
}

// Every message built from a datagram is counted and timed under its type,
// also one the relay does nothing with; datagrams that make no message are
// not.
TEST(UdpDatagramProcessorImplTest, TheStatisticianCountsAndTimesEveryMessage)
{
    AudioChannelIdCounter counter;
    UdpDatagramProcessorImpl impl(&counter);
    RelayClient client(1);
    impl.createUdpConnection(client.userId, client.sessionId, client.hash);
    impl.setUdpCryptKey(client.sessionId, client.key);
    const auto source = UdpEndpoint::fromHostAddress(QHostAddress::LocalHost, 4000);
    const UdpEndpoint destination;
    auto handle = [&](const QByteArray& datagram) { impl.handleDatagram(datagram, source, destination); };
    handle(client.datagramOf(UdpPingRequest(1)));
    handle(client.datagramOf(UdpPingRequest(2)));
    handle(client.datagramOf(CreateTextMessageRequest(
        3, 5, 0, TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("x"), QByteArray())));
    handle(RelayClient::datagram(client.hash, relay_test::randomBytes(40)));
    handle("not a list");
    QMap<qint32, NetworkMessageStatistician::Entry> entries;
    for (const NetworkMessageStatistician::Entry& entry : impl.statistician()->entriesByTotalTime())
        entries.insert(entry.typeId, entry);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.value(NetworkMessageType::UdpPingRequest).count, 2);
    EXPECT_GT(entries.value(NetworkMessageType::UdpPingRequest).totalNanos, 0);
    EXPECT_EQ(entries.value(NetworkMessageType::CreateTextMessageRequest).count, 1);
    EXPECT_EQ(impl.statistician()->objectName(), QStringLiteral("[UDP] NetworkMessageStatistician"));
    // The genuine datagrams made the source the session's address.
    EXPECT_EQ(impl.udpConnectionPool()->udpConnectionByUserSessionId(client.sessionId)->peer(), source);
}

// The window against the plainest model of it, the last N admitted IVs in
// a list: drawn from a small pool, IVs repeat often, so the window fills,
// forgets its oldest and is asked about IVs it just forgot, over and over.
// Removing an IV from the middle of a probe run is where such a table goes
// wrong: an IV it still holds would then be taken for a new one.
TEST(UdpReplayWindowTest, AdmitsExactlyWhatTheLastNAdmittedDoNotHold)
{
    std::mt19937_64 random(7);
    for (const int capacity : { 1, 5, 64, 1000 }) {
        SCOPED_TRACE(capacity);
        UdpReplayWindow window(capacity);
        std::deque<QByteArray> order;
        std::set<QByteArray> held;
        QList<QByteArray> pool;
        for (int i = 0; i < capacity * 3 + 2; ++i)
            pool.append(relay_test::randomBytes(UdpReplayWindow::IvSize));
        for (int step = 0; step < 40000; ++step) {
            const QByteArray& iv = pool.at(qsizetype(random() % quint64(pool.size())));
            const bool expected = held.count(iv) == 0;
            ASSERT_EQ(window.admit(iv), expected) << "step " << step;
            if (expected) {
                order.push_back(iv);
                held.insert(iv);
                if (int(order.size()) > capacity) {
                    held.erase(order.front());
                    order.pop_front();
                }
            }
            ASSERT_EQ(window.size(), int(order.size()));
        }
    }
}

// An IV that differs from a kept one in one byte, wherever, is another IV;
// fewer than 16 bytes are no IV; clearing forgets everything.
TEST(UdpReplayWindowTest, WholeIvsCountAndClearingForgetsThem)
{
    UdpReplayWindow window;
    const QByteArray iv = relay_test::randomBytes(UdpReplayWindow::IvSize);
    ASSERT_TRUE(window.admit(iv));
    EXPECT_FALSE(window.admit(iv));
    EXPECT_FALSE(window.admit(iv + "trailing bytes are not part of it"));
    for (int i = 0; i < UdpReplayWindow::IvSize; ++i) {
        QByteArray other = iv;
        other[i] = char(other[i] ^ 0x01);
        EXPECT_TRUE(window.admit(other)) << "byte " << i;
    }
    EXPECT_FALSE(window.admit(iv.left(15)));
    window.clear();
    EXPECT_EQ(window.size(), 0);
    EXPECT_TRUE(window.admit(iv));
}

// The window belongs to the key: a new key starts it empty, the same key
// handed over again keeps it (or a second hand-over would reopen every
// copy). A datagram that begins with the connection's own IV prefix was
// made by the relay, never by the client.
TEST(UdpConnectionTest, TheReplayWindowFollowsTheKeyAndRefusesOurOwnIvs)
{
    UdpConnection connection(1, "s", hashOf("s"), 1);
    const QByteArray first = AesCrypt::generateKey();
    connection.setUdpCryptKey(first);
    QByteArray ciphertext = relay_test::randomBytes(40);
    if (ciphertext.startsWith(connection.ivPrefix()))
        ciphertext[0] = char(ciphertext[0] ^ 0x01);
    ASSERT_TRUE(connection.admitIv(ciphertext));
    EXPECT_FALSE(connection.admitIv(ciphertext));
    EXPECT_FALSE(connection.admitIv(ciphertext.left(16) + relay_test::randomBytes(24)))
        << "the same IV with another body is a copy too";
    connection.setUdpCryptKey(first);
    EXPECT_FALSE(connection.admitIv(ciphertext));
    connection.setUdpCryptKey(AesCrypt::generateKey());
    EXPECT_TRUE(connection.admitIv(ciphertext));

    ASSERT_EQ(connection.ivPrefix().size(), 4);
    const QByteArray ours = connection.encrypt(relay_test::randomBytes(20));
    ASSERT_TRUE(ours.startsWith(connection.ivPrefix()));
    EXPECT_FALSE(connection.admitIv(ours));
    UdpConnection other(1, "t", hashOf("t"), 2);
    EXPECT_NE(other.ivPrefix(), connection.ivPrefix()) << "drawn per connection (equal once in 2^32)";
}

} // namespace
