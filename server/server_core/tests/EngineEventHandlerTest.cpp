// What the connected clients learn of domain changes: content events to the
// room's sessions, pushes to the eligible mobile sessions, the end of
// sessions whose sign-in became invalid, coalesced data-sync notices and
// the server-property events with their passwords blanked.
#include "EngineEventHandler.h"
#include "BasicGlobalPermissionsChangedEvent.h"
#include "DataSyncRequiredEvent.h"
#include "DataSyncRequiredEventSender.h"
#include "DirectoryServerOptionsChangedEvent.h"
#include "PushNotificationOptionsChangedEvent.h"
#include "PushNotificationSender.h"
#include "ServerPropertyEngine.h"
#include "ServerSslOptionsChangedEvent.h"
#include "SessionTestSupport.h"
#include "SmtpServerOptionsChangedEvent.h"
#include "TcpPingResponse.h"
#include "TextMessageCreatedEvent.h"
#include "TextMessageEngine.h"
#include "UserPictureChangedEvent.h"
#include "UserPictureEngine.h"
#include "UserToRoomRelationEngine.h"

using namespace client_server_protocol;

namespace {

// Stands in for the server's push sender and records every queued text-message push in call order,
// so a test can check the token, title, body, room and message id of each one after the post
// returns.
class RecordingPushSender : public PushNotificationSender
{
public:
    void enqueueTextMessagePushNotification(const TextMessagePushNotification& notification) override
    {
        notifications.append(notification);
    }
    // Only queued message pushes come from the event handler.
    void sendIncomingCallPushNotification(const IncomingCallPushNotification&) override { ADD_FAILURE(); }
    void sendTextMessagePushNotification(const TextMessagePushNotification&) override { ADD_FAILURE(); }
    void sendNudgePushNotification(const NudgePushNotification&) override { ADD_FAILURE(); }
    // Read and cleared directly by the tests; gtest builds a new fixture for each test, so each
    // test starts with an empty list.
    QList<TextMessagePushNotification> notifications;
};

// Each test gets a running server whose push sender is the recording member, plus helpers for
// sessions, posts, muting and draining what a client has received.
class EngineEventHandlerTest : public session_test::SessionServerFixture
{
protected:
    // The base SetUp must come first and startServer must run before m_server is used, because
    // m_server only exists after startServer.
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        startServer();
        m_server->setPushNotificationSender(&m_pushSender);
    }
    void TearDown() override
    {
        // The sender is detached before the base TearDown, so the server holds no pointer to the
        // member sender while it shuts down; the null check covers a test whose server was never
        // started.
        if (m_server)
            m_server->setPushNotificationSender(nullptr);
        SessionServerFixture::TearDown();
    }

    // Creates a session for the user and connects a client to it by its session id; with the
    // defaults it is a Windows session without a device token.
    session_test::Client& connectSession(
        qint64 userId, ClientType clientType = ClientType::Windows, const QString& deviceToken = QString())
    {
        return connectClient(createSession(userId, clientType, deviceToken)->userSessionId());
    }

    // What the client received up to a marker sent now, in order: every
    // message queued for it before this call, session-info and presence
    // events left out.
    std::vector<std::unique_ptr<NetworkMessage>> receivedSoFar(session_test::Client& client)
    {
        // Each call takes a fresh negative id (-101, -102, ...), so a marker left over from an
        // earlier call cannot end this read. The ping response is sent through the server's
        // connection to this client, so it is queued behind everything sent before it, and its
        // arrival means all earlier messages have been read.
        const qint32 marker = --m_marker;
        client.connection->sendToClient(TcpPingResponse(marker, 0, 0));
        std::vector<std::unique_ptr<NetworkMessage>> received;
        for (;;) {
            std::unique_ptr<NetworkMessage> message = client.next();
            // A null message means nothing more arrived. The test is marked failed, but the
            // messages collected so far are still returned.
            if (!message) {
                ADD_FAILURE() << "the marker did not come";
                return received;
            }
            // Only a ping response carrying this call's id ends the read. Any other ping response
            // is kept in the result like an ordinary message.
            if (message->type() == NetworkMessageType::TcpPingResponse
                && static_cast<const TcpPingResponse&>(*message).requestId() == marker)
                return received;
            // Session and presence events are dropped so that the counts and the last element that
            // the tests look at depend only on the other messages.
            if (message->type() == NetworkMessageType::UserSessionCreatedEvent
                || message->type() == NetworkMessageType::UserSessionInfoUpdatedEvent
                || message->type() == NetworkMessageType::UserSessionDeletedEvent
                || message->type() == NetworkMessageType::PresenceStatusChangedEvent)
                continue;
            received.push_back(std::move(message));
        }
    }

