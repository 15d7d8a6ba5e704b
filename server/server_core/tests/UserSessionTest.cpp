// User sessions and their pool: survival and deletion, the change signals
// and their relays, the UDP key, the lookups and the connection selection.
#include "LogCapture.h"
#include "QtPrinters.h"
#include "RemoteControlAccessKeeper.h"
#include "RemoteControlEnabledEvent.h"
#include "ServerErrorEvent.h"
#include "SessionTestSupport.h"
#include "SetIdleStateRequest.h"
#include "TcpConnectionSelector.h"
#include "TcpPingRequest.h"
#include "TcpPingResponse.h"
#include "UdpCryptKeyChangedEvent.h"
#include "UserSessionExpirer.h"
#include "UserSessionIdHash.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>

using namespace client_server_protocol;
using server_test::waitUntil;
using session_test::Client;
using session_test::runDeferredDeletions;
using session_test::SessionServerFixture;

namespace {

class UserSessionTest : public SessionServerFixture
{
protected:
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        addUser(1);
        startServer();
    }
};

FlatSet<qint64> rooms(std::initializer_list<qint64> ids)
{
    return FlatSet<qint64>(QList<qint64>(ids));
}

} // namespace

// What becomes of a session when its only connection goes: mobile sessions
// with a device token stay (reset, to be resumed by a new connection), every
// other session ends on the next turn.
TEST_F(UserSessionTest, SurvivesTheLastConnectionOnlyAsAMobileSessionWithADeviceToken)
{
    struct Case
    {
        ClientType clientType;
        QString deviceToken;
        bool survives;
    };
    const Case cases[] = {
        { ClientType::Android, QStringLiteral("fcm-token"), true },
        { ClientType::iOS, QStringLiteral("apns-token"), true },
        { ClientType::Android, QString(), false },
        { ClientType::iOS, QString(), false },
        { ClientType::Windows, QStringLiteral("token"), false },
        { ClientType::MacOS, QString(), false },
        { ClientType::LinuxDesktop, QString(), false },
        { ClientType::Unknown, QString(), false },
        { ClientType::Web, QString(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clientType.name().toStdString() + " token=" + c.deviceToken.toStdString());
        QPointer<UserSession> session = createSession(1, c.clientType, c.deviceToken);
        const QByteArray id = session->userSessionId();
        session->setUserIntercomSummary(UserIntercomSummary(1, rooms({ 5 }), rooms({ 5 }), {}, {}));
        session->setUserSessionSettings(UserSessionSettings(true, false, true));
        session->appendRoundTripTime(12);
        Client& older = connectClient(id);
        Client& newer = connectClient(id);

        int lastConnectionSignals = 0;
        QObject::connect(pool(), &UserSessionPool::lastConnectionForUserSessionIsAboutToBeDestroyed,
            session.data(), [&](UserSession* s) {
                EXPECT_EQ(s, session.data());
                // Raised before the session is told.
                EXPECT_FALSE(s->userIntercomSummary().roomIdsToReceiveAudioFrom().isEmpty());
                ++lastConnectionSignals;
            });

        // One of two connections going changes nothing.
        delete older.connection.data();
        EXPECT_EQ(lastConnectionSignals, 0);
        EXPECT_FALSE(session->userSessionSettings().isNull());

        delete newer.connection.data();
        EXPECT_EQ(lastConnectionSignals, 1);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->userIntercomSummary(), UserIntercomSummary(1, {}, {}, {}, {}));
        EXPECT_TRUE(session->userSessionSettings().isNull());
        // Still counted until the deferred deletion runs.
        EXPECT_EQ(pool()->userSessionByUserSessionId(id), session.data());

        runDeferredDeletions();
        EXPECT_EQ(bool(session), c.survives);
        EXPECT_EQ(pool()->userSessionByUserSessionId(id) != nullptr, c.survives);
        if (c.survives) {
            EXPECT_TRUE(session->roundTripTimes().isEmpty());
            // Resumed by a new connection that presents its id.
            Client& resumed = connectClient(id);
            EXPECT_EQ(TcpConnectionSelector(m_server.get()).tcpConnectionsByUserSessionId(id),
                TcpConnectionList { resumed.connection.data() });
            delete session.data();
        }
    }
    EXPECT_EQ(pool()->userSessionCount(), 0);
}

