// The users-to-rooms chart of a target user.
#include "UsersToRoomsChartBuilder.h"
#include "CascadeTestSupport.h"
#include "LogCapture.h"

using namespace engine_test;

namespace {

// Users are the keys of the user-to-last-modified map; the tests compare them with ascending
// lists.
QList<qint64> userIdsOf(const UsersToRoomsChart& chart)
{
    return chart.userIdToLastModifiedPairs().keys();
}

QList<qint64> roomIdsOf(const UsersToRoomsChart& chart)
{
    return chart.roomIdToLastModifiedPairs().keys();
}

// Renders each relation as user/room, in the order the chart holds them, so whole lists can be
// compared.
QStringList relationsOf(const UsersToRoomsChart& chart)
{
    QStringList pairs;
    for (const UserToRoomRelation& relation : chart.userToRoomRelations()) {
        pairs.append(QStringLiteral("%1/%2").arg(relation.userId()).arg(relation.roomId()));
    }
    return pairs;
}

} // namespace

// Users 1 to 6, 7 an administrator. Room 5: 1, 2, 3; room 6: 1, 3, 4; room
// 8: 7, 6. User 5 wrote in room 5 but is no member any more.
class UsersToRoomsChartBuilderTest : public CascadeFixture
{
protected:
    void SetUp() override
    {
        CascadeFixture::SetUp();
        for (const qint64 userId : { 1, 2, 3, 4, 5, 6 }) {
            addUser(userId);
        }
        // The second argument makes user 7 the administrator.
        addUser(7, true);
        for (const qint64 roomId : { 5, 6, 8 }) {
            addRoom(roomId);
        }
        for (const auto& [userId, roomId] : std::vector<std::pair<qint64, qint64>> {
                 { 1, 5 }, { 2, 5 }, { 3, 5 }, { 1, 6 }, { 3, 6 }, { 4, 6 }, { 7, 8 }, { 6, 8 } }) {
            addMember(userId, roomId);
        }
        // The only tie between user 5 and room 5 is this message, since user 5 has no membership.
        addMessage(10, 5, 5);
    }
    UsersToRoomsChart build(qint64 targetUserId)
    {
        // A fresh builder for each call.
        return UsersToRoomsChartBuilder(targetUserId, engine()).build();
    }
};

TEST_F(UsersToRoomsChartBuilderTest, MembersAndAuthorsOfTheTargetsRooms)
{
    // User 1 is in rooms 5 and 6, so room 8 and user 6, who shares neither, stay out.
    const UsersToRoomsChart chart = build(1);
    EXPECT_FALSE(chart.isNull());
    EXPECT_EQ(chart.targetUserId(), 1);
    // The former member 5 wrote in room 5; shared members are there once.
    EXPECT_EQ(userIdsOf(chart), (QList<qint64> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(roomIdsOf(chart), (QList<qint64> { 5, 6 }));
    // User 5 is in the chart but has no relation, since only memberships are listed; relations
    // come ordered by user, then room.
    EXPECT_EQ(relationsOf(chart), (QStringList { "1/5", "1/6", "2/5", "3/5", "3/6", "4/6" }));
    EXPECT_EQ(chart.userIdToLastModifiedPairs().value(2), 1);
}

TEST_F(UsersToRoomsChartBuilderTest, AnAdministratorKnowsEveryUserButOnlyHisRooms)
{
    // Every user is listed though 7 shares only room 8, with user 6.
    const UsersToRoomsChart chart = build(7);
    EXPECT_EQ(userIdsOf(chart), (QList<qint64> { 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ(roomIdsOf(chart), (QList<qint64> { 8 }));
    EXPECT_EQ(relationsOf(chart), (QStringList { "6/8", "7/8" }));
}

TEST_F(UsersToRoomsChartBuilderTest, AUserInNoRoomAndAMissingTarget)
{
    // Deleted straight through the DAO, which leaves user 4 in no room.
    storage()->userToRoomRelationDao()->deleteUserToRoomRelation(4, 6);
    const UsersToRoomsChart alone = build(4);
    // The target still appears with no rooms.
    EXPECT_EQ(userIdsOf(alone), (QList<qint64> { 4 }));
    EXPECT_TRUE(roomIdsOf(alone).isEmpty());
    EXPECT_TRUE(alone.userToRoomRelations().isEmpty());

    LogCapture log;
    const UsersToRoomsChart missing = build(99);
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { "\"User not found by userId=99.\"" }));
    // A missing target logs a critical line but still gives a non-null, empty chart.
    EXPECT_FALSE(missing.isNull());
    EXPECT_TRUE(userIdsOf(missing).isEmpty());
    EXPECT_TRUE(roomIdsOf(missing).isEmpty());
    EXPECT_TRUE(missing.userToRoomRelations().isEmpty());
}
