// The two watchers that keep per-user state within the permissions: the
// sessions' intercom summaries, and the mark forcing a password change.
#include "EngineEvents.h"
#include "RoomEngine.h"
#include "ServerPropertyEngine.h"
#include "SessionTestSupport.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "permissions/GlobalPermissions.h"
#include "permissions/RoomPermissions.h"

#include <QSignalSpy>

#include <functional>

namespace {

// Keys of the permission rows.
constexpr int kIntercomListen = 14;
constexpr int kIntercomTalk = 15;
constexpr int kSendNudge = 19;
// The rows below show that only a turn of kCanChangePassword to Denied clears the forced marks;
// kCanCreatePublicRoom is the other key, whose turn to Denied must leave them alone.
constexpr int kCanChangePassword = 4;
constexpr int kCanCreatePublicRoom = 2;

// Fills only the listen and talk sets; the last two sets stay empty, so the rows compare these two
// sets alone.
UserIntercomSummary summary(qint64 userId, FlatSet<qint64> listen, FlatSet<qint64> talk)
{
    return UserIntercomSummary(userId, listen, talk, {}, {});
}

// Sets one key on a default-constructed RoomPermissions, so a row that uses it changes that key
// alone and every other key keeps its default state.
RoomPermissions roomPermissionsWith(int key, PermissionState state)
{
    RoomPermissions permissions;
    permissions.setStateOfKey(key, state);
    return permissions;
}

// The world of the parameterised intercom rows. Sessions are started only by startSessions, after
// a row's prepare step, so a permission set in prepare is already in place when the summaries are
// published.
class IntercomWatcherFixture : public session_test::SessionServerFixture
{
public:
    using SessionServerFixture::engine;

    // Administrator 1 and user 2 in public rooms 10 and 11, each with a
    // session that listens and talks in both.
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        startServer();
        addUser(1, true);
        addUser(2);
        addRoom(10, { 1, 2 });
        addRoom(11, { 1, 2 });
    }

    // Each session publishes a full summary, listening and talking in rooms 10 and 11, whatever
    // the permissions say. The watcher can only shrink it, so this is the widest starting point.
    void startSessions()
    {
        m_admin = createSession(1, ClientType::Windows);
        m_user = createSession(2, ClientType::Windows);
        m_admin->setUserIntercomSummary(summary(1, { 10, 11 }, { 10, 11 }));
        m_user->setUserIntercomSummary(summary(2, { 10, 11 }, { 10, 11 }));
    }

    // Replaces only the room's specific permissions and keeps the rest of the room as it was read.
    // The last-change time goes up by one.
    void setRoomPermissions(qint64 roomId, const RoomPermissions& permissions)
    {
        const Room room = engine()->roomEngine()->roomById(roomId);
        RoomProperties properties = room.properties();
        properties.setSpecificRoomPermissions(permissions);
        engine()->roomEngine()->updateRoom(Room(room.roomId(), room.roomType(), room.roomName(), properties,
            room.createdUtcMillis(), room.lastModifiedUtcMillis() + 1));
    }

    // Both stay null until startSessions, so a prepare step must not touch them.
    UserSession* m_admin = nullptr;
    UserSession* m_user = nullptr;
};

// One parameter row: an optional setup that runs before the summaries are published, the change
// under test, and the summary each session must hold afterwards.
struct IntercomRow
{
    const char* name;
    // Before the sessions publish their summaries.
    std::function<void(IntercomWatcherFixture&)> prepare;
    std::function<void(IntercomWatcherFixture&)> act;
    UserIntercomSummary admin;
    UserIntercomSummary user;
};

class UsersIntercomPermissionsChangeWatcherTest : public IntercomWatcherFixture,
                                                  public ::testing::WithParamInterface<IntercomRow>
{
};

TEST_P(UsersIntercomPermissionsChangeWatcherTest, SummariesShrinkToWhatIsStillAllowed)
{
    const IntercomRow& row = GetParam();
    IntercomWatcherFixture& world = *this;
    // prepare is null in every row but AdministratorFlagWithdrawn.
    if (row.prepare)
        row.prepare(world);
    world.startSessions();
    // The spies are attached after startSessions, so the first summaries that the sessions publish
    // are not counted as changes.
    QSignalSpy adminChanges(world.m_admin, &UserSession::userIntercomSummaryChanged);
    QSignalSpy userChanges(world.m_user, &UserSession::userIntercomSummaryChanged);
    // These copies decide how many change signals to expect: none if a row's expected summary
    // equals the summary from before, one otherwise.
    const UserIntercomSummary adminBefore = world.m_admin->userIntercomSummary();
    const UserIntercomSummary userBefore = world.m_user->userIntercomSummary();

    row.act(world);

    EXPECT_EQ(world.m_admin->userIntercomSummary(), row.admin);
    EXPECT_EQ(world.m_user->userIntercomSummary(), row.user);
    // One change per session whose summary shrank, none for the others.
    EXPECT_EQ(adminChanges.size(), row.admin == adminBefore ? 0 : 1);
    EXPECT_EQ(userChanges.size(), row.user == userBefore ? 0 : 1);
}

