// Rooms: the checks of creation before any write, the private room of two
// users, the deletion and clearing cascades with their event order, and the
// rooms of a user.
#include "RoomEngine.h"
#include "CascadeTestSupport.h"
#include "LogCapture.h"
#include "UserToRoomRelationEngine.h"

#include <functional>
#include <vector>

using namespace engine_test;

namespace {

UserToRoomRelationSet members(qint64 roomId, const QList<qint64>& userIds)
{
    QList<UserToRoomRelation> relations;
    for (const qint64 userId : userIds) {
        relations.append(UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
    }
    return UserToRoomRelationSet(relations);
}

Room publicRoom(qint64 roomId, const QString& name = QStringLiteral("team"))
{
    return Room(roomId, RoomType::Public, name, RoomProperties(), 100, 200);
}

} // namespace

// Users 1 to 4 exist; no rooms.
class RoomEngineTest : public CascadeFixture
{
protected:
    void SetUp() override
    {
        CascadeFixture::SetUp();
        addUsers();
    }
    void addUsers()
    {
        for (const qint64 userId : { 1, 2, 3, 4 }) {
            addUser(userId);
        }
    }
    RoomEngine* rooms() { return engine()->roomEngine(); }
    UserToRoomRelationEngine* relations() { return engine()->userToRoomRelationEngine(); }
};

TEST_F(RoomEngineTest, CreateRoomChecksEverythingBeforeTheFirstWrite)
{
    struct Case
    {
        const char* name;
        Room room;
        UserToRoomRelationSet relations;
        QString criticalLine;
    };
    const std::vector<Case> cases = {
        { "null room", Room(), members(7, { 1 }), "Wrong room argument: \"Room[Null]\"" },
        { "no members", publicRoom(7), UserToRoomRelationSet(),
            "Wrong userToRoomRelations argument: is empty" },
        { "id in use", publicRoom(5), members(5, { 1 }), "Room already exists with roomId= 5" },
        // The second member is missing: not even the room is written.
        { "missing member", publicRoom(7), members(7, { 1, 9 }),
            "Wrong UserToRoomRelation: user not found by userId: 9" },
        { "member of another room", publicRoom(7), members(8, { 1 }),
            "Wrong UserToRoomRelation: userToRoomRelation.roomId() != room.roomId()" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openEmpty();
        addUsers();
        addRoom(5);
        LogCapture log;
        rooms()->createRoom(c.room, c.relations);
        const QStringList critical = log.texts(QtCriticalMsg);
        ASSERT_EQ(critical.size(), 1);
        EXPECT_TRUE(critical[0].startsWith(c.criticalLine)) << critical[0].toStdString();
        EXPECT_TRUE(recorder().texts().isEmpty());
        EXPECT_TRUE(rooms()->roomById(7).isNull());
        EXPECT_TRUE(relations()->relationsOfRoom(7).isEmpty());
        EXPECT_TRUE(relations()->relationsOfRoom(8).isEmpty());
    }
}

TEST_F(RoomEngineTest, CreateRoomStoresTheRoomAndItsFirstMembersWithOneEvent)
{
    rooms()->createRoom(publicRoom(7), members(7, { 1, 3 }));
    EXPECT_EQ(recorder().texts(), (QStringList { "RoomCreatedEngineEvent[m_roomId=7]" }));
    EXPECT_EQ(rooms()->roomById(7).roomName(), "team");
    EXPECT_EQ(relations()->userIdsOfRoom(7), (QList<qint64> { 1, 3 }));
}

TEST_F(RoomEngineTest, PrivateRoomOfTwoUsers)
{
    const qint64 expectedId = rooms()->nextRoomId() + 1;
    rooms()->createPrivateRoom(1, 2);
    const Room room = rooms()->privateRoomOfUsers(2, 1);
    ASSERT_FALSE(room.isNull());
    EXPECT_EQ(room.roomId(), expectedId);
    EXPECT_EQ(room.roomType(), RoomType::Private);
    EXPECT_TRUE(room.roomName().isEmpty());
    EXPECT_EQ(room.createdUtcMillis(), room.lastModifiedUtcMillis());
    EXPECT_EQ(relations()->userIdsOfRoom(room.roomId()), (QList<qint64> { 1, 2 }));
    EXPECT_FALSE(relations()->userToRoomRelation(1, room.roomId()).properties().isModerator());
    EXPECT_EQ(
        recorder().texts(), (QStringList { QString("RoomCreatedEngineEvent[m_roomId=%1]").arg(expectedId) }));

    // Again, either way round: refused, and no id is taken.
    recorder().clear();
    LogCapture log;
    const qint64 nextId = rooms()->nextRoomId();
    rooms()->createPrivateRoom(2, 1);
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { "Private room already exists" }));
    EXPECT_TRUE(recorder().texts().isEmpty());
    EXPECT_EQ(rooms()->nextRoomId(), nextId + 1);
}