    // Counts the messages of one type, for example how many TextMessageCreatedEvent copies a
    // session got.
    static int countOf(const std::vector<std::unique_ptr<NetworkMessage>>& messages, NetworkMessageType type)
    {
        return int(std::count_if(messages.cbegin(), messages.cend(),
            [&](const auto& message) { return message->type() == type; }));
    }

    // Waits for the next message of the type, skipping others.
    template <typename MessageClass> std::unique_ptr<MessageClass> waitFor(session_test::Client& client)
    {
        // Unlike receivedSoFar, every message of another type read on the way is thrown away. It
        // returns null when no message arrives.
        for (;;) {
            std::unique_ptr<NetworkMessage> message = client.next();
            if (!message)
                return nullptr;
            // The wanted type is taken from a default-constructed MessageClass, so the class must
            // be default-constructible. The static_cast is valid only because the reported type
            // matches the class.
            if (message->type() == MessageClass().type())
                return std::unique_ptr<MessageClass>(static_cast<MessageClass*>(message.release()));
        }
    }

    // Creates a plain-text regular message through the text message engine and returns its new id,
    // which the tests compare against the events and pushes.
    qint64 post(qint64 userId, qint64 roomId, const QString& text)
    {
        return engine()->textMessageEngine()->createTextMessage(userId, roomId, 0, TextMessageType::Regular,
            TextMarkupType::TextPlain, text, TextMessageProperties());
    }

    void mute(qint64 userId, qint64 roomId)
    {
        // The relation is replaced by one whose properties have only the muted flag set.
        UserToRoomRelationProperties properties;
        properties.setIsNotificationsMuted(true);
        engine()->userToRoomRelationEngine()->updateUserToRoomRelation(
            UserToRoomRelation(userId, roomId, properties));
    }

    RecordingPushSender m_pushSender;
    // Decremented before each use, so the first marker is -101.
    qint32 m_marker = -100;
};