// The name generator returns each row's name, so every name must be unique and usable as a test
// name.
INSTANTIATE_TEST_SUITE_P(Rows, UsersIntercomPermissionsChangeWatcherTest,
    ::testing::Values(IntercomRow { "TalkDeniedByDefault", nullptr,
                          [](IntercomWatcherFixture& w) {
                              // Denying talk in the default permissions of public rooms takes both
                              // rooms out of user 2's talk set. Administrator 1's summary stays
                              // full.
                              w.engine()->serverPropertyEngine()->setBasicPublicRoomPermissions(
                                  roomPermissionsWith(kIntercomTalk, PermissionState::Denied));
                          },
                          summary(1, { 10, 11 }, { 10, 11 }), summary(2, { 10, 11 }, {}) },
        IntercomRow { "ANonIntercomDefaultChangesNoSummary", nullptr,
            [](IntercomWatcherFixture& w) {
                w.engine()->serverPropertyEngine()->setBasicPublicRoomPermissions(
                    roomPermissionsWith(kSendNudge, PermissionState::Denied));
            },
            summary(1, { 10, 11 }, { 10, 11 }), summary(2, { 10, 11 }, { 10, 11 }) },
        IntercomRow { "AMemberRemovedFromARoom", nullptr,
            [](IntercomWatcherFixture& w) {
                // Only user 2 leaves room 11, so room 11 drops out of both his sets and room 10
                // stays.
                w.engine()->userToRoomRelationEngine()->deleteUserToRoomRelation(2, 11);
            },
            summary(1, { 10, 11 }, { 10, 11 }), summary(2, { 10 }, { 10 }) },
        IntercomRow { "TheRoomsOwnLayerDeniesTalk", nullptr,
            [](IntercomWatcherFixture& w) {
                // The room's own layer denies talk in room 10 only: user 2 keeps talking in 11.
                w.setRoomPermissions(10, roomPermissionsWith(kIntercomTalk, PermissionState::Denied));
            },
            summary(1, { 10, 11 }, { 10, 11 }), summary(2, { 10, 11 }, { 11 }) },
        IntercomRow { "HisPersonalRoomLayerDeniesListening", nullptr,
            [](IntercomWatcherFixture& w) {
                // The personal layer of user 2 in room 10 denies listening only, so his talk set
                // stays {10, 11}.
                UserToRoomRelationProperties properties;
                properties.setPersonalRoomPermissions(
                    roomPermissionsWith(kIntercomListen, PermissionState::Denied));
                w.engine()->userToRoomRelationEngine()->updateUserToRoomRelation(
                    UserToRoomRelation(2, 10, properties));
            },
            summary(1, { 10, 11 }, { 10, 11 }), summary(2, { 11 }, { 10, 11 }) },
        // The room denied talk before; only the administrator's flag kept
        // him talking there. Nobody else's session is looked at.
        IntercomRow { "AdministratorFlagWithdrawn",
            [](IntercomWatcherFixture& w) {
                // Room 10 denies talk before the sessions start, yet startSessions still gives the
                // administrator talk in room 10.
                w.setRoomPermissions(10, roomPermissionsWith(kIntercomTalk, PermissionState::Denied));
            },
            [](IntercomWatcherFixture& w) {
                // User 1 is rewritten with the admin flag false. His talk set shrinks to {11}.
                // User 2's summary keeps talk in room 10 even though the room denies it, because
                // only the changed user is rechecked.
                const User u = w.engine()->userEngine()->userById(1);
                w.engine()->userEngine()->updateUser(User(u.userId(), u.userName(), u.passwordHash(),
                    u.status(), false, u.properties(), u.createdUtcMillis(), u.lastModifiedUtcMillis() + 1));
            },
            summary(1, { 10, 11 }, { 11 }), summary(2, { 10, 11 }, { 10, 11 }) },
        IntercomRow { "ReGrantingRestoresNothing", nullptr,
            [](IntercomWatcherFixture& w) {
                // Deny, then grant again: user 2's talk set stays empty. A summary that was shrunk
                // is not widened back by a later grant.
                ServerPropertyEngine* properties = w.engine()->serverPropertyEngine();
                properties->setBasicPublicRoomPermissions(
                    roomPermissionsWith(kIntercomTalk, PermissionState::Denied));
                properties->setBasicPublicRoomPermissions(
                    roomPermissionsWith(kIntercomTalk, PermissionState::Granted));
            },
            summary(1, { 10, 11 }, { 10, 11 }), summary(2, { 10, 11 }, {}) }),
    [](const ::testing::TestParamInfo<IntercomRow>& info) { return std::string(info.param.name); });