TEST_F(RoomEngineTest, PrivateRoomRefusals)
{
    LogCapture log;
    // A missing other user: one quoted text, no id taken.
    const qint64 firstId = rooms()->nextRoomId();
    rooms()->createPrivateRoom(1, 9);
    EXPECT_EQ(rooms()->nextRoomId(), firstId + 1);
    // A missing requester is found by createRoom, after the id was taken.
    rooms()->createPrivateRoom(9, 1);
    EXPECT_EQ(log.texts(QtCriticalMsg),
        (QStringList {
            "\"User not found by user-id=9\"", "Wrong UserToRoomRelation: user not found by userId: 9" }));
    EXPECT_TRUE(recorder().texts().isEmpty());
    EXPECT_TRUE(rooms()->allRooms().isEmpty());
    // Taken since firstId: the check after the first call, the lost one, and
    // this one.
    EXPECT_EQ(rooms()->nextRoomId(), firstId + 3);
}

// A user has no private room with himself, so every call makes a new one
// (the permission checks refuse the request before it gets here).
TEST_F(RoomEngineTest, PrivateRoomWithHimselfIsNewOnEveryCall)
{
    rooms()->createPrivateRoom(3, 3);
    rooms()->createPrivateRoom(3, 3);
    EXPECT_EQ(recorder().typeNames(), (QStringList { "RoomCreatedEngineEvent", "RoomCreatedEngineEvent" }));
    const RoomSet own = rooms()->roomsOfUser(3);
    ASSERT_EQ(own.size(), 2);
    for (const Room& room : own) {
        EXPECT_EQ(relations()->userIdsOfRoom(room.roomId()), (QList<qint64> { 3 }));
    }
    EXPECT_TRUE(rooms()->privateRoomOfUsers(3, 3).isNull());
}

TEST_F(RoomEngineTest, PrivateRoomOfUsersIsTheSharedPrivateRoomOfLowestId)
{
    addRoom(4, RoomType::Public);
    addRoom(6, RoomType::Private);
    addRoom(8, RoomType::Private);
    addRoom(9, RoomType::Private);
    for (const auto& [userId, roomId] : std::vector<std::pair<qint64, qint64>> {
             { 1, 4 }, { 2, 4 }, { 1, 6 }, { 3, 6 }, { 1, 8 }, { 2, 8 }, { 1, 9 }, { 2, 9 } }) {
        addMember(userId, roomId);
    }
    EXPECT_EQ(rooms()->privateRoomOfUsers(2, 1).roomId(), 8);
    EXPECT_EQ(rooms()->privateRoomOfUsers(1, 3).roomId(), 6);
    // Public rooms only: none.
    addMember(4, 4);
    EXPECT_TRUE(rooms()->privateRoomOfUsers(2, 4).isNull());
    EXPECT_TRUE(rooms()->privateRoomOfUsers(2, 3).isNull());
}

TEST_F(RoomEngineTest, UpdateRoom)
{
    addRoom(5);
    rooms()->updateRoom(publicRoom(5, "renamed"));
    EXPECT_EQ(rooms()->roomById(5).roomName(), "renamed");

    LogCapture log;
    rooms()->updateRoom(publicRoom(6));
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { "\"Room not found by roomId=6.\"" }));
    EXPECT_TRUE(rooms()->roomById(6).isNull());
    EXPECT_EQ(recorder().texts(), (QStringList { "RoomUpdatedEngineEvent[m_roomId=5]" }));
}