TEST_F(EngineEventHandlerTest, APostReachesEveryMemberSessionAndPushesOnlyToEligibleMobileSessions)
{
    // Users 1 to 6 exist, but only 1 to 5 are in room 10, so user 6 tests the case of a user
    // outside the room.
    for (qint64 id = 1; id <= 6; ++id)
        addUser(id);
    addRoom(10, { 1, 2, 3, 4, 5 });
    mute(3, 10);
    struct Case
    {
        const char* what;
        qint64 userId;
        ClientType clientType;
        QString token;
        bool connected;
        bool getsEvent;
        bool getsPush;
    };
    // Reading the table: the author gets the event on every session but no push; a muted member
    // and a tokenless desktop get the event only; the unconnected phone of user 5 gets the push
    // but cannot be checked for events.
    const Case cases[] = {
        { "the author's desktop", 1, ClientType::Windows, {}, true, true, false },
        { "the author's phone", 1, ClientType::iOS, QStringLiteral("t1"), true, true, false },
        { "a member's phone", 2, ClientType::iOS, QStringLiteral("t2"), true, true, true },
        { "a member who muted the room", 3, ClientType::Android, QStringLiteral("t3"), true, true, false },
        { "a member's desktop without a token", 4, ClientType::LinuxDesktop, {}, true, true, false },
        { "a member's phone without a connection", 5, ClientType::Android, QStringLiteral("t5"), false, false,
            true },
        { "somebody outside the room", 6, ClientType::iOS, QStringLiteral("t6"), true, false, false },
    };
    std::vector<session_test::Client*> clients;
    for (const Case& c : cases) {
        // Every case gets a session, even an unconnected one, so its token can be pushed to. The
        // null placeholder keeps clients[i] lined up with cases[i].
        UserSession* session = createSession(c.userId, c.clientType, c.token);
        clients.push_back(c.connected ? &connectClient(session->userSessionId()) : nullptr);
    }
    // Draining each connected client first means only messages caused by the post are counted
    // below.
    for (session_test::Client* client : clients) {
        if (client)
            receivedSoFar(*client);
    }

    const qint64 textMessageId = post(1, 10, QStringLiteral("Hello <b>all</b>"));

    QStringList pushedTokens;
    // Every recorded push must carry the author's name as its title and the text exactly as
    // posted, markup included.
    for (const TextMessagePushNotification& push : m_pushSender.notifications) {
        pushedTokens.append(push.deviceToken());
        EXPECT_EQ(push.title(), QStringLiteral("user1"));
        EXPECT_EQ(push.body(), QStringLiteral("Hello <b>all</b>"));
        EXPECT_EQ(push.roomId(), 10);
        EXPECT_EQ(push.textMessageId(), textMessageId);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // The empty-token guard makes the tokenless desktop sessions count as never pushed,
        // whatever tokens were recorded.
        EXPECT_EQ(pushedTokens.contains(c.token) && !c.token.isEmpty(), c.getsPush);
        // An unconnected session has no client, so only its push expectation applies.
        if (!clients[i])
            continue;
        const auto received = receivedSoFar(*clients[i]);
        EXPECT_EQ(countOf(received, NetworkMessageType::TextMessageCreatedEvent), c.getsEvent ? 1 : 0);
        // A coalesced data-sync notice may come before or after the event.
        for (const auto& message : received) {
            if (message->type() == NetworkMessageType::TextMessageCreatedEvent)
                EXPECT_EQ(static_cast<const TextMessageCreatedEvent&>(*message).textMessage().textMessageId(),
                    textMessageId);
        }
    }

    // Switched off, the events still go out and no push is prepared.
    engine()->serverPropertyEngine()->setPushNotificationOptions(PushNotificationOptions(false));
    // Cleared so that only pushes caused by the second post are seen.
    m_pushSender.notifications.clear();
    post(2, 10, QStringLiteral("again"));
    EXPECT_TRUE(m_pushSender.notifications.isEmpty());
    // clients[0] is user 1's desktop. User 2 is the author this time, so user 1 is an ordinary
    // member and must still get the event.
    EXPECT_EQ(countOf(receivedSoFar(*clients[0]), NetworkMessageType::TextMessageCreatedEvent), 1);
}

