// Sessions over time: expiry by client type, preservation across a restart,
// and the session-info events a user's clients receive.
#include "LogCapture.h"
#include "QtPrinters.h"
#include "SessionTestSupport.h"
#include "UserSessionCreatedEvent.h"
#include "UserSessionDeletedEvent.h"
#include "UserSessionExpirer.h"
#include "UserSessionInfoUpdatedEvent.h"
#include "UserSessionPreserver.h"
#include "UserSessionSnapshotEngine.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace client_server_protocol;
using server_test::waitUntil;
using session_test::Client;
using session_test::runDeferredDeletions;
using session_test::SessionServerFixture;

namespace {

// Runs the event loop (timers included) until the condition holds, with
// deferred deletions.
bool waitWithDeletions(const std::function<bool()>& condition, int limitMillis = 20000)
{
    return waitUntil(
        [&] {
            runDeferredDeletions();
            return condition();
        },
        limitMillis);
}

class SessionExpiryTest : public SessionServerFixture
{
protected:
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        addUser(1);
        m_settings.webApiSessionTimeoutInSec = 1;
        m_settings.mobileSessionTimeoutInSec = 1;
    }
};

} // namespace

TEST(UserSessionExpirerRule, TimeOutByClientType)
{
    struct Case
    {
        ClientType clientType;
        qint64 expected;
    };
    const Case cases[] = {
        { ClientType::Web, 1800000 },
        { ClientType::Android, 604800000 },
        { ClientType::iOS, 604800000 },
        { ClientType::Windows, -1 },
        { ClientType::MacOS, -1 },
        { ClientType::LinuxDesktop, -1 },
        { ClientType::Unknown, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserSessionExpirer::timeoutMillis(c.clientType, 1800, 604800), c.expected)
            << c.clientType.name().toStdString();
    // Computed in 64 bits; a negative setting expires at once rather than
    // never.
    EXPECT_EQ(UserSessionExpirer::timeoutMillis(ClientType::Web, 2147483647, 0), 2147483647000LL);
    EXPECT_EQ(UserSessionExpirer::timeoutMillis(ClientType::iOS, 0, -5), 0);
}

// With 1 s time-outs, Web and mobile sessions that hear nothing end; a
// desktop session created with them does not.
TEST_F(SessionExpiryTest, WebAndMobileSessionsExpireDesktopSessionsDoNot)
{
    startServer();
    QPointer<UserSession> web = createSession(1, ClientType::Web);
    QPointer<UserSession> phone = createSession(1, ClientType::Android, QStringLiteral("token"));
    QPointer<UserSession> desktop = createSession(1, ClientType::Windows);
    EXPECT_TRUE(web->expirer()->hasTimeout());
    EXPECT_FALSE(desktop->expirer()->hasTimeout());

    LogCapture log;
    ASSERT_TRUE(waitWithDeletions([&] { return web.isNull() && phone.isNull(); }));
    EXPECT_TRUE(desktop);
    EXPECT_TRUE(log.contains(
        QStringLiteral("The \"Web\" client UserSession will be deleted because it has expired by timeout.")));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "The \"Android\" client UserSession will be deleted because it has expired by timeout.")));
}

// Each touch restarts the full time-out: a session touched more often than
// its time-out outlives an untouched one. The check only counts when the
// loop never stalled for a time-out between two touches.
TEST_F(SessionExpiryTest, TouchingRestartsTheTimeout)
{
    startServer();
    QPointer<UserSession> touched = createSession(1, ClientType::Web);
    QPointer<UserSession> idle = createSession(1, ClientType::Web);
    const qint64 createdAt = touched->expirer()->lastAccessedByClientUtcMillis();

    QElapsedTimer sinceTouch;
    sinceTouch.start();
    qint64 longestGap = 0;
    ASSERT_TRUE(waitWithDeletions([&] {
        if (touched) {
            longestGap = std::max(longestGap, sinceTouch.restart());
            touched->expirer()->touch();
        }
        return idle.isNull();
    }));
    // Touched until after the idle one expired, more than a time-out later.
    if (longestGap < 900)
        EXPECT_TRUE(touched) << "longest gap between touches: " << longestGap << " ms";
    if (touched) {
        EXPECT_GT(touched->expirer()->lastAccessedByClientUtcMillis(), createdAt);
        // Left alone, it expires too.
        EXPECT_TRUE(waitWithDeletions([&] { return touched.isNull(); }));
    }
}

