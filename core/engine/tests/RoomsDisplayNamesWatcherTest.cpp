// Room names as each viewer sees them, kept current from the engine's
// events.
#include "RoomsDisplayNamesWatcher.h"
#include "EngineTestSupport.h"
#include "LogCapture.h"
#include "RoomEngine.h"
#include "UserEngine.h"

#include <vector>

using namespace engine_test;

// Users 1 to 4. Private room 6: 1 and 2. Public room 5 "team": 1, 2, 3.
// Public room 7 without a name: 3 and 4.
class RoomsDisplayNamesWatcherTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        for (const qint64 userId : { 1, 2, 3, 4 }) {
            addUser(userId);
        }
        // Rooms go straight into the storage's room DAO, not through the room engine. Room 5 is
        // the only one with a name; 6 and 7 are created with an empty name.
        storage()->roomDao()->insertOrReplaceRoom(Room(5, RoomType::Public, "team", RoomProperties(), 1, 1));
        storage()->roomDao()->insertOrReplaceRoom(Room(6, RoomType::Private, "", RoomProperties(), 1, 1));
        storage()->roomDao()->insertOrReplaceRoom(Room(7, RoomType::Public, "", RoomProperties(), 1, 1));
        for (const auto& [userId, roomId] : std::vector<std::pair<qint64, qint64>> {
                 { 1, 6 }, { 2, 6 }, { 1, 5 }, { 2, 5 }, { 3, 5 }, { 3, 7 }, { 4, 7 } }) {
            addMember(userId, roomId);
        }
        // The watcher is taken only after users, rooms and members exist. Every later call to
        // instance() for this engine must give back this same object, as OneWatcherPerEngine
        // checks.
        m_watcher = RoomsDisplayNamesWatcher::instance(engine());
        QObject::connect(m_watcher, &RoomsDisplayNamesWatcher::roomDisplayNameChanged,
            [this](qint64 roomId, qint64 myUserId) {
                // Each signal becomes "roomId/viewerId", so room 6 for viewer 1 reads "6/1". Tests
                // compare the whole list, so both the count and the order of signals matter.
                m_signals.append(QStringLiteral("%1/%2").arg(roomId).arg(myUserId));
            });
    }
    // Rebuilds the User with every field copied except the nickname, then goes through the user
    // engine's updateUser, so the watcher learns of the change from an engine event.
    void setNickname(qint64 userId, const QString& nickname)
    {
        User user = engine()->userEngine()->userById(userId);
        UserProperties properties = user.properties();
        properties.setNickname(nickname);
        engine()->userEngine()->updateUser(
            User(user.userId(), user.userName(), user.passwordHash(), user.status(), user.isAdmin(),
                properties, user.createdUtcMillis(), user.lastModifiedUtcMillis()));
    }

    RoomsDisplayNamesWatcher* m_watcher = nullptr;
    QStringList m_signals;
};

TEST_F(RoomsDisplayNamesWatcherTest, OneWatcherPerEngine)
{
    EXPECT_EQ(RoomsDisplayNamesWatcher::instance(engine()), m_watcher);
    EXPECT_EQ(m_watcher->parent(), engine());
    EXPECT_EQ(m_watcher->objectName(), "RoomsDisplayNamesWatcher");
}

TEST_F(RoomsDisplayNamesWatcherTest, NamesByRoomAndViewer)
{
    struct Case
    {
        qint64 roomId;
        qint64 viewer;
        QString name;
    };
    // Users show as "u" plus their id. A private room seen by a member shows the other member. The
    // same room seen by a non-member, viewer 3 here, joins both members with ", ". A named public
    // room shows its name to members and non-members alike.
    const std::vector<Case> cases = {
        { 6, 1, "u2" }, { 6, 2, "u1" }, // the other member
        { 6, 3, "u1, u2" }, // a private room seen from outside
        { 5, 4, "team" }, { 5, 1, "team" }, { 7, 3, "u3, u4" }, // no name: every member, the viewer too
    };
    for (const Case& c : cases) {
        // Tags any failing expectation with "room/viewer", for example "6/3".
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.roomId).arg(c.viewer).toStdString());
        EXPECT_EQ(m_watcher->roomDisplayName(c.roomId, c.viewer), c.name);
    }
}

