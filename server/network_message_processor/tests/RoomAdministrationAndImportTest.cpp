// Rooms managed in bulk and the user import, run past the permission step:
// what is stored, what is answered, and what the listeners of engine events
// learn when the import has blocked them.
#include "AddUserToPublicRoomsResponse.h"
#include "AdministrationTestSupport.h"
#include "BroadcastTextMessageRequest.h"
#include "ClearChatHistoryRequest.h"
#include "ClonePublicRoomResponse.h"
#include "DataSyncRequiredEvent.h"
#include "DataSyncRequiredEventSender.h"
#include "EngineEventHandler.h"
#include "ImportUsersResponse.h"
#include "LogCapture.h"
#include "RoomsDisplayNamesWatcher.h"
#include "TextMessageEngine.h"
#include "impl/NetworkMessageClasses.h"
#include "user/PasswordHash.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTimer>

using namespace client_server_protocol;
using admin_test::AdminHandlerFixture;

namespace {

// Adds nothing of its own. Every helper used below (addRoom, runAs, run, relation, setModerator,
// eventCount, clearEvents, m_events) comes from AdminHandlerFixture, which also provides rooms 10
// and the users the tests refer to.
class RoomAdministrationTest : public AdminHandlerFixture
{
};

TEST_F(RoomAdministrationTest, AddingToRoomsAnswersOnlyTheRoomsTheUserBelongsTo)
{
    // Room 11 starts with user 3 as a member, so the request below meets a membership that already
    // exists. Room 10 comes from the fixture and does not yet hold user 3.
    addRoom(11, { 3 });
    // LogCapture keeps the messages logged while it lives, so the checks can pick them out by
    // level: warnings for skipped rooms, criticals for nothing here.
    LogCapture log;
    // Unknown room 77, room 10 twice, room 11 joined already.
    const auto reply
        = runAs<AddUserToPublicRoomsResponse>(AddUserToPublicRoomsRequest(1, 3, { 77, 10, 11, 10 }), 1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(errorOf(reply.get()), noError());
    // From {77, 10, 11, 10} the answer is {10, 11}. The unknown 77 drops out, the second 10 adds
    // nothing, and 11 still counts because user 3 belongs to it, even though nothing was created
    // there.
    EXPECT_EQ(reply->userAddedToRoomIds(), (QList<qint64> { 10, 11 }));
    EXPECT_FALSE(relation(3, 10).isNull());
    EXPECT_FALSE(relation(3, 10).properties().isModerator());
    // Only the one new relation (user 3 in room 10) raises UserToRoomRelationCreated. Neither the
    // repeated 10 nor the existing membership in 11 raises another.
    EXPECT_EQ(eventCount(EngineEvent::UserToRoomRelationCreated), 1);
    EXPECT_TRUE(
        log.texts(QtWarningMsg).contains(QStringLiteral("User 3 not added: Room not found by roomId=77.")));
    // An unknown room is only a warning. If a critical appears, the whole captured log is printed
    // to show where it came from.
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty()) << log.texts().join('\n').toStdString();

    // An unknown user joins nothing, and nothing throws.
    const auto nobody = runAs<AddUserToPublicRoomsResponse>(AddUserToPublicRoomsRequest(2, 99, { 10 }), 1);
    ASSERT_TRUE(nobody);
    EXPECT_TRUE(nobody->userAddedToRoomIds().isEmpty());
}

TEST_F(RoomAdministrationTest, CloneCopiesMembersAndTheirFlagsAndRefusesWhatIsNotCreated)
{
    // These are the source flags the copy must reproduce: user 2 moderates room 10 and has it
    // pinned. The pinned flag is written back through the relation engine with the rest of his
    // properties kept.
    setModerator(2, 10, true);
    UserToRoomRelationProperties pinned = relation(2, 10).properties();
    pinned.setIsPinned(true);
    engine()->userToRoomRelationEngine()->updateUserToRoomRelation(UserToRoomRelation(2, 10, pinned));
    // User 1 is made a plain member. The "requester is a member" case then shows that the
    // requester becomes moderator of the copy whatever his flag in the source.
    setModerator(1, 10, false);
    // A room whose only member was removed: the engine makes no room
    // without members.
    addRoom(12, { 3 });
    // With its only member removed, room 12 exists but has no members. Cloning it is expected to
    // fail when the copy is created.
    engine()->userToRoomRelationEngine()->deleteUserToRoomRelation(3, 12);

    // Each row gives who asks, which room is copied, the copy's expected userId-to-moderator map,
    // and the expected error text. An empty error text marks an accepted clone.
    struct Case
    {
        const char* name;
        qint64 requester;
        qint64 sourceRoomId;
        // Member id to moderator flag in the copy; empty when refused.
        QMap<qint64, bool> members;
        QString error;
    };
    const std::vector<Case> cases = {
        { "requester is a member", 1, 10, { { 1, true }, { 2, true } }, {} },
        { "requester is no member", 3, 10, { { 1, false }, { 2, true } }, {} },
        { "source without members", 1, 12, {}, QStringLiteral("Cannot create room in database.") },
        { "unknown source", 1, 77, {}, QStringLiteral("Room not found by roomId=77.") },
    };
    qint32 requestId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // nextRoomId() hands out an id on each call; the set-up loops that count it up to 100
        // depend on that. So the room a clone would create is expected one past the id taken here,
        // and a refused clone must leave that id empty.
        const qint64 nextRoomId = engine()->roomEngine()->nextRoomId() + 1;
        LogCapture log;
        const auto reply = runAs<ClonePublicRoomResponse>(
            ClonePublicRoomRequest(++requestId, c.sourceRoomId, QStringLiteral("Copy")), c.requester);
        ASSERT_TRUE(reply);
        // A refused clone answers with CommonError and the case's text, and carries -1 as the
        // created room id. No room appears at the id the clone would have taken.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(errorOf(reply.get()), commonError(c.error));
            EXPECT_EQ(reply->createdRoomId(), -1);
            EXPECT_TRUE(engine()->roomEngine()->roomById(nextRoomId).isNull());
            continue;
        }
        EXPECT_EQ(errorOf(reply.get()), noError());
        const qint64 roomId = reply->createdRoomId();
        const Room room = engine()->roomEngine()->roomById(roomId);
        EXPECT_EQ(room.roomName(), QStringLiteral("Copy"));
        EXPECT_EQ(room.roomType(), RoomType::Public);
        EXPECT_EQ(room.properties(), RoomProperties());
        // The copy's members are gathered as a userId-to-moderator map. One comparison then checks
        // both who was copied and each member's flag. For example, requester 3 gets {1: false, 2:
        // true}, and the requester himself is not added.
        QMap<qint64, bool> members;
        for (const UserToRoomRelation& member : engine()->userToRoomRelationEngine()->relationsOfRoom(roomId))
            members.insert(member.userId(), member.properties().isModerator());
        EXPECT_EQ(members, c.members);
        // User 2's pinned flag is carried into every accepted copy, alongside his moderator flag.
        EXPECT_TRUE(relation(2, roomId).properties().isPinned());
    }
    // The refused clone of a room without members is logged.
    LogCapture log;
    runAs<ClonePublicRoomResponse>(ClonePublicRoomRequest(9, 12, QStringLiteral("Copy")), 1);
    EXPECT_TRUE(log.texts(QtWarningMsg)
                    .contains(QStringLiteral("Room 12 not cloned: Cannot create room in database.")));
}