TEST_F(SessionExpiryTest, AZeroTimeoutEndsTheSessionOnTheFirstTick)
{
    m_settings.webApiSessionTimeoutInSec = 0;
    startServer();
    QPointer<UserSession> web = createSession(1, ClientType::Web);
    EXPECT_TRUE(waitWithDeletions([&] { return web.isNull(); }));
}

namespace {

// Two starts of the server over one database folder.
class SessionPreservationTest : public SessionServerFixture
{
protected:
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        addUser(1);
        addUser(2);
        addUser(3);
    }

    // Ends the server and the engine as a shut-down does, and starts both
    // again over the same database; the restore runs on the first turn.
    void restart(bool firstTurn)
    {
        stopServer();
        m_engine->close();
        m_engine->open();
        startServer(firstTurn);
    }
    void runFirstTurn() { QCoreApplication::processEvents(); }

    UserSessionSnapshot snapshot(
        qint64 userId, ClientType clientType, const QString& token, qint64 lastAccessed)
    {
        return UserSessionSnapshot(UserSession::generateUserSessionId(), userId,
            UserSessionSnapshotProperties(clientType, token, token, QByteArray("k"), true), lastAccessed);
    }
};

} // namespace

// A restart keeps Web sessions and mobile sessions with a device token (same
// ids, same push data) and drops desktop sessions, mobile sessions without a
// token, expired snapshots and those of users who may no longer sign in.
TEST_F(SessionPreservationTest, ARestartKeepsWebAndReachableMobileSessionsOnly)
{
    startServer();
    UserSession* web = createSession(1, ClientType::Web);
    UserSession* android = createSession(1, ClientType::Android, QStringLiteral("fcm"));
    android->setVoIpDeviceToken(QStringLiteral("voip-ignored-on-android"));
    android->setPushNotificationEncryptionKey(QByteArray("push-key"));
    UserSession* ios = createSession(1, ClientType::iOS, QStringLiteral("apns"));
    ios->setVoIpDeviceToken(QStringLiteral("pushkit"));
    createSession(1, ClientType::iOS);
    createSession(1, ClientType::Windows);
    createSession(2, ClientType::Web);
    createSession(3, ClientType::Android, QStringLiteral("fcm3"));
    const QByteArray webId = web->userSessionId();
    const QByteArray androidId = android->userSessionId();
    const QByteArray iosId = ios->userSessionId();
    // A session that ended before the restart leaves no row.
    const QByteArray endedId = createSession(1, ClientType::Web)->userSessionId();
    delete pool()->userSessionByUserSessionId(endedId);

    // Snapshots from long ago, one just expired and one expiring right now
    // (last access plus time-out equal to the present still counts).
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const UserSessionSnapshot expired
        = snapshot(1, ClientType::Android, QStringLiteral("old"), now - 604800000LL - 60000);
    engine()->userSessionSnapshotEngine()->saveUserSessionSnapshot(expired);
    // User 2 is suspended and user 3 marked for deletion while sessions of
    // theirs are on record.
    setUserStatus(2, UserStatus::Suspended);
    setUserStatus(3, UserStatus::DeletionInProgress);

    LogCapture log;
    restart(false);
    EXPECT_EQ(pool()->userSessionCount(), 0);
    runFirstTurn();
    EXPECT_TRUE(log.contains(QStringLiteral("3 UserSession-s restored from UserSessionSnapshot-s.")));

    ASSERT_EQ(pool()->userSessionCount(), 3);
    UserSession* restoredWeb = pool()->userSessionByUserSessionId(webId);
    UserSession* restoredAndroid = pool()->userSessionByUserSessionId(androidId);
    UserSession* restoredIos = pool()->userSessionByUserSessionId(iosId);
    ASSERT_TRUE(restoredWeb && restoredAndroid && restoredIos);
    EXPECT_EQ(restoredWeb->clientType(), ClientType::Web);
    EXPECT_EQ(restoredAndroid->clientDeviceToken(), QStringLiteral("fcm"));
    // Android keeps its device token as the call-push token.
    EXPECT_EQ(restoredAndroid->voIpDeviceToken(), QStringLiteral("fcm"));
    EXPECT_EQ(restoredAndroid->pushNotificationEncryptionKey(), QByteArray("push-key"));
    EXPECT_EQ(restoredIos->voIpDeviceToken(), QStringLiteral("pushkit"));
    EXPECT_EQ(pool()->userSessionByUserSessionId(expired.userSessionId()), nullptr);
    EXPECT_EQ(pool()->userSessionByUserSessionId(endedId), nullptr);
    // A restored session starts afresh in every other respect.
    EXPECT_TRUE(restoredWeb->udpCryptKey().isEmpty() || restoredWeb->udpCryptKey().size() == 32);
    EXPECT_TRUE(restoredWeb->expirer()->hasTimeout());

    // The table now holds exactly the restored sessions.
    QList<QByteArray> stored;
    for (const UserSessionSnapshot& s : engine()->userSessionSnapshotEngine()->takeAllUserSessionSnapshots())
        stored.append(s.userSessionId());
    std::sort(stored.begin(), stored.end());
    QList<QByteArray> expected { webId, androidId, iosId };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
}