// Every way a session ends, and what the pool shows while it ends.
TEST_F(UserSessionTest, EndsByDeferredDeletionAndClosesItsConnections)
{
    UserSession* keep = createSession(1, ClientType::Windows);
    QPointer<UserSession> session = createSession(1, ClientType::Android, QStringLiteral("token"));
    const QByteArray id = session->userSessionId();
    const QByteArray hash = session->userSessionIdHash();
    Client& a = connectClient(id);
    Client& b = connectClient(id);

    bool findableWhileEnding = false;
    QObject guard;
    QObject::connect(pool(), &UserSessionPool::userSessionIsAboutToBeDestroyed, &guard, [&](UserSession* s) {
        findableWhileEnding = pool()->userSessionByUserSessionId(s->userSessionId()) == s
            && pool()->userSessionByUserSessionIdHash(s->userSessionIdHash()) == s
            && pool()->userSessionsByUserId(1).contains(s);
    });

    LogCapture log;
    session->deleteLater();
    EXPECT_EQ(pool()->userSessionCount(), 2);
    runDeferredDeletions();
    EXPECT_FALSE(session);
    EXPECT_TRUE(findableWhileEnding);
    EXPECT_EQ(pool()->userSessionCount(), 1);
    EXPECT_EQ(pool()->userSessionByUserSessionId(id), nullptr);
    EXPECT_EQ(pool()->userSessionByUserSessionIdHash(hash), nullptr);
    EXPECT_EQ(pool()->userSessionsByUserId(1), QList<UserSession*> { keep });
    EXPECT_TRUE(log.contains(QStringLiteral("UserSession destroyed for user \"user1\" (Android)")));

    // Both connections are gone and their clients see the close.
    EXPECT_FALSE(a.connection);
    EXPECT_FALSE(b.connection);
    EXPECT_TRUE(waitUntil([&] { return a.socket->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(waitUntil([&] { return b.socket->state() == QAbstractSocket::UnconnectedState; }));
}

// A peer that goes away ends a desktop session through the same path.
TEST_F(UserSessionTest, AClientThatDisconnectsEndsItsDesktopSession)
{
    QPointer<UserSession> session = createSession(1, ClientType::LinuxDesktop);
    Client& client = connectClient(session->userSessionId());
    LogCapture log;
    client.socket->disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] { return session.isNull(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("The \"LinuxDesktop\" client UserSession will be deleted because "
                                            "the last TcpConnection with the client was destroyed.")));
}

// A deleted user must not keep signed-in sessions; other users keep theirs.
TEST_F(UserSessionTest, EndsEverySessionOfAUser)
{
    addUser(2);
    QPointer<UserSession> web = createSession(1, ClientType::Web);
    QPointer<UserSession> phone = createSession(1, ClientType::iOS, QStringLiteral("token"));
    QPointer<UserSession> other = createSession(2, ClientType::Web);
    Client& phoneClient = connectClient(phone->userSessionId());

    EXPECT_EQ(pool()->deleteUserSessionsByUserId(1), 2);
    runDeferredDeletions();
    EXPECT_FALSE(web);
    EXPECT_FALSE(phone);
    EXPECT_FALSE(phoneClient.connection);
    EXPECT_TRUE(other);
    EXPECT_EQ(pool()->deleteUserSessionsByUserId(3), 0);

    // With a delay the sessions stay until it has passed.
    EXPECT_EQ(pool()->deleteUserSessionsByUserId(2, 50), 1);
    runDeferredDeletions();
    EXPECT_TRUE(other);
    EXPECT_TRUE(waitUntil([&] {
        runDeferredDeletions();
        return other.isNull();
    }));
}

TEST_F(UserSessionTest, SettersSignalOnlyRealChangesThroughThePool)
{
    UserSession* ios = createSession(1, ClientType::iOS, QStringLiteral("device"));
    ios->setVoIpDeviceToken(QStringLiteral("voip"));
    UserSession* session = createSession(1, ClientType::Android, QStringLiteral("device"));
    QStringList relayed;
    QObject guard;
    auto record = [&](const char* name) {
        return [&relayed, session, name](UserSession* s) {
            EXPECT_EQ(s, session);
            relayed.append(QString::fromLatin1(name));
        };
    };
    QObject::connect(pool(), &UserSessionPool::userSessionIdleStateChanged, &guard, record("idle"));
    QObject::connect(
        pool(), &UserSessionPool::userSessionUserIntercomSummaryChanged, &guard, record("intercom"));
    QObject::connect(pool(), &UserSessionPool::userSessionClientSettingsChanged, &guard, record("settings"));
    QObject::connect(pool(), &UserSessionPool::userSessionVoIpDeviceTokenChanged, &guard, record("voip"));
    QObject::connect(
        pool(), &UserSessionPool::userSessionPushNotificationEncryptionKeyChanged, &guard, record("key"));

    struct Step
    {
        std::function<void()> apply;
        QString expected; // empty: nothing may be raised
    };
    const UserIntercomSummary summary(1, rooms({ 3 }), {}, rooms({ 4 }), {});
    const Step steps[] = {
        { [&] { session->setIdleState(false); }, QString() },
        { [&] { session->setIdleState(true); }, QStringLiteral("idle") },
        { [&] { session->setIdleState(true); }, QString() },
        { [&] { session->setUserIntercomSummary(UserIntercomSummary(1, {}, {}, {}, {})); }, QString() },
        { [&] { session->setUserIntercomSummary(summary); }, QStringLiteral("intercom") },
        { [&] { session->setUserIntercomSummary(summary); }, QString() },
        { [&] { session->setUserSessionSettings(UserSessionSettings()); }, QString() },
        // Not null any more, even with every switch off.
        { [&] { session->setUserSessionSettings(UserSessionSettings(false, false, false)); },
            QStringLiteral("settings") },
        { [&] { session->setUserSessionSettings(UserSessionSettings(false, false, false)); }, QString() },
        { [&] { session->setVoIpDeviceToken(QString()); }, QString() },
        { [&] { session->setVoIpDeviceToken(QStringLiteral("voip")); }, QStringLiteral("voip") },
        { [&] { session->setVoIpDeviceToken(QStringLiteral("voip")); }, QString() },
        { [&] { session->setPushNotificationEncryptionKey(QByteArray()); }, QString() },
        { [&] { session->setPushNotificationEncryptionKey(QByteArray("k\0y", 3)); }, QStringLiteral("key") },
        { [&] { session->setPushNotificationEncryptionKey(QByteArray("k\0y", 3)); }, QString() },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        relayed.clear();
        steps[i].apply();
        EXPECT_EQ(relayed, steps[i].expected.isEmpty() ? QStringList() : QStringList { steps[i].expected });
    }
    // Android pushes calls to the device token even with a VoIP token set;
    // the other types use the VoIP token.
    EXPECT_EQ(session->pushDeviceToken(), QStringLiteral("device"));
    EXPECT_EQ(ios->pushDeviceToken(), QStringLiteral("voip"));
}

TEST_F(UserSessionTest, KeepsTheLastRoundTripTimes)
{
    UserSession* session = createSession(1, ClientType::Windows);
    for (int i = 1; i <= UserSession::kMaxRoundTripTimes + 1; ++i)
        session->appendRoundTripTime(qint16(i));
    ASSERT_EQ(session->roundTripTimes().size(), UserSession::kMaxRoundTripTimes);
    EXPECT_EQ(session->roundTripTimes().first(), 2);
    EXPECT_EQ(session->roundTripTimes().last(), UserSession::kMaxRoundTripTimes + 1);
}

// Pings of a connection with a session are answered by its worker; the
// round-trip times they report still reach the session, at the latest with
// the connection's next message. Times for a session that is gone are
// logged.
TEST_F(UserSessionTest, RecordsTheRoundTripTimesOfPingsItsConnectionsWorkerAnswered)
{
    UserSession* session = createSession(1, ClientType::Windows);
    Client& client = connectClient(session->userSessionId());
    // The worker learns of the session before the pings come.
    QCoreApplication::processEvents();
    QThread::msleep(50);
    QCoreApplication::processEvents();
    client.socket->write(DataFrame(TcpPingRequest(1, 100, 11).toByteArray(false)).toByteArray()
        + DataFrame(TcpPingRequest(2, 100, 12).toByteArray(false)).toByteArray());
    for (qint32 id = 1; id <= 2; ++id) {
        // The session's own events come when they will.
        std::unique_ptr<NetworkMessage> reply = client.next();
        while (reply && reply->type() != NetworkMessageType::TcpPingResponse)
            reply = client.next();
        ASSERT_TRUE(reply);
        const auto& pong = static_cast<const TcpPingResponse&>(*reply);
        EXPECT_EQ(pong.requestId(), id);
        EXPECT_EQ(pong.clientTimestampUtcInMillis(), 100);
        EXPECT_GT(pong.serverTimestampUtcInMillis(), 0);
    }
    client.socket->write(DataFrame(TcpPingRequest(3, 100, 13).toByteArray(false)).toByteArray()
        + DataFrame(SetIdleStateRequest(4, true).toByteArray(false)).toByteArray());
    EXPECT_TRUE(waitUntil([&] { return session->roundTripTimes().size() == 3; }));
    EXPECT_EQ(session->roundTripTimes(), (QList<qint16> { 11, 12, 13 }));

    LogCapture log;
    m_server->recordRoundTripTimes("gone", { 14 });
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList { QStringLiteral("UserSession not found by userSessionId=")
            + QString::fromLatin1(QByteArray("gone").toHex()) });
}

// Session ids are bearer credentials: 32 bytes that never repeat, named in
// public by the 16-byte hash.
TEST_F(UserSessionTest, IdsAreRandomAndNamedByTheirHash)
{
    QSet<QByteArray> ids;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray id = UserSession::generateUserSessionId();
        ASSERT_EQ(id.size(), 32);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000);
    UserSession* session = createSession(1, ClientType::Web);
    EXPECT_EQ(session->userSessionIdHash(), calculateUserSessionIdHash(session->userSessionId()));
    EXPECT_EQ(session->userSessionIdHash().size(), 16);
    EXPECT_EQ(pool()->userSessionByUserSessionIdHash(session->userSessionIdHash()), session);
    // An empty id would match every lookup of a missing cookie.
    {
        LogCapture log;
        EXPECT_EQ(pool()->createUserSession(
                      1, QByteArray(), ClientType::Web, QString(), QString(), QByteArray(), false),
            nullptr);
        EXPECT_EQ(log.texts(QtCriticalMsg).size(), 1);
    }
    EXPECT_EQ(pool()->userSessionByUserSessionId(QByteArray()), nullptr);
    EXPECT_EQ(pool()->userSessionCount(), 1);
    // The text form never shows the id.
    EXPECT_FALSE(session->toString().contains(QString::fromLatin1(session->userSessionId().toHex())));
}