TEST_F(RoomAdministrationTest, ARoomFlagSetTwiceIsStoredAndAnnouncedOnce)
{
    using Getter = bool (RoomProperties::*)() const;
    // Each row holds a factory that builds the flag request from a request id, a room id and a
    // value, the RoomProperties getter that reads that flag back, and the value to set. Each value
    // differs from what room 10 holds, so the first request is a change.
    struct Case
    {
        const char* name;
        std::function<std::shared_ptr<Request>(qint32, qint64, bool)> make;
        Getter flag;
        bool value;
    };
    const std::vector<Case> cases = {
        { "auto add",
            [](qint32 id, qint64 room, bool value) {
                return std::make_shared<SetAutoAddNewUsersToRoomRequest>(id, room, value);
            },
            &RoomProperties::autoAddNewUsersToThisRoom, true },
        { "self add",
            [](qint32 id, qint64 room, bool value) {
                return std::make_shared<SetCanUsersSelfAddToRoomRequest>(id, room, value);
            },
            &RoomProperties::canUserSelfAddToThisRoom, true },
        // Its default is true.
        { "self remove",
            [](qint32 id, qint64 room, bool value) {
                return std::make_shared<SetCanUsersSelfRemoveFromRoomRequest>(id, room, value);
            },
            &RoomProperties::canUserSelfRemoveFromThisRoom, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Events are cleared per case, so the RoomUpdated count covers only this case's two
        // requests.
        clearEvents();
        // The same request is sent twice with request ids 1 and 2. Both must answer without error,
        // but only the first may change anything.
        for (qint32 requestId : { 1, 2 })
            EXPECT_EQ(errorOf(run(*c.make(requestId, 10, c.value), 1).get()), noError());
        // Reads the flag back from the stored room through the pointer to the member getter held
        // in the case.
        EXPECT_EQ((engine()->roomEngine()->roomById(10).properties().*c.flag)(), c.value);
        // Exactly one RoomUpdated: setting a flag to the value it already holds is stored and
        // announced nowhere.
        EXPECT_EQ(eventCount(EngineEvent::RoomUpdated), 1);

        LogCapture log;
        // Unknown room 77 answers CommonError. The same text must be the only critical logged, so
        // the refusal is logged once, not twice.
        EXPECT_EQ(errorOf(run(*c.make(3, 77, c.value), 1).get()),
            commonError(QStringLiteral("Room not found by roomId=77.")));
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { QStringLiteral("Room not found by roomId=77.") });
    }
}

