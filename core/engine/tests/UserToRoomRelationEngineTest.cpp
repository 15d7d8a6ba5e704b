// Memberships: the events of every writing operation, the notify lists taken
// before deletions, the reads, and listeners that call back into the engine.
#include "UserToRoomRelationEngine.h"
#include "EngineTestSupport.h"
#include "LogCapture.h"
#include "ServerPropertyEngine.h"
#include "prime/DataLayerException.h"

#include <functional>
#include <vector>

using namespace engine_test;

namespace {

// Builds a membership whose only set property is the moderator flag.
UserToRoomRelation relation(qint64 userId, qint64 roomId, bool isModerator = false)
{
    UserToRoomRelationProperties properties;
    properties.setIsModerator(isModerator);
    return UserToRoomRelation(userId, roomId, properties);
}

} // namespace

// User 1 is in rooms 5 and 9; room 5 also has users 2 and 4, room 9 user 8.
// User 3 and 7 and room 6 have no memberships.
class UserToRoomRelationEngineTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        addMemberships();
    }
    // Called by SetUp and again after openEmpty in the event loop, so every case there starts from
    // the same memberships.
    void addMemberships()
    {
        for (const qint64 userId : { 1, 2, 3, 4, 7, 8 }) {
            addUser(userId);
        }
        for (const qint64 roomId : { 5, 6, 9 }) {
            addRoom(roomId);
        }
        for (const auto& [userId, roomId] :
            std::vector<std::pair<qint64, qint64>> { { 1, 5 }, { 1, 9 }, { 2, 5 }, { 4, 5 }, { 8, 9 } }) {
            addMember(userId, roomId);
        }
    }

    UserToRoomRelationEngine* relations() { return engine()->userToRoomRelationEngine(); }
};

TEST_F(UserToRoomRelationEngineTest, EventsOfEachOperation)
{
    using Operation = std::function<void(UserToRoomRelationEngine*)>;
    struct Case
    {
        const char* name;
        Operation operation;
        QStringList events;
        QStringList criticalLines;
    };
    // For "delete one": user 1 shares room 5 with 2 and 4 and room 9 with 8, so leaving room 5
    // notifies {1,2,4,8}, even though 8 was never in room 5.
    const std::vector<Case> cases = {
        { "create", [](auto* e) { e->createUserToRoomRelation(relation(3, 9)); },
            { "UserToRoomRelationCreatedEngineEvent[m_userId=3, m_roomId=9]" }, {} },
        { "create an existing pair", [](auto* e) { e->createUserToRoomRelation(relation(1, 5, true)); }, {},
            { "UserToRoomRelation already exists" } },
        { "update", [](auto* e) { e->updateUserToRoomRelation(relation(2, 5, true)); },
            { "UserToRoomRelationUpdatedEngineEvent[m_userId=2, m_roomId=5]" }, {} },
        { "update a missing pair", [](auto* e) { e->updateUserToRoomRelation(relation(3, 5)); }, {},
            { "\"UserToRoomRelation not found by userId=3 and roomId=5.\"" } },
        // The list is everyone who shared a room with the user before: the
        // room being left and his other room, himself included.
        { "delete one", [](auto* e) { e->deleteUserToRoomRelation(1, 5); },
            { "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=5, m_usersToNotify={1,2,4,8}]" },
            {} },
        { "delete a missing pair", [](auto* e) { e->deleteUserToRoomRelation(3, 5); }, {},
            { "\"UserToRoomRelation not found by userId=3 and roomId=5.\"" } },
        // One list, taken once before the first delete, for every event.
        { "delete of a user", [](auto* e) { e->deleteUserToRoomRelationsOfUser(1); },
            { "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=5, m_usersToNotify={1,2,4,8}]",
                "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=9, m_usersToNotify={1,2,4,8}]" },
            {} },
        // Every event names every former member, in ascending user id.
        { "delete of a room", [](auto* e) { e->deleteUserToRoomRelationsOfRoom(5); },
            { "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=5, m_usersToNotify={1,2,4}]",
                "UserToRoomRelationDeletedEngineEvent[m_userId=2, m_roomId=5, m_usersToNotify={1,2,4}]",
                "UserToRoomRelationDeletedEngineEvent[m_userId=4, m_roomId=5, m_usersToNotify={1,2,4}]" },
            {} },
        { "delete of a user without rooms", [](auto* e) { e->deleteUserToRoomRelationsOfUser(7); }, {}, {} },
        { "delete of an empty room", [](auto* e) { e->deleteUserToRoomRelationsOfRoom(6); }, {}, {} },
    };
    // The refused create and the update or delete of a missing pair log one critical line each and
    // emit no event; deletes that find nothing emit and log nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // openEmpty discards the previous case's changes before the memberships are added again.
        openEmpty();
        addMemberships();
        // Created after the setup, so only the lines the operation logs are compared.
        LogCapture log;
        c.operation(relations());
        EXPECT_EQ(recorder().texts(), c.events);
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines);
    }
}