// Each of the four changes is applied to a fresh user who has a desktop and an Android session.
// User 1 keeps one session and, in every round, only receives changes to its profile and admin
// flag, which must never end it.
TEST_F(EngineEventHandlerTest, SessionsEndWhenTheSignInBecomesInvalidOnly)
{
    const struct
    {
        const char* what;
        std::function<void(UserEngine*, const User&)> change;
    } endingChanges[] = {
        { "renamed",
            [](UserEngine* users, const User& u) {
                users->updateUser(User(u.userId(), u.userName() + QStringLiteral("x"), u.passwordHash(),
                    u.status(), u.isAdmin(), u.properties(), u.createdUtcMillis(), 2));
            } },
        { "new password",
            [](UserEngine* users, const User& u) {
                users->updateUser(User(u.userId(), u.userName(), QStringLiteral("other"), u.status(),
                    u.isAdmin(), u.properties(), u.createdUtcMillis(), 2));
            } },
        { "suspended",
            [](UserEngine* users, const User& u) {
                users->updateUser(User(u.userId(), u.userName(), u.passwordHash(), UserStatus::Suspended,
                    u.isAdmin(), u.properties(), u.createdUtcMillis(), 2));
            } },
        { "deleted", [](UserEngine* users, const User& u) { users->deleteUser(u.userId()); } },
    };
    UserEngine* users = engine()->userEngine();
    addUser(1);
    createSession(1, ClientType::Windows);
    // It is incremented before use, so the rounds use users 2, 3, 4 and 5.
    qint64 userId = 1;
    for (const auto& c : endingChanges) {
        SCOPED_TRACE(c.what);
        ++userId;
        addUser(userId);
        createSession(userId, ClientType::Windows);
        createSession(userId, ClientType::Android, QStringLiteral("token"));
        // A change of profile or rights alone comes first and ends nothing.
        const User before = users->userById(1);
        UserProperties properties = before.properties();
        properties.setFirstName(QStringLiteral("Ann%1").arg(userId));
        // Changes user 1's first name and makes it an admin, so the round also checks that a
        // rights change ends nothing.
        users->updateUser(User(1, before.userName(), before.passwordHash(), before.status(), true, properties,
            before.createdUtcMillis(), userId));
        c.change(users, users->userById(userId));
        // Both sessions go together, after the delay.
        EXPECT_EQ(pool()->userSessionsByUserId(userId).size(), 2);
        // waitUntil polls the condition and runs deferred deletions on each try until the user has
        // no sessions left.
        ASSERT_TRUE(server_test::waitUntil([&] {
            session_test::runDeferredDeletions();
            return pool()->userSessionsByUserId(userId).isEmpty();
        }));
        // Its timer would have come first.
        EXPECT_EQ(pool()->userSessionsByUserId(1).size(), 1);
    }
}

TEST_F(EngineEventHandlerTest, ABurstOfChangesGivesEachSessionOneDataSyncNotice)
{
    addUser(1);
    addUser(2);
    addUser(3);
    addRoom(10, { 1, 2 });
    session_test::Client& first = connectSession(1);
    session_test::Client& second = connectSession(2);
    session_test::Client& outsider = connectSession(3);
    // Connecting sessions can leave users pending. Waiting until none are pending makes the burst
    // below start from an empty set.
    ASSERT_TRUE(server_test::waitUntil([&] {
        return m_server->engineEventHandler()->dataSyncRequiredEventSender()->pendingUserIds().isEmpty();
    }));
    receivedSoFar(first);
    receivedSoFar(second);
    receivedSoFar(outsider);

    RoomEngine* rooms = engine()->roomEngine();
    const Room room = rooms->roomById(10);
    // These three changes all touch room 10. Its members 1 and 2 must each be pending exactly
    // once, and user 3, who is not in the room, not at all.
    rooms->updateRoom(Room(10, room.roomType(), QStringLiteral("renamed"), room.properties(), 1, 2));
    engine()->userToRoomRelationEngine()->updateUserToRoomRelation(
        UserToRoomRelation(2, 10, UserToRoomRelationProperties()));
    rooms->updateRoom(Room(10, room.roomType(), QStringLiteral("renamed again"), room.properties(), 1, 3));
    EXPECT_EQ(m_server->engineEventHandler()->dataSyncRequiredEventSender()->pendingUserIds(),
        QSet<qint64>({ 1, 2 }));

    // Each member receives its notice; waitFor discards whatever else arrives first.
    ASSERT_TRUE(waitFor<DataSyncRequiredEvent>(first));
    ASSERT_TRUE(waitFor<DataSyncRequiredEvent>(second));
    // Nothing more is owed, so nothing more can follow.
    EXPECT_TRUE(m_server->engineEventHandler()->dataSyncRequiredEventSender()->pendingUserIds().isEmpty());
    // After the one notice, reading up to a marker finds no second one for the member and none at
    // all for the outsider.
    EXPECT_EQ(countOf(receivedSoFar(first), NetworkMessageType::DataSyncRequiredEvent), 0);
    EXPECT_EQ(countOf(receivedSoFar(outsider), NetworkMessageType::DataSyncRequiredEvent), 0);
}