// Room 5 has members 3, 1 and 2, messages 10 (user 1, attachment 20) and its
// comment 11 (user 3, attachment 21); room 6 has member 1 and message 12
// with attachment 22.
TEST_F(RoomEngineTest, DeleteRoomRemovesItsContentThenMembersThenTheRoom)
{
    addRoom(5);
    addRoom(6);
    for (const qint64 userId : { 3, 1, 2 }) {
        addMember(userId, 5);
    }
    addMember(1, 6);
    addMessage(10, 1, 5);
    addMessage(11, 3, 5, 10);
    addMessage(12, 1, 6);
    addAttachment(20, 10, 5);
    addAttachment(21, 11, 5);
    addAttachment(22, 12, 6);

    LogCapture log;
    rooms()->deleteRoom(5);
    EXPECT_EQ(eventDigests(recorder()),
        (QStringList { "upload task deleted 20", "upload task deleted 21", "download task deleted 20",
            "download task deleted 21",
            "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=5, m_usersToNotify={1,2,3}]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=2, m_roomId=5, m_usersToNotify={1,2,3}]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=3, m_roomId=5, m_usersToNotify={1,2,3}]",
            "RoomDeletedEngineEvent[m_roomId=5, m_deletedAttachmentIds.size()=2, "
            "m_usersToNotify={1,2,3}]" }));
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
    EXPECT_EQ(log.texts(QtDebugMsg).size(), 2);
    EXPECT_TRUE(log.texts(QtDebugMsg)[1].startsWith("Room deleted successfully: \"Room["))
        << log.texts(QtDebugMsg)[1].toStdString();

    EXPECT_TRUE(rooms()->roomById(5).isNull());
    EXPECT_FALSE(messageExists(10) || messageExists(11) || attachmentExists(20) || attachmentExists(21));
    EXPECT_TRUE(relations()->relationsOfRoom(5).isEmpty());
    // The other room is untouched.
    EXPECT_TRUE(messageExists(12) && attachmentExists(22));
    EXPECT_EQ(taskCount(), 2);
    EXPECT_EQ(relations()->userIdsOfRoom(6), (QList<qint64> { 1 }));
}

TEST_F(RoomEngineTest, DeleteRoomEventCarriesTheAttachmentIdsAscending)
{
    addRoom(5);
    addMessage(10, 1, 5);
    addAttachment(31, 10, 5);
    addAttachment(30, 10, 5);
    std::optional<QList<qint64>> deletedAttachmentIds;
    recorder().onEvent = [&](const EngineEvent& event) {
        if (event.type() == EngineEvent::RoomDeleted) {
            deletedAttachmentIds = static_cast<const RoomDeletedEngineEvent&>(event).deletedAttachmentIds();
        }
    };
    rooms()->deleteRoom(5);
    EXPECT_EQ(deletedAttachmentIds, (QList<qint64> { 30, 31 }));
}

TEST_F(RoomEngineTest, DeleteOrClearAMissingRoom)
{
    LogCapture log;
    rooms()->deleteRoom(5);
    rooms()->clearChatHistory(5, TimeRange(0, 5000));
    EXPECT_EQ(log.texts(QtCriticalMsg),
        (QStringList { "\"Room not found by roomId=5.\"", "\"Room not found by roomId=5.\"" }));
    EXPECT_TRUE(recorder().texts().isEmpty());
}

// Room 5, members 1 and 2: main-thread messages 8 (t=500), 10 (t=1000) with
// comments 11 and 12, 14 (t=1500), 16 (t=3000) with comment 17; attachment
// 20 on comment 11, 21 on 14, 22 on 16.
class ClearChatHistoryTest : public RoomEngineTest
{
protected:
    void SetUp() override
    {
        RoomEngineTest::SetUp();
        addRoom(5);
        addMember(1, 5);
        addMember(2, 5);
        addMessage(8, 1, 5, 0, 500);
        addMessage(10, 1, 5, 0, 1000);
        addMessage(11, 2, 5, 10, 1100);
        addMessage(12, 1, 5, 10, 1200);
        addMessage(14, 2, 5, 0, 1500);
        addMessage(16, 1, 5, 0, 3000);
        addMessage(17, 2, 5, 16, 1400);
        addAttachment(20, 11, 5);
        addAttachment(21, 14, 5);
        addAttachment(22, 16, 5);
    }
    QList<qint64> remainingMessages()
    {
        QList<qint64> ids;
        for (const qint64 id : { 8, 10, 11, 12, 14, 16, 17 }) {
            if (messageExists(id)) {
                ids.append(id);
            }
        }
        return ids;
    }
};