TEST_F(RoomsDisplayNamesWatcherTest, ANicknameChangesTheOtherMembersView)
{
    EXPECT_EQ(m_watcher->roomDisplayName(6, 1), "u2");
    EXPECT_EQ(m_watcher->roomDisplayName(6, 2), "u1");
    // The nickname " Bee " is shown trimmed as "Bee". Only viewer 1 sees user 2 in room 6. Viewer
    // 2's answer "u1" does not change, and room 5 is named, so the single signal is "6/1".
    setNickname(2, " Bee ");
    EXPECT_EQ(m_signals, (QStringList { "6/1" }));
    EXPECT_EQ(m_watcher->roomDisplayName(6, 1), "Bee");
    EXPECT_EQ(m_watcher->roomDisplayName(6, 2), "u1");
}

// Signals go out in the reverse order of the members; a viewer who never
// asked gets none.
TEST_F(RoomsDisplayNamesWatcherTest, ARenameSignalsEveryViewerWhoAsked)
{
    // Viewers 1, 3 and 4 ask so each has a kept answer for room 5; viewer 2 never asks.
    m_watcher->roomDisplayName(5, 1);
    m_watcher->roomDisplayName(5, 3);
    m_watcher->roomDisplayName(5, 4); // not a member: kept, never refreshed
    engine()->roomEngine()->updateRoom(Room(5, RoomType::Public, "crew", RoomProperties(), 1, 2));
    // Viewer 4 asked but is not a member, so it gets no signal and keeps "team". Viewer 2 never
    // asked and gets no signal, yet it reads "crew" because its answer is worked out when first
    // requested.
    EXPECT_EQ(m_signals, (QStringList { "5/3", "5/1" }));
    EXPECT_EQ(m_watcher->roomDisplayName(5, 1), "crew");
    EXPECT_EQ(m_watcher->roomDisplayName(5, 2), "crew");
    EXPECT_EQ(m_watcher->roomDisplayName(5, 4), "team");

    // An update that changes no name signals nothing.
    m_signals.clear();
    // The name stays "crew" and only the last constructor argument moves from 2 to 3, so no
    // viewer's answer changes.
    engine()->roomEngine()->updateRoom(Room(5, RoomType::Public, "crew", RoomProperties(), 1, 3));
    EXPECT_TRUE(m_signals.isEmpty());
}

TEST_F(RoomsDisplayNamesWatcherTest, APrivateRoomLeftByTheOtherMemberShowsItsId)
{
    // The membership row is removed straight in storage. Room 6 is then left with member 1 only,
    // and its name falls back to the room id, "6".
    storage()->userToRoomRelationDao()->deleteUserToRoomRelation(2, 6);
    EXPECT_EQ(m_watcher->roomDisplayName(6, 1), "6");
}

TEST_F(RoomsDisplayNamesWatcherTest, ADeletedRoomIsForgottenAndThenShowsItsId)
{
    EXPECT_EQ(m_watcher->roomDisplayName(5, 1), "team");
    // Deleting the room sends no display-name signal, even though viewer 1 had an answer kept.
    engine()->roomEngine()->deleteRoom(5);
    EXPECT_TRUE(m_signals.isEmpty());
    LogCapture log;
    // The kept answer was dropped with the room, so this read looks the room up again. It logs one
    // critical line, the message in double quotes, and falls back to the id "5".
    EXPECT_EQ(m_watcher->roomDisplayName(5, 1), "5");
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { "\"Room not found by roomId=5.\"" }));
    // That answer is kept like any other.
    EXPECT_EQ(m_watcher->roomDisplayName(5, 1), "5");
    // Still one critical line: the second read came from the kept "5", not from a new lookup.
    EXPECT_EQ(log.texts(QtCriticalMsg).size(), 1);
}