TEST_F(EngineEventHandlerTest, ANewUserJoinsExactlyTheRoomsFlaggedForNewUsers)
{
    addUser(1);
    addRoom(10, { 1 });
    addRoom(11, { 1 });
    addRoom(12, { 1 });
    RoomEngine* rooms = engine()->roomEngine();
    // Rooms 10 and 12 get the auto-add flag and room 11 does not, so a new user must join exactly
    // 10 and 12, in that order.
    for (const qint64 roomId : { 10, 12 }) {
        const Room room = rooms->roomById(roomId);
        RoomProperties properties = room.properties();
        properties.setAutoAddNewUsersToThisRoom(true);
        rooms->updateRoom(Room(roomId, room.roomType(), room.roomName(), properties, 1, 2));
    }
    addUser(2);
    EXPECT_EQ(engine()->userToRoomRelationEngine()->roomIdsOfUser(2), QList<qint64>({ 10, 12 }));
    // The new user's relation to the room carries default properties, so nothing like muting is
    // carried over.
    EXPECT_TRUE(engine()->userToRoomRelationEngine()->userToRoomRelation(2, 10).properties()
        == UserToRoomRelationProperties());
}

TEST_F(EngineEventHandlerTest, ADeletedPictureIsAnnouncedAsAnEmptyOne)
{
    addUser(1);
    addUser(2);
    addUser(3);
    addRoom(10, { 1, 2 });
    session_test::Client& mate = connectSession(2);
    session_test::Client& stranger = connectSession(3);
    receivedSoFar(mate);
    receivedSoFar(stranger);
    // Both the set and the delete are announced, but only to users who share a room with user 1,
    // so the stranger gets neither.
    engine()->userPictureEngine()->setUserPicture(1, QByteArray("picture"), UserPictureProperties());
    engine()->userPictureEngine()->deleteUserPicture(1);
    const auto received = receivedSoFar(mate);
    ASSERT_EQ(countOf(received, NetworkMessageType::UserPictureChangedEvent), 2);
    // The last message is the delete. It carries a non-null picture for user 1 with empty image
    // data rather than no picture.
    const auto& last = static_cast<const UserPictureChangedEvent&>(*received.back());
    EXPECT_FALSE(last.userPicture().isNull());
    EXPECT_EQ(last.userPicture().userId(), 1);
    EXPECT_TRUE(last.userPicture().imageData().isEmpty());
    EXPECT_EQ(countOf(receivedSoFar(stranger), NetworkMessageType::UserPictureChangedEvent), 0);
}