// Sessions share one rotation schedule: each keeps its own interval, a
// session that ends takes its pending run with it, and the others go on.
TEST_F(UserSessionTest, EachSessionRotatesItsUdpKeyOnItsOwnInterval)
{
    QHash<UserSession*, int> rotations;
    QObject guard;
    QObject::connect(pool(), &UserSessionPool::userSessionUdpCryptKeyChanged, &guard,
        [&](UserSession* s) { ++rotations[s]; });
    UserSession* fast = createSession(1, ClientType::Windows);
    QPointer<UserSession> ending = createSession(1, ClientType::Windows);
    UserSession* slow = createSession(1, ClientType::Windows);
    ASSERT_TRUE(waitUntil([&] { return rotations.value(slow) == 1 && rotations.value(fast) == 1; }));
    fast->setUdpCryptKeyRotationIntervalMillis(10);
    ending->setUdpCryptKeyRotationIntervalMillis(10);
    ASSERT_TRUE(waitUntil([&] { return rotations.value(ending) >= 3; }));
    UserSession* endingSession = ending.data();
    delete endingSession;
    const int endedAt = rotations.value(endingSession);
    const int fastAtEnd = rotations.value(fast);
    ASSERT_TRUE(waitUntil([&] { return rotations.value(fast) >= fastAtEnd + 5; }));
    EXPECT_EQ(rotations.value(endingSession), endedAt);
    EXPECT_EQ(rotations.value(slow), 1) << "an hour's interval does not run early";
    fast->setUdpCryptKeyRotationIntervalMillis(3600000);
}