class CanUsersChangePasswordChangeWatcherTest : public session_test::SessionServerFixture
{
protected:
    // Users 2 and 3 are forced to change their passwords, user 4 is not.
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        startServer();
        for (const qint64 userId : { 2, 3, 4 }) {
            UserProperties properties;
            properties.setIsUserForcedToChangeItsPassword(userId != 4);
            engine()->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
                QStringLiteral("h"), UserStatus::Active, false, properties, 1, 1));
        }
    }

    // QList comparison depends on order. The expected lists below are in ascending id, so they
    // take allUsers to return users in that order.
    QList<qint64> forcedUserIds()
    {
        QList<qint64> ids;
        for (const User& user : engine()->userEngine()->allUsers()) {
            if (user.properties().isUserForcedToChangeItsPassword())
                ids.append(user.userId());
        }
        return ids;
    }
};

TEST_F(CanUsersChangePasswordChangeWatcherTest, OnlyATurnToDeniedClearsTheMarkOfTheForcedUsers)
{
    struct Row
    {
        const char* name;
        int key;
        PermissionState from;
        PermissionState to;
        QList<qint64> forcedAfter;
    };
    const Row rows[] = {
        { "Granted to Denied", kCanChangePassword, PermissionState::Granted, PermissionState::Denied, {} },
        { "Inherited to Denied", kCanChangePassword, PermissionState::Inherited, PermissionState::Denied,
            {} },
        { "Denied to Granted", kCanChangePassword, PermissionState::Denied, PermissionState::Granted,
            { 2, 3 } },
        { "another permission Denied", kCanCreatePublicRoom, PermissionState::Granted,
            PermissionState::Denied, { 2, 3 } },
    };
    ServerPropertyEngine* properties = engine()->serverPropertyEngine();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Setting the row's starting state first makes the later call a transition from row.from
        // to row.to.
        GlobalPermissions from;
        from.setStateOfKey(row.key, row.from);
        properties->setBasicGlobalPermissions(from);
        // The forced marks as the fixture made them.
        for (const qint64 userId : { 2, 3 }) {
            const User u = engine()->userEngine()->userById(userId);
            UserProperties forced = u.properties();
            forced.setIsUserForcedToChangeItsPassword(true);
            // The previous row may have cleared the marks. They are restored here, before the
            // counting connection exists, so these updates are not counted.
            engine()->userEngine()->updateUser(User(u.userId(), u.userName(), u.passwordHash(), u.status(),
                u.isAdmin(), forced, u.createdUtcMillis(), u.lastModifiedUtcMillis()));
        }
        ASSERT_EQ(forcedUserIds(), (QList<qint64> { 2, 3 }));
        QList<qint64> updated;
        // Counts only the UserUpdated events raised by the permission change. It is disconnected
        // right after, so the next row's restoring updates are not counted.
        const QMetaObject::Connection counting
            = QObject::connect(engine(), &Engine::engineEvent, [&updated](const EngineEvent& event) {
                  if (event.type() == EngineEvent::UserUpdated)
                      updated.append(static_cast<const UserUpdatedEngineEvent&>(event).user().userId());
              });

        GlobalPermissions to;
        to.setStateOfKey(row.key, row.to);
        properties->setBasicGlobalPermissions(to);

        QObject::disconnect(counting);
        // For example, in "Granted to Denied" no one stays forced and users 2 and 3 get one update
        // each. In "Denied to Granted" both stay forced and no update is raised.
        EXPECT_EQ(forcedUserIds(), row.forcedAfter);
        // A user who is not forced is never touched; the others only when
        // cleared.
        EXPECT_EQ(updated, row.forcedAfter.isEmpty() ? QList<qint64>({ 2, 3 }) : QList<qint64>());
    }
}

} // namespace