TEST_F(RoomAdministrationTest, ClearHistoryAnswersFirstAndDeletesOnTheServersTimer)
{
    // The message is dated one minute back, inside the two-minute range cleared below: now-120000
    // ≤ now-60000 ≤ now.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    TextMessageEngine* textMessages = engine()->textMessageEngine();
    const qint64 messageId = textMessages->nextTextMessageId();
    textMessages->createTextMessage(TextMessage(messageId, 2, 10, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("old"), TextMessageProperties(), now - 60000, now - 60000));
    ASSERT_FALSE(textMessages->textMessageByTextMessageId(messageId).isNull());

    const auto reply = run(ClearChatHistoryRequest(1, 10, TimeRange(now - 120000, now)), 2);
    EXPECT_EQ(errorOf(reply.get()), noError());
    // Answered; nothing deleted yet: the deletion waits on its timer, also
    // after the handler itself is gone.
    session_test::runDeferredDeletions();
    EXPECT_FALSE(textMessages->textMessageByTextMessageId(messageId).isNull());
    // waitUntil keeps the event loop running for up to 5000 ms, which lets the server's timer fire
    // and delete the message.
    EXPECT_TRUE(server_test::waitUntil(
        [&] { return textMessages->textMessageByTextMessageId(messageId).isNull(); }, 5000));
    // The single ChatHistoryCleared event comes from the timed deletion, after the answer was
    // already sent.
    EXPECT_EQ(eventCount(EngineEvent::ChatHistoryCleared), 1);

    // What cannot be cleared is said so instead of answered as done.
    LogCapture log;
    EXPECT_EQ(errorOf(run(ClearChatHistoryRequest(2, 77, TimeRange(0, now)), 2).get()),
        commonError(QStringLiteral("Room not found by roomId=77.")));
    // A default-constructed TimeRange is refused as invalid before any room lookup matters. Room
    // 10 exists here.
    EXPECT_EQ(errorOf(run(ClearChatHistoryRequest(3, 10, TimeRange()), 2).get()),
        commonError(QStringLiteral("The time range to clear is invalid.")));
}

TEST_F(RoomAdministrationTest, ABroadcastIsRefusedAndSendsNothing)
{
    LogCapture log;
    const auto reply
        = run(BroadcastTextMessageRequest(1, TextMessageBroadcastRecipients(), TextMessageType::Regular,
                  TextMarkupType::TextPlain, QStringLiteral("hi all"), QByteArray()),
            1);
    EXPECT_EQ(errorOf(reply.get()),
        commonError(QStringLiteral("Broadcast text messages are not sent by this server.")));
    // The refused broadcast raises no engine event at all, so nothing reaches listeners.
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_TRUE(log.texts(QtWarningMsg)
                    .contains(QStringLiteral(
                        "Broadcast refused, user 1 - Broadcast text messages are not sent by this server.")));
}

// ---------------------------------------------------------------- import