TEST_F(UserToRoomRelationEngineTest, WritesReachStorage)
{
    relations()->createUserToRoomRelation(relation(3, 9, true));
    EXPECT_TRUE(relations()->userToRoomRelation(3, 9).properties().isModerator());

    // Refused writes leave the stored record as it was.
    relations()->createUserToRoomRelation(relation(3, 9, false));
    EXPECT_TRUE(relations()->userToRoomRelation(3, 9).properties().isModerator());
    relations()->updateUserToRoomRelation(relation(3, 5, true));
    EXPECT_TRUE(relations()->userToRoomRelation(3, 5).isNull());

    relations()->updateUserToRoomRelation(relation(3, 9, false));
    EXPECT_FALSE(relations()->userToRoomRelation(3, 9).properties().isModerator());

    // Room 5 loses 1, 2 and 4; then user 1 leaves room 9, which keeps 3 (added above) and 8.
    relations()->deleteUserToRoomRelationsOfRoom(5);
    EXPECT_TRUE(relations()->relationsOfRoom(5).isEmpty());
    relations()->deleteUserToRoomRelationsOfUser(1);
    EXPECT_TRUE(relations()->relationsOfUser(1).isEmpty());
    EXPECT_EQ(relations()->userIdsOfRoom(9), (QList<qint64> { 3, 8 }));
}

TEST_F(UserToRoomRelationEngineTest, CreateForAMissingUserOrRoomFailsInStorage)
{
    // User 99 and room 99 don't exist: storage refuses both relations, so neither emits an event.
    for (const auto& [userId, roomId] : std::vector<std::pair<qint64, qint64>> { { 99, 5 }, { 1, 99 } }) {
        EXPECT_THROW(relations()->createUserToRoomRelation(relation(userId, roomId)), DataLayerException);
    }
    EXPECT_TRUE(recorder().texts().isEmpty());
}

TEST_F(UserToRoomRelationEngineTest, Reads)
{
    EXPECT_EQ(relations()->roomIdsOfUser(1), (QList<qint64> { 5, 9 }));
    EXPECT_TRUE(relations()->roomIdsOfUser(7).isEmpty());
    EXPECT_EQ(relations()->userIdsOfRoom(5), (QList<qint64> { 1, 2, 4 }));
    EXPECT_TRUE(relations()->userIdsOfRoom(6).isEmpty());
    // The user himself is included; user 2 is only in room 5, and user 8 shares only room 9 with
    // user 1.
    EXPECT_EQ(relations()->userIdsSharingRoomsWithUser(2), (QList<qint64> { 1, 2, 4 }));
    EXPECT_EQ(relations()->userIdsSharingRoomsWithUser(8), (QList<qint64> { 1, 8 }));
    EXPECT_FALSE(relations()->userToRoomRelation(2, 5).isNull());
    EXPECT_TRUE(relations()->userToRoomRelation(2, 9).isNull());
    // Rooms 5 and 9 hold five memberships between them; an empty id list gives an empty result.
    EXPECT_EQ(relations()->relationsOfRooms({ 5, 9 }).size(), 5);
    EXPECT_TRUE(relations()->relationsOfRooms({}).isEmpty());
    EXPECT_EQ(relations()->relationsOfUser(1).roomIds(), (FlatSet<qint64> { 5, 9 }));
    EXPECT_EQ(relations()->relationsOfRoom(9).userIds(), (FlatSet<qint64> { 1, 8 }));
    EXPECT_EQ(relations()->allUserToRoomRelations().size(), 5);

    // The setup makes no moderators.
    EXPECT_TRUE(relations()->moderatorUserIdsOfRoom(5).isEmpty());
    relations()->updateUserToRoomRelation(relation(4, 5, true));
    relations()->updateUserToRoomRelation(relation(1, 5, true));
    // User 8 moderates room 9, so it is not counted for room 5.
    relations()->updateUserToRoomRelation(relation(8, 9, true));
    EXPECT_EQ(relations()->moderatorUserIdsOfRoom(5), (FlatSet<qint64> { 1, 4 }));
}