TEST_F(ClearChatHistoryTest, DeletesTheMainThreadMessagesOfThePeriodWithTheirComments)
{
    rooms()->clearChatHistory(5, TimeRange(1000, 2000));
    EXPECT_EQ(eventDigests(recorder()),
        (QStringList { "upload task deleted 20", "upload task deleted 21", "download task deleted 20",
            "download task deleted 21",
            "ChatHistoryClearedEngineEvent[m_roomId=5, m_deletedAttachmentIds.size()=2, "
            "m_usersToNotify={1,2}]" }));
    // Comment 17 was written inside the period, but its message was not.
    EXPECT_EQ(remainingMessages(), (QList<qint64> { 8, 16, 17 }));
    EXPECT_FALSE(attachmentExists(20) || attachmentExists(21));
    EXPECT_TRUE(attachmentExists(22));
    EXPECT_EQ(taskCount(), 2);
    EXPECT_EQ(relations()->userIdsOfRoom(5), (QList<qint64> { 1, 2 }));
}

TEST_F(ClearChatHistoryTest, APeriodWithoutMainThreadMessagesChangesNothing)
{
    for (const TimeRange& period : { TimeRange(1600, 2000), TimeRange(5000, 6000), TimeRange(0, 400) }) {
        rooms()->clearChatHistory(5, period);
    }
    EXPECT_TRUE(recorder().texts().isEmpty());
    EXPECT_EQ(remainingMessages(), (QList<qint64> { 8, 10, 11, 12, 14, 16, 17 }));
}

TEST_F(ClearChatHistoryTest, WholeHistory)
{
    rooms()->clearChatHistory(5, TimeRange(0, 10000));
    EXPECT_TRUE(remainingMessages().isEmpty());
    EXPECT_EQ(recorder().typeNames().last(), "ChatHistoryClearedEngineEvent");
    EXPECT_EQ(taskCount(), 0);
    EXPECT_FALSE(rooms()->roomById(5).isNull());
}

TEST_F(RoomEngineTest, RoomsOfAUser)
{
    addRoom(5, RoomType::Public);
    addRoom(6, RoomType::Private);
    addRoom(7, RoomType::Private);
    addRoom(8, RoomType::Public);
    for (const auto& [userId, roomId] :
        std::vector<std::pair<qint64, qint64>> { { 1, 5 }, { 1, 6 }, { 1, 7 }, { 2, 7 }, { 2, 8 } }) {
        addMember(userId, roomId);
    }
    EXPECT_EQ(rooms()->roomsOfUser(1).roomIds(), (FlatSet<qint64> { 5, 6, 7 }));
    EXPECT_EQ(rooms()->roomsOfUserByRoomType(1, RoomType::Private).roomIds(), (FlatSet<qint64> { 6, 7 }));
    EXPECT_EQ(rooms()->roomIdsOfUserByRoomType(2, RoomType::Public), (QList<qint64> { 8 }));
    EXPECT_TRUE(rooms()->roomIdsOfUserByRoomType(3, RoomType::Public).isEmpty());
    EXPECT_TRUE(rooms()->isRoomOfUser(2, 7));
    EXPECT_FALSE(rooms()->isRoomOfUser(2, 5));
    for (const qint64 roomId : { 5, 6, 7, 8, 9 }) {
        EXPECT_FALSE(rooms()->isRoomOfUser(3, roomId));
    }
    EXPECT_EQ(rooms()->roomsByRoomIds({ 8, 5, 99, 5 }).roomIds(), (FlatSet<qint64> { 5, 8 }));
    EXPECT_EQ(rooms()->allRooms().size(), 4);
    EXPECT_TRUE(rooms()->roomById(99).isNull());
}