class UserImportTest : public AdminHandlerFixture
{
protected:
    void SetUp() override
    {
        AdminHandlerFixture::SetUp();
        // The recording UDP processor replaces the server's own. The tests can then count relation
        // hand-overs and ask which user-room pairs it holds.
        m_udp = new admin_test::RecordingUdpDatagramProcessor();
        m_server->setUdpDatagramProcessor(m_udp);
        // A private room of users 2 and 3.
        engine()->roomEngine()->createPrivateRoom(2, 3);
        // createPrivateRoom's result is not used, so the id the engine assigned is read back by
        // the pair of users.
        m_privateRoomId = engine()->roomEngine()->privateRoomOfUsers(2, 3).roomId();
        // Room 11, with only user 1, gives the import a second public room besides room 10.
        addRoom(11, { 1 });
        // An existing "alice" means an imported "Alice" collides after its name is normalised. The
        // user id comes from nextUserId().
        engine()->userEngine()->createUser(User(engine()->userEngine()->nextUserId(), QStringLiteral("alice"),
            User::calculatePasswordHash(QStringLiteral("a")), UserStatus::Active, false, UserProperties(), 1,
            1));
        // The events raised by this set-up are dropped, so m_events holds only what each test
        // causes.
        clearEvents();
    }

    // Builds an active, non-admin entry. The default password is "Secret-1", and there are no
    // rooms and no moderated rooms unless given.
    static UserToImport toImport(const QString& name, const QString& password = QStringLiteral("Secret-1"),
        const QList<qint64>& rooms = {}, const QList<qint64>& moderatedRooms = {})
    {
        return UserToImport(
            name, password, UserStatus::Active, false, UserProperties(), rooms, moderatedRooms);
    }

    admin_test::RecordingUdpDatagramProcessor* m_udp = nullptr;
    qint64 m_privateRoomId = 0;
};

TEST_F(UserImportTest, NamesAreNormalisedCheckedAndStoredOnce)
{
    const qint64 usersBefore = engine()->userEngine()->allUsers().size();
    LogCapture log;
    // Traced: "Alice" collides with alice; "  Bob  " becomes bob and is created; "bob" and "BOB "
    // repeat him; the blank name is missing; "two words" breaks the name rule; "Carol" with an
    // empty password is created. That gives two new users.
    const auto reply = runAs<ImportUsersResponse>(
        ImportUsersRequest(1,
            { toImport(QStringLiteral("Alice")), toImport(QStringLiteral("  Bob  ")),
                toImport(QStringLiteral("bob")), toImport(QStringLiteral("BOB ")),
                toImport(QStringLiteral("   ")), toImport(QStringLiteral("two words")),
                toImport(QStringLiteral("Carol"), QString()) }),
        1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(errorOf(reply.get()), noError());

    UserEngine* users = engine()->userEngine();
    EXPECT_EQ(users->allUsers().size(), usersBefore + 2);
    const User bob = users->userByUserName(QStringLiteral("bob"));
    ASSERT_FALSE(bob.isNull());
    // The hash must be in salted form; on failure it is printed.
    EXPECT_TRUE(PasswordHash::isSalted(bob.passwordHash())) << bob.passwordHash().toStdString();
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("Secret-1"), bob.passwordHash()).accepted);
    // An empty password becomes one nobody knows.
    const User carol = users->userByUserName(QStringLiteral("carol"));
    ASSERT_FALSE(carol.isNull());
    EXPECT_TRUE(PasswordHash::isSalted(carol.passwordHash())) << carol.passwordHash().toStdString();
    // Neither the empty string nor its unsalted SHA-1 hex opens carol's account, so an empty
    // import password leaves no known way in.
    EXPECT_FALSE(PasswordHash::verify(QString(), carol.passwordHash()).accepted);
    EXPECT_FALSE(PasswordHash::verify(PasswordHash::sha1Hex(QString()), carol.passwordHash()).accepted);

    const QStringList critical = log.texts(QtCriticalMsg);
    EXPECT_EQ(critical.count(QStringLiteral("The user \"alice\" already exists. Ignored.")), 1);
    // Both later spellings of bob are refused on their own, which gives two criticals for the same
    // normalised name.
    EXPECT_EQ(critical.count(QStringLiteral("The user \"bob\" already exists. Ignored.")), 2);
    EXPECT_EQ(critical.count(QStringLiteral("The userName required")), 1);
    EXPECT_EQ(critical.filter(QStringLiteral("The user name \"two words\" is refused:")).size(), 1);
    // No event per user: the engine's signals were blocked.
    EXPECT_TRUE(m_events.isEmpty());
}

