// The relay's parts on their own: the connection pool's indexes and channel
// ids, the order of a room's connections, the log limiter, how much one
// wake-up reads, and what the statistician is told.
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

#include <QTest>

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

} // namespace