TEST_F(EngineEventHandlerTest, PropertyChangesReachTheirAudienceWithoutTheSecretPasswords)
{
    // The second argument makes user 1 an admin. The cases below contrast what the admin and the
    // ordinary user 2 receive.
    addUser(1, true);
    addUser(2);
    session_test::Client& admin = connectSession(1);
    session_test::Client& user = connectSession(2);
    receivedSoFar(admin);
    receivedSoFar(user);
    ServerPropertyEngine* properties = engine()->serverPropertyEngine();
    const struct
    {
        const char* what;
        std::function<void()> change;
        NetworkMessageType type;
        // Only the global permissions event goes to every user. Every other property event goes
        // only to the admin.
        bool toEveryone;
        std::function<void(const NetworkMessage&)> check;
    } cases[] = {
        { "global permissions",
            [&] { properties->setBasicGlobalPermissions(GlobalPermissions::allDenied()); },
            NetworkMessageType::BasicGlobalPermissionsChangedEvent, true,
            [](const NetworkMessage& m) {
                EXPECT_EQ(static_cast<const BasicGlobalPermissionsChangedEvent&>(m).basicGlobalPermissions(),
                    GlobalPermissions::allDenied());
            } },
        { "TLS options",
            [&] {
                properties->setServerSslOptions(ServerSslOptions(
                    false, QStringLiteral("PEM"), QStringLiteral("KEY"), QStringLiteral("key-secret")));
            },
            NetworkMessageType::ServerSslOptionsChangedEvent, false,
            [](const NetworkMessage& m) {
                const ServerSslOptions& o
                    = static_cast<const ServerSslOptionsChangedEvent&>(m).serverSslOptions();
                EXPECT_EQ(o.caCertificateInPem(), QStringLiteral("PEM"));
                EXPECT_EQ(o.caCertificatePrivateKey(), QStringLiteral("KEY"));
                // The TLS private key password is blanked in the event, while the certificate and
                // the key themselves are sent unchanged.
                EXPECT_TRUE(o.privateKeyPassword().isEmpty());
            } },
        { "directory options",
            [&] {
                properties->setDirectoryServerOptions(
                    DirectoryServerOptions(false, HostPort(QStringLiteral("127.0.0.1"), 389), false,
                        QStringLiteral("cn=admin"), QStringLiteral("dir-secret"), QStringLiteral("dc=x"),
                        QStringLiteral("uid"), false, 60000, DirectoryFieldMapping()));
            },
            NetworkMessageType::DirectoryServerOptionsChangedEvent, false,
            [](const NetworkMessage& m) {
                const DirectoryServerOptions& o
                    = static_cast<const DirectoryServerOptionsChangedEvent&>(m).directoryServerOptions();
                EXPECT_EQ(o.adminDn(), QStringLiteral("cn=admin"));
                // The directory admin password is blanked, while the admin DN is sent unchanged.
                EXPECT_TRUE(o.adminPassword().isEmpty());
            } },
        { "mail options",
            [&] {
                properties->setSmtpServerOptions(SmtpServerOptions(QStringLiteral("mail"), 25,
                    QStringLiteral("me"), QStringLiteral("smtp-pass"), QStringLiteral("a@b"),
                    QStringLiteral("A"), false, true));
            },
            NetworkMessageType::SmtpServerOptionsChangedEvent, false,
            [](const NetworkMessage& m) {
                // The SMTP password, unlike the other two, is expected to reach the admin
                // unchanged.
                EXPECT_EQ(static_cast<const SmtpServerOptionsChangedEvent&>(m).smtpServerOptions().password(),
                    QStringLiteral("smtp-pass"));
            } },
        { "push options", [&] { properties->setPushNotificationOptions(PushNotificationOptions(false)); },
            NetworkMessageType::PushNotificationOptionsChangedEvent, false, [](const NetworkMessage&) {} },
        { "self-registration options",
            [&] { properties->setUserSelfRegistrationOptions(UserSelfRegistrationOptions(true, true)); },
            NetworkMessageType::Unknown, false, [](const NetworkMessage&) {} },
    };
    // A data-sync notice goes out 100 ms after the last change, whichever
    // case is running then: only the property events are counted here.
    const auto propertyEvents = [this](session_test::Client& client) {
        // Drops data-sync notices, which may arrive during any case, so that only property events
        // are compared.
        auto received = receivedSoFar(client);
        std::erase_if(received,
            [](const auto& message) { return message->type() == NetworkMessageType::DataSyncRequiredEvent; });
        return received;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const auto toAdmin = propertyEvents(admin);
        const auto toUser = propertyEvents(user);
        // A case with type Unknown, here the self-registration options, must produce no property
        // event for anybody.
        const bool any = c.type != NetworkMessageType::Unknown;
        // ASSERT rather than EXPECT, so that front() below is never called on an empty list.
        ASSERT_EQ(toAdmin.size(), any ? 1u : 0u);
        EXPECT_EQ(toUser.size(), c.toEveryone ? 1u : 0u);
        if (any) {
            EXPECT_EQ(toAdmin.front()->type(), c.type);
            c.check(*toAdmin.front());
        }
    }
}

} // namespace