// A listener that changes the domain while an event is delivered: its
// change is stored and announced before the outer emission goes on, and
// what it reads already holds the change being announced.
TEST_F(UserToRoomRelationEngineTest, ListenersMayCallTheEngineDuringAnEmission)
{
    bool sawStoredRelation = false;
    // The listener runs inside the create's emission; finding the pair already stored shows that
    // the write comes before the event.
    recorder().onEvent = [&](const EngineEvent& event) {
        if (event.type() == EngineEvent::UserToRoomRelationCreated) {
            sawStoredRelation = !relations()->userToRoomRelation(3, 9).isNull();
            // This nested update is stored and fully announced before the outer Created event goes
            // on to later listeners.
            relations()->updateUserToRoomRelation(relation(3, 9, true));
        }
    };
    // Connected after the recorder: it sees the inner event first.
    QStringList laterListener;
    // The recorder logs Created before its handler runs the nested update, while this later
    // listener gets the nested Updated first and Created only afterwards, so the two orders are
    // reversed.
    QObject::connect(engine(), &Engine::engineEvent,
        [&](const EngineEvent& event) { laterListener.append(EngineEvent::typeName(event.type())); });

    relations()->createUserToRoomRelation(relation(3, 9));

    EXPECT_TRUE(sawStoredRelation);
    EXPECT_EQ(recorder().typeNames(),
        (QStringList { "UserToRoomRelationCreatedEngineEvent", "UserToRoomRelationUpdatedEngineEvent" }));
    EXPECT_EQ(laterListener,
        (QStringList { "UserToRoomRelationUpdatedEngineEvent", "UserToRoomRelationCreatedEngineEvent" }));
    // The nested update's moderator flag is what remains stored.
    EXPECT_TRUE(relations()->userToRoomRelation(3, 9).properties().isModerator());
}

TEST_F(UserToRoomRelationEngineTest, DeletingTheEngineDeletesTheStorageBeforeTheEntityEngines)
{
    QStringList destroyed;
    // Each destroyed signal appends its name as the object goes, giving the order of deletion.
    QObject::connect(storage(), &QObject::destroyed, [&] { destroyed.append("storage"); });
    QObject::connect(relations(), &QObject::destroyed, [&] { destroyed.append("relations"); });
    QObject::connect(
        engine()->serverPropertyEngine(), &QObject::destroyed, [&] { destroyed.append("properties"); });
    close();
    EXPECT_EQ(destroyed, (QStringList { "storage", "relations", "properties" }));
}

// A storage error raised inside a listener leaves through the emission and
// the operation to the caller (the application's event dispatch); the write
// before the event stays, and the engine goes on working.
TEST_F(UserToRoomRelationEngineTest, AStorageErrorInAListenerReachesTheCaller)
{
    recorder().onEvent = [](const EngineEvent& event) {
        if (event.type() == EngineEvent::UserToRoomRelationCreated) {
            throw DataLayerException(QStringLiteral("Listener"), QStringLiteral("disk full"));
        }
    };
    // The exception leaves through the emission and the create, reaching this call.
    EXPECT_THROW(relations()->createUserToRoomRelation(relation(3, 9)), DataLayerException);
    // The create's write came before the event, so it stays.
    EXPECT_FALSE(relations()->userToRoomRelation(3, 9).isNull());

    // The handler throws only on Created, so this delete runs and is announced normally.
    relations()->deleteUserToRoomRelation(3, 9);
    EXPECT_EQ(recorder().typeNames(),
        (QStringList { "UserToRoomRelationCreatedEngineEvent", "UserToRoomRelationDeletedEngineEvent" }));
}