// The first key comes one turn after creation, after every listener saw the
// session; the server hands it to the session's newest connection only.
TEST_F(UserSessionTest, MakesTheUdpKeyOnTheNextTurnAndRotatesIt)
{
    QList<QByteArray> keysSeen;
    bool createdBeforeKey = false;
    QObject guard;
    QObject::connect(pool(), &UserSessionPool::userSessionCreated, &guard,
        [&](UserSession* s) { createdBeforeKey = s->udpCryptKey().isEmpty(); });
    QObject::connect(pool(), &UserSessionPool::userSessionUdpCryptKeyChanged, &guard,
        [&](UserSession* s) { keysSeen.append(s->udpCryptKey()); });

    UserSession* session = createSession(1, ClientType::Windows);
    EXPECT_TRUE(createdBeforeKey);
    EXPECT_TRUE(session->udpCryptKey().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !keysSeen.isEmpty(); }));
    EXPECT_EQ(keysSeen.size(), 1);
    EXPECT_EQ(session->udpCryptKey().size(), 32);
    EXPECT_EQ(keysSeen.first(), session->udpCryptKey());

    // The hour is only a default. Rotations from now on reach the newest
    // connection.
    Client& older = connectClient(session->userSessionId());
    Client& newer = connectClient(session->userSessionId());
    EXPECT_EQ(session->udpCryptKeyRotationIntervalMillis(), 3600000);
    session->setUdpCryptKeyRotationIntervalMillis(20);
    ASSERT_TRUE(waitUntil([&] { return keysSeen.size() >= 3; }));
    session->setUdpCryptKeyRotationIntervalMillis(3600000);
    EXPECT_NE(keysSeen[1], keysSeen[0]);
    EXPECT_NE(keysSeen[2], keysSeen[1]);
    EXPECT_EQ(keysSeen.last(), session->udpCryptKey());

    // A marker behind the key events shows what each connection got first
    // (past the session-info events of its own binding).
    auto nextButInfo = [](Client& c) {
        std::unique_ptr<NetworkMessage> message;
        do {
            message = c.next();
        } while (message
            && (message->type() == NetworkMessageType::UserSessionInfoUpdatedEvent
                || message->type() == NetworkMessageType::PresenceStatusChangedEvent));
        return message;
    };
    for (Client* c : { &older, &newer })
        c->connection->sendToClient(ServerErrorEvent(QStringLiteral("marker")));
    auto first = nextButInfo(newer);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->type(), NetworkMessageType::UdpCryptKeyChangedEvent);
    EXPECT_EQ(static_cast<UdpCryptKeyChangedEvent&>(*first).udpCryptKey(), keysSeen[1]);
    auto olderFirst = nextButInfo(older);
    ASSERT_TRUE(olderFirst);
    EXPECT_EQ(olderFirst->type(), NetworkMessageType::ServerErrorEvent);
}