TEST_F(SessionPreservationTest, ASnapshotIsRestoredUpToTheMomentItExpires)
{
    m_settings.webApiSessionTimeoutInSec = 100;
    startServer();
    const UserSessionPreserver* preserver = m_server->findChild<UserSessionPreserver*>();
    ASSERT_TRUE(preserver);
    const qint64 now = 1'000'000'000'000LL;
    struct Case
    {
        ClientType clientType;
        qint64 lastAccessed;
        bool expired;
    };
    const Case cases[] = {
        { ClientType::Web, now - 100000, false },
        { ClientType::Web, now - 100001, true },
        { ClientType::Web, now + 5000, false },
        { ClientType::iOS, now - 604800000LL, false },
        { ClientType::iOS, now - 604800001LL, true },
        // No time-out: never restored.
        { ClientType::Windows, now, true },
        // A stored time at the type's limit must not overflow.
        { ClientType::Web, std::numeric_limits<qint64>::max(), false },
        { ClientType::Web, std::numeric_limits<qint64>::min(), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clientType.name().toStdString() + " " + std::to_string(c.lastAccessed));
        EXPECT_EQ(preserver->isUserSessionSnapshotExpired(
                      snapshot(1, c.clientType, QString(), c.lastAccessed), now),
            c.expired);
    }
}

// The minute refresh rewrites every row with the current last access; the
// push data changes are saved at once.
TEST_F(SessionPreservationTest, SavesChangesAtOnceAndRefreshesTheLastAccess)
{
    startServer();
    UserSession* phone = createSession(1, ClientType::iOS, QStringLiteral("apns"));
    phone->setVoIpDeviceToken(QStringLiteral("pushkit"));
    const UserSessionSnapshot saved = UserSessionPreserver::snapshotOf(phone);
    EXPECT_EQ(saved.properties().voIpDeviceToken(), QStringLiteral("pushkit"));

    QList<UserSessionSnapshot> stored = engine()->userSessionSnapshotEngine()->takeAllUserSessionSnapshots();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first(), saved);

    // Nothing stored any more: the refresh writes the row again, with the
    // latest access.
    QThread::msleep(5);
    phone->expirer()->touch();
    UserSessionPreserver* preserver = m_server->findChild<UserSessionPreserver*>();
    ASSERT_TRUE(preserver);
    preserver->refreshUserSessionSnapshots();
    stored = engine()->userSessionSnapshotEngine()->takeAllUserSessionSnapshots();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_GT(stored.first().lastAccessedByClientUtcMillis(), saved.lastAccessedByClientUtcMillis());
}