// A long list is hashed on the workers and written in slices: nothing
// happens inside the call, the event loop turns between slices, and every
// password opens its account afterwards.
TEST_F(UserImportTest, ALongImportLeavesTheEventLoopToOthersMeanwhile)
{
    // 3000 entries with empty passwords plus 6 with real ones give 3006 users to write, enough to
    // need several slices.
    QList<UserToImport> list;
    for (int i = 0; i < 3000; ++i)
        list.append(toImport(QStringLiteral("bulk%1").arg(i), QString()));
    for (int i = 0; i < 6; ++i)
        list.append(toImport(QStringLiteral("keyed%1").arg(i), QStringLiteral("Keyed-pass-%1").arg(i)));
    UserEngine* users = engine()->userEngine();
    const qsizetype usersBefore = users->allUsers().size();

    // A zero-interval timer counts event-loop turns. Each timeout is a turn in which other work
    // could run.
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();
    int turnsWhenAnswered = -1;
    // The handler is created directly rather than through runAs. The test can then look at the
    // state right after start() returns and compare it with later.
    RequestHandler* handler
        = m_processor->createUserRequestHandler(ImportUsersRequest(1, list), 1, QByteArray());
    ASSERT_TRUE(handler);
    QObject::connect(
        handler, &RequestHandler::responseCreated, [&](client_server_protocol::Response* response) {
            turnsWhenAnswered = turns;
            delete response;
        });
    handler->start();
    // start() must return before any answer and before any user is written.
    EXPECT_EQ(turnsWhenAnswered, -1) << "answered inside the call";
    EXPECT_EQ(users->allUsers().size(), usersBefore) << "written inside the call";
    // The wait is up to 120 s for hashing and writing 3006 users.
    ASSERT_TRUE(server_test::waitUntil([&] { return turnsWhenAnswered >= 0; }, 120000));
    // At least two turns passed before the answer, so the writes did not happen in a single turn.
    EXPECT_GE(turnsWhenAnswered, 2) << "written in one go";
    // Every entry is stored, the 3000 with empty passwords included.
    EXPECT_EQ(users->allUsers().size(), usersBefore + list.size());
    for (int i = 0; i < 6; ++i) {
        const User keyed = users->userByUserName(QStringLiteral("keyed%1").arg(i));
        EXPECT_TRUE(
            PasswordHash::verify(QStringLiteral("Keyed-pass-%1").arg(i), keyed.passwordHash()).accepted)
            << i;
    }
}

TEST_F(UserImportTest, RoomsOfBothListsAreModeratedOnlyAndTheRelayLearnsTheMemberships)
{
    LogCapture log;
    const int handOversBefore = m_udp->m_relationHandOvers;
    // The lists in either order: the room in both is joined as moderator
    // only; a private room is joined as a member, refused as moderated.
    runAs<ImportUsersResponse>(
        ImportUsersRequest(1,
            { toImport(QStringLiteral("dave"), QStringLiteral("p"), { 11, 10, m_privateRoomId, 77 },
                  { 10, m_privateRoomId }),
                toImport(QStringLiteral("erin"), QStringLiteral("p"), { 10, 11 }, { 11, 88 }) }),
        1);
    // Traced: dave's room 10 is in both lists, so he joins as moderator. Room 11 is member only.
    // The private room is also in both lists, so it takes the moderated way and is refused. 77 is
    // unknown. For erin, 11 is in both lists (moderator), 10 is member only, and 88 is unknown.
    const qint64 dave = engine()->userEngine()->userByUserName(QStringLiteral("dave")).userId();
    const qint64 erin = engine()->userEngine()->userByUserName(QStringLiteral("erin")).userId();
    ASSERT_GT(dave, 0);
    ASSERT_GT(erin, 0);

    // Each row gives the expected membership and moderator flag of one user-room pair, and whether
    // the relay should hold that pair.
    struct Membership
    {
        qint64 userId;
        qint64 roomId;
        bool isMember;
        bool isModerator;
    };
    for (const Membership& m : std::vector<Membership> { { dave, 10, true, true }, { dave, 11, true, false },
             { dave, m_privateRoomId, false, false }, { erin, 10, true, false }, { erin, 11, true, true } }) {
        SCOPED_TRACE(testing::Message() << "user " << m.userId << " room " << m.roomId);
        EXPECT_EQ(!relation(m.userId, m.roomId).isNull(), m.isMember);
        EXPECT_EQ(relation(m.userId, m.roomId).properties().isModerator(), m.isModerator);
        // The relay holds a pair exactly when the engine stored that membership.
        EXPECT_EQ(m_udp->holds(m.userId, m.roomId), m.isMember);
    }
    const QStringList critical = log.texts(QtCriticalMsg);
    EXPECT_EQ(critical.count(QStringLiteral("Public room expected")), 1);
    EXPECT_TRUE(critical.contains(QStringLiteral("No such Room: 77")));
    EXPECT_TRUE(critical.contains(QStringLiteral("No such Room: 88")));
    // One hand-over for the whole import, after it.
    EXPECT_EQ(m_udp->m_relationHandOvers, handOversBefore + 1);
    // After the hand-over the relay holds as many relations as the engine has in all, not only the
    // imported ones.
    EXPECT_EQ(
        m_udp->m_relations.size(), engine()->userToRoomRelationEngine()->allUserToRoomRelations().size());
}