TEST_F(UserSessionTest, DeletingTheSessionCancelsItsPendingKey)
{
    int keys = 0;
    QObject guard;
    QObject::connect(
        pool(), &UserSessionPool::userSessionUdpCryptKeyChanged, &guard, [&](UserSession*) { ++keys; });
    UserSession* doomed = createSession(1, ClientType::Web);
    UserSession* witness = createSession(1, ClientType::Web);
    delete doomed;
    // The witness's first key comes on the same turn the doomed one's would.
    ASSERT_TRUE(waitUntil([&] { return !witness->udpCryptKey().isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(keys, 1);
}

// A user who signs in anew hears of the remote-control grants he holds;
// keepers that grant nothing stay out of sign-ins.
TEST_F(UserSessionTest, ANewSessionHearsOfTheGrantsItsUserHolds)
{
    addUser(2);
    addUser(3);
    UserSession* allower = createSession(1, ClientType::Windows);
    createSession(3, ClientType::Windows);
    allower->remoteControlAccessKeeper()->setRemoteControlEnabled(10, { 2 });

    // The connection first: making it runs the event loop.
    const QByteArray grantedId = UserSession::generateUserSessionId();
    Client& granted = connectClient(grantedId);
    const QByteArray otherId = UserSession::generateUserSessionId();
    Client& other = connectClient(otherId);
    pool()->createUserSession(2, grantedId, ClientType::Windows, QString(), QString(), QByteArray(), false);
    pool()->createUserSession(3, otherId, ClientType::Windows, QString(), QString(), QByteArray(), false);

    auto nextGrant = [](Client& c, int limitMillis) {
        std::unique_ptr<NetworkMessage> message;
        do {
            message = c.next(limitMillis);
        } while (message && message->type() != NetworkMessageType::RemoteControlEnabledEvent);
        return message;
    };
    const auto grant = nextGrant(granted, 20000);
    ASSERT_TRUE(grant);
    const auto& event = static_cast<const RemoteControlEnabledEvent&>(*grant);
    EXPECT_EQ(event.allowerUserId(), 1);
    EXPECT_EQ(event.roomId(), 10);
    EXPECT_EQ(event.enabledUserIds(), QList<qint64> { 2 });
    EXPECT_FALSE(nextGrant(other, 1000));
}

TEST_F(UserSessionTest, PoolListsByUserNewestFirstAndByRoomOnce)
{
    addUser(2);
    addUser(3);
    addRoom(10, { 1, 2 });
    addRoom(20, { 2, 3 });
    UserSession* older = createSession(2, ClientType::Windows);
    UserSession* newer = createSession(2, ClientType::Web);
    UserSession* one = createSession(1, ClientType::Web);
    UserSession* three = createSession(3, ClientType::Web);

    EXPECT_EQ(pool()->userSessionsByUserId(2), (QList<UserSession*> { newer, older }));
    EXPECT_TRUE(pool()->userSessionsByUserId(7).isEmpty());
    EXPECT_EQ(pool()->userSessionsByUserIds({ 2, 1, 2 }),
        (QList<UserSession*> { newer, older, one, newer, older }));
    // Room 10 (users 1, 2), then room 20 (users 2, 3): user 2 once.
    EXPECT_EQ(pool()->userSessionsByRoomIds({ 10, 20 }), (QList<UserSession*> { one, newer, older, three }));
    EXPECT_TRUE(pool()->userSessionsByRoomIds({ 99 }).isEmpty());
    QList<UserSession*> all = pool()->userSessions();
    std::sort(all.begin(), all.end());
    QList<UserSession*> expected { older, newer, one, three };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);

    delete newer;
    EXPECT_EQ(pool()->userSessionsByUserId(2), QList<UserSession*> { older });
    EXPECT_EQ(pool()->userSessionCount(), 3);
}

// A session registered under an id already in use takes its place; the
// older one, ending later, must not take the newer one's entries with it.
TEST_F(UserSessionTest, AReusedIdStaysWithTheNewerSession)
{
    const QByteArray id = UserSession::generateUserSessionId();
    UserSession* first
        = pool()->createUserSession(1, id, ClientType::Web, QString(), QString(), QByteArray(), false);
    UserSession* second
        = pool()->createUserSession(1, id, ClientType::Web, QString(), QString(), QByteArray(), false);
    EXPECT_EQ(pool()->userSessionByUserSessionId(id), second);
    delete first;
    EXPECT_EQ(pool()->userSessionByUserSessionId(id), second);
    EXPECT_EQ(pool()->userSessionByUserSessionIdHash(second->userSessionIdHash()), second);
    EXPECT_EQ(pool()->userSessionsByUserId(1), QList<UserSession*> { second });
}

TEST_F(UserSessionTest, InfoCarriesTheNewestConnectionsIpv4Address)
{
    UserSession* session = createSession(1, ClientType::MacOS);
    UserSessionInfo info = session->userSessionInfo();
    EXPECT_EQ(info,
        UserSessionInfo(
            session->userSessionIdHash(), session->userSessionCreatedUtcInMillis(), 0, ClientType::MacOS));
    connectClient(session->userSessionId());
    info = session->userSessionInfo();
    EXPECT_EQ(info.clientIpV4Address(), 0x7f000001u);
    EXPECT_FALSE(info.isNull());
}

// Selection over users 1 (administrator, in no room), 2 and 3 (room 10),
// 2 and 4 (room 20) and 5 (in no room).
class TcpConnectionSelectorTest : public SessionServerFixture
{
protected:
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        addUser(1, true);
        for (qint64 id : { 2, 3, 4, 5 })
            addUser(id);
        addRoom(10, { 2, 3 });
        addRoom(20, { 2, 4 });
        startServer();

        UserSession* two = createSession(2, ClientType::Windows);
        twoOld = connectClient(two->userSessionId()).connection;
        twoNew = connectClient(two->userSessionId()).connection;
        // A phone of user 2 with no connection contributes nothing.
        phoneOfTwo = createSession(2, ClientType::Android, QStringLiteral("token"));
        three = connectClient(createSession(3, ClientType::Web)->userSessionId()).connection;
        four = connectClient(createSession(4, ClientType::LinuxDesktop)->userSessionId()).connection;
        admin = connectClient(createSession(1, ClientType::Windows)->userSessionId()).connection;
        five = connectClient(createSession(5, ClientType::iOS)->userSessionId()).connection;
        // Connections that name no session of the pool.
        stray = connectClient(UserSession::generateUserSessionId()).connection;
        connectClient(QByteArray());
    }

    TcpConnectionSelector selector() const { return TcpConnectionSelector(m_server.get()); }

    TcpConnection* twoOld = nullptr;
    TcpConnection* twoNew = nullptr;
    UserSession* phoneOfTwo = nullptr;
    TcpConnection* three = nullptr;
    TcpConnection* four = nullptr;
    TcpConnection* admin = nullptr;
    TcpConnection* five = nullptr;
    TcpConnection* stray = nullptr;
};

TEST_F(TcpConnectionSelectorTest, GivesEachSessionsNewestConnectionOnce)
{
    struct Case
    {
        const char* name;
        std::function<TcpConnectionList()> select;
        TcpConnectionList expected;
    };
    const Case cases[] = {
        { "by session", [&] { return selector().tcpConnectionsByUserSessionId(twoOld->userSessionId()); },
            { twoNew } },
        { "by session without connection",
            [&] { return selector().tcpConnectionsByUserSessionId(phoneOfTwo->userSessionId()); }, {} },
        { "by unknown session",
            [&] { return selector().tcpConnectionsByUserSessionId(stray->userSessionId()); }, {} },
        { "by user", [&] { return selector().tcpConnectionsByUserId(2); }, { twoNew } },
        { "by user without sessions", [&] { return selector().tcpConnectionsByUserId(42); }, {} },
        { "by users, repeated",
            [&] {
                return selector().tcpConnectionsByUserIds({ 3, 2, 3, 2 });
            },
            { three, twoNew } },
        { "by room", [&] { return selector().tcpConnectionsByRoomId(20); }, { twoNew, four } },
        { "by unknown room", [&] { return selector().tcpConnectionsByRoomId(99); }, {} },
        { "room mates", [&] { return selector().tcpConnectionsOfUsersSharingRoomsWithUser(3); },
            { twoNew, three } },
        // Every administrator, even one who shares no room with the user.
        { "admins and room mates",
            [&] { return selector().tcpConnectionsOfAdminsAndUsersSharingRoomsWithUser(4); },
            { admin, twoNew, four } },
        { "an administrator himself",
            [&] { return selector().tcpConnectionsOfAdminsAndUsersSharingRoomsWithUser(1); }, { admin } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.select(), c.expected);
    }

    TcpConnectionList all = selector().tcpConnectionsOfAllUserSessions();
    std::sort(all.begin(), all.end());
    TcpConnectionList expected { twoNew, three, four, admin, five };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}