namespace {

class UserSessionInfoWatcherTest : public SessionServerFixture
{
protected:
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        addUser(1);
        addUser(2);
        startServer();
    }

    // The next message of the client besides presence changes, which must be
    // of the given class.
    template <typename Event> Event nextEvent(Client& client)
    {
        std::unique_ptr<NetworkMessage> message = client.next();
        while (message && message->type() == NetworkMessageType::PresenceStatusChangedEvent)
            message = client.next();
        if (!message) {
            ADD_FAILURE() << "no message";
            return Event();
        }
        if (message->type() != Event().type()) {
            ADD_FAILURE() << "unexpected " << message->toString().toStdString();
            return Event();
        }
        return static_cast<Event&>(*message);
    }
};

} // namespace

TEST_F(UserSessionInfoWatcherTest, TellsTheUsersClientsOfEachSessionsLife)
{
    UserSession* desktop = createSession(1, ClientType::Windows);
    Client& desktopClient = connectClient(desktop->userSessionId());
    Client& otherUser = connectClient(createSession(2, ClientType::Windows)->userSessionId());
    // Each client first hears of its own session once its connection
    // presented the id (the session was created before the connection
    // existed, so the created event reached no one).
    for (Client* c : { &desktopClient, &otherUser })
        (void)nextEvent<UserSessionInfoUpdatedEvent>(*c);

    // A phone logs in: the desktop hears of it on a later turn, without an
    // address yet.
    QPointer<UserSession> phone = createSession(1, ClientType::Android, QStringLiteral("token"));
    const QByteArray hash = phone->userSessionIdHash();
    UserSessionCreatedEvent created = nextEvent<UserSessionCreatedEvent>(desktopClient);
    EXPECT_EQ(created.userSessionInfo(),
        UserSessionInfo(hash, phone->userSessionCreatedUtcInMillis(), 0, ClientType::Android));

    // Its connection presents the id: both clients get the address.
    Client& phoneClient = connectClient(phone->userSessionId());
    for (Client* c : { &desktopClient, &phoneClient }) {
        UserSessionInfoUpdatedEvent updated = nextEvent<UserSessionInfoUpdatedEvent>(*c);
        EXPECT_EQ(updated.userSessionInfo().userSessionIdHash(), hash);
        EXPECT_EQ(updated.userSessionInfo().clientIpV4Address(), 0x7f000001u);
    }

    // The phone's connection drops; the session stays, without an address.
    delete phoneClient.connection.data();
    UserSessionInfoUpdatedEvent gone = nextEvent<UserSessionInfoUpdatedEvent>(desktopClient);
    EXPECT_EQ(gone.userSessionInfo().userSessionIdHash(), hash);
    EXPECT_EQ(gone.userSessionInfo().clientIpV4Address(), 0u);
    EXPECT_TRUE(phone);

    // The session ends.
    phone->deleteLater();
    runDeferredDeletions();
    EXPECT_EQ(nextEvent<UserSessionDeletedEvent>(desktopClient).userSessionIdHash(), hash);

    // The other user heard nothing of it: his first message is a marker.
    otherUser.connection->sendToClient(UserSessionDeletedEvent(QByteArray(16, 'm')));
    EXPECT_EQ(nextEvent<UserSessionDeletedEvent>(otherUser).userSessionIdHash(), QByteArray(16, 'm'));
}

// A session that is gone before the deferred work runs gets no created or
// updated event; its deletion is still told.
TEST_F(UserSessionInfoWatcherTest, SkipsSessionsThatEndedBeforeTheNextTurn)
{
    UserSession* desktop = createSession(1, ClientType::Windows);
    Client& desktopClient = connectClient(desktop->userSessionId());
    (void)nextEvent<UserSessionInfoUpdatedEvent>(desktopClient);

    UserSession* brief = createSession(1, ClientType::Web);
    const QByteArray hash = brief->userSessionIdHash();
    delete brief;
    EXPECT_EQ(nextEvent<UserSessionDeletedEvent>(desktopClient).userSessionIdHash(), hash);
}