// A room without a name shows its members; the name kept for a viewer must
// follow the member the import added although no event told of him.
TEST_F(UserImportTest, KeptRoomDisplayNamesFollowTheImportedMembers)
{
    RoomsDisplayNamesWatcher* names = RoomsDisplayNamesWatcher::instance(engine());
    // This is the kept name for viewer 2 while the private room holds only users 2 and 3.
    const QString before = names->roomDisplayName(m_privateRoomId, 2);
    QSignalSpy changed(names, &RoomsDisplayNamesWatcher::roomDisplayNameChanged);
    runAs<ImportUsersResponse>(
        ImportUsersRequest(1, { toImport(QStringLiteral("zed"), QStringLiteral("p"), { m_privateRoomId }) }),
        1);
    // After zed joins, the kept name must change and equal a fresh computation, even though the
    // engine's signals were blocked during the import.
    EXPECT_NE(names->roomDisplayName(m_privateRoomId, 2), before);
    EXPECT_EQ(names->roomDisplayName(m_privateRoomId, 2), names->computeRoomDisplayName(m_privateRoomId, 2));
    // The watcher announces the change exactly once.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(UserImportTest, EveryConnectedSessionOfAnExistingUserIsToldOnceEvenAfterAnEmptyImport)
{
    // The notices the set-up owes go out first, to nobody.
    const DataSyncRequiredEventSender* notices
        = m_server->engineEventHandler()->dataSyncRequiredEventSender();
    // The wait is until the sender has no user ids pending. Notices still owed for the set-up are
    // then sent before any session exists and are not counted below.
    ASSERT_TRUE(server_test::waitUntil([&] { return notices->pendingUserIds().isEmpty(); }, 5000));
    // The administrator has two sessions and user 2 has one. All three are connected, so each must
    // get its own notice.
    UserSession* adminDesktop = createSession(1, ClientType::LinuxDesktop);
    UserSession* adminWeb = createSession(1, ClientType::Web);
    UserSession* bobSession = createSession(2, ClientType::LinuxDesktop);
    session_test::Client& adminDesktopClient = connectClient(adminDesktop->userSessionId());
    session_test::Client& adminWebClient = connectClient(adminWeb->userSessionId());
    session_test::Client& bobClient = connectClient(bobSession->userSessionId());

    // First an empty import, then one with a user. Either way each session must receive exactly
    // one DataSyncRequiredEvent.
    for (const QList<UserToImport>& list :
        { QList<UserToImport> {}, QList<UserToImport> { toImport(QStringLiteral("fred")) } }) {
        SCOPED_TRACE(list.size());
        // The request travels over the administrator's desktop connection, so only that client
        // expects the ImportUsersResponse.
        deliver(adminDesktopClient, ImportUsersRequest(7, list));
        for (session_test::Client* client : { &adminDesktopClient, &adminWebClient, &bobClient }) {
            int notices = 0;
            int responses = 0;
            const auto count = [&](const NetworkMessage& message) {
                notices += message.type() == NetworkMessageType::DataSyncRequiredEvent;
                responses += message.type() == NetworkMessageType::ImportUsersResponse;
            };
            // A password is hashed on the workers first: the import answers
            // on a later turn, and its notices go out just before.
            while (client == &adminDesktopClient && responses == 0) {
                // Reading stops early if next() returns null. The missing response then shows up
                // in the count checked below.
                const std::unique_ptr<NetworkMessage> message = client->next();
                if (!message)
                    break;
                count(*message);
            }
            // The marker ping's reply ends what was sent so far.
            deliver(*client, TcpPingRequest(-77, 1, 0));
            // Everything that arrives before the ping's reply is counted; the reply itself ends
            // the loop.
            for (std::unique_ptr<NetworkMessage> message = client->next(); message;
                 message = client->next()) {
                if (message->type() == NetworkMessageType::TcpPingResponse)
                    break;
                count(*message);
            }
            EXPECT_EQ(notices, 1);
            EXPECT_EQ(responses, client == &adminDesktopClient ? 1 : 0);
        }
    }
}

} // namespace
