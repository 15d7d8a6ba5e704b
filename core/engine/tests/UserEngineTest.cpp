// Users: creation and change with one name per normalised form, the
// deletion cascade with its event order (also with a preserved session),
// the delayed deletion and its cancellation, and the reads.
#include "UserEngine.h"
#include "CascadeTestSupport.h"
#include "LogCapture.h"
#include "RoomEngine.h"
#include "UserPictureEngine.h"
#include "UserSessionSnapshotEngine.h"
#include "UserToRoomRelationEngine.h"
#include "impl/UserEngineImpl.h"

#include <QEventLoop>
#include <QTimer>

#include <vector>

using namespace engine_test;

namespace {

User user(qint64 userId, const QString& userName, UserStatus status = UserStatus::Active,
    bool isAdmin = false, const QStringList& emailAddresses = {})
{
    UserProperties properties;
    properties.setEmailAddresses(emailAddresses);
    return User(userId, userName, QStringLiteral("hash"), status, isAdmin, properties, 100, 200);
}

} // namespace

class UserEngineTest : public CascadeFixture
{
protected:
    UserEngine* users() { return engine()->userEngine(); }

    // Runs the event loop until the user's deletion is announced; false when
    // it is not within a generous bound (a hang, not a measurement).
    bool waitForUserDeleted(qint64 userId)
    {
        QEventLoop loop;
        bool deleted = false;
        const auto connection
            = QObject::connect(engine(), &Engine::engineEvent, [&](const EngineEvent& event) {
                  if (event.type() == EngineEvent::UserDeleted
                      && static_cast<const UserDeletedEngineEvent&>(event).userId() == userId) {
                      deleted = true;
                      loop.quit();
                  }
              });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        return deleted;
    }
};

TEST_F(UserEngineTest, CreateAndUpdate)
{
    users()->createUser(user(1, "dana"));
    users()->updateUser(user(1, "dana", UserStatus::Suspended));
    EXPECT_EQ(users()->userById(1).status(), UserStatus::Suspended);
    EXPECT_EQ(recorder().texts(), (QStringList { "UserCreatedEngineEvent[]", "UserUpdatedEngineEvent[]" }));

    // Refusals write nothing and announce nothing.
    recorder().clear();
    LogCapture log;
    users()->createUser(user(1, "other"));
    users()->updateUser(user(2, "bob"));
    EXPECT_EQ(log.texts(QtCriticalMsg),
        (QStringList { "User already exists with userId= 1", "\"User not found by userId=2.\"" }));
    EXPECT_EQ(users()->userById(1).userName(), "dana");
    EXPECT_TRUE(users()->userById(2).isNull());
    EXPECT_TRUE(recorder().texts().isEmpty());
}

TEST_F(UserEngineTest, UpdateCarriesTheOldAndTheNewUser)
{
    users()->createUser(user(1, "dana"));
    User before;
    User after;
    recorder().onEvent = [&](const EngineEvent& event) {
        if (event.type() == EngineEvent::UserUpdated) {
            before = static_cast<const UserUpdatedEngineEvent&>(event).oldUser();
            after = static_cast<const UserUpdatedEngineEvent&>(event).user();
        }
    };
    users()->updateUser(user(1, "dana2"));
    EXPECT_EQ(before.userName(), "dana");
    EXPECT_EQ(after.userName(), "dana2");
}

// Names are told apart as the validator stores them, in lower case: a name
// that differs from a stored one only in letter case is taken.
TEST_F(UserEngineTest, OneUserPerNormalisedName)
{
    users()->createUser(user(1, "admin"));
    users()->createUser(user(2, "Bob"));
    recorder().clear();
    LogCapture log;
    users()->createUser(user(3, "Admin"));
    users()->createUser(user(4, "BOB"));
    users()->updateUser(user(2, "ADMIN"));
    EXPECT_EQ(log.texts(QtCriticalMsg),
        (QStringList { "User name already taken: \"Admin\"", "User name already taken: \"BOB\"",
            "User name already taken: \"ADMIN\"" }));
    EXPECT_TRUE(recorder().texts().isEmpty());
    EXPECT_TRUE(users()->userById(3).isNull());
    EXPECT_EQ(users()->userById(2).userName(), "Bob");

    // A user may change the case of his own name.
    users()->updateUser(user(2, "bob"));
    EXPECT_EQ(users()->userById(2).userName(), "bob");

    struct Case
    {
        QString lookedUp;
        qint64 userId;
    };
    for (const Case& c : std::vector<Case> { { "admin", 1 }, { "ADMIN", 1 }, { "Bob", 2 }, { "carol", 0 } }) {
        SCOPED_TRACE(c.lookedUp.toStdString());
        EXPECT_EQ(users()->userByNormalizedUserName(c.lookedUp).userId(), c.userId);
    }
    // The exact lookup stays exact.
    EXPECT_TRUE(users()->userByUserName("ADMIN").isNull());
}

// A mixed-case name stored before names were normalised still blocks its
// other spellings.
TEST_F(UserEngineTest, AStoredMixedCaseNameBlocksItsOtherSpellings)
{
    storage()->userDao()->insertOrReplaceUser(user(1, "MacLeod"));
    EXPECT_EQ(users()->userByNormalizedUserName("macleod").userId(), 1);
    EXPECT_EQ(users()->userByNormalizedUserName("MACLEOD").userId(), 1);
    LogCapture log;
    users()->createUser(user(2, "macleod"));
    EXPECT_TRUE(users()->userById(2).isNull());
}

TEST_F(UserEngineTest, NormalizedUserNameLowersAsciiLettersOnly)
{
    EXPECT_EQ(UserEngine::normalizedUserName("Dana_O'Neil-2"), "dana_o'neil-2");
    EXPECT_EQ(UserEngine::normalizedUserName(QString::fromUtf8("ÄÖ")), QString::fromUtf8("ÄÖ"));
}

// User 1 (the one deleted) is in private rooms 6 (with 2) and 7 (with 3) and
// in public room 5 (with 2 and 3); user 4 is an administrator in no room.
// User 1 wrote 10 (attachment 20) in room 5 and 12 (attachment 22) in room
// 6; user 2 wrote 11 in room 5, a comment under 10, and 13 in room 6
// (attachment 23). User 1 has a picture and two preserved sessions; user 2
// one session.
class UserDeletionTest : public UserEngineTest
{
protected:
    void SetUp() override
    {
        UserEngineTest::SetUp();
        for (const qint64 userId : { 1, 2, 3 }) {
            addUser(userId);
        }
        addUser(4, true);
        addRoom(5, RoomType::Public);
        addRoom(6, RoomType::Private);
        addRoom(7, RoomType::Private);
        for (const auto& [userId, roomId] : std::vector<std::pair<qint64, qint64>> {
                 { 1, 5 }, { 2, 5 }, { 3, 5 }, { 1, 6 }, { 2, 6 }, { 1, 7 }, { 3, 7 } }) {
            addMember(userId, roomId);
        }
        addMessage(10, 1, 5);
        addMessage(11, 2, 5, 10);
        addMessage(12, 1, 6);
        addMessage(13, 2, 6);
        addAttachment(20, 10, 5);
        addAttachment(22, 12, 6);
        addAttachment(23, 13, 6);
        addPicture(1);
        addSnapshot("session-a", 1);
        addSnapshot("session-b", 1);
        addSnapshot("session-c", 2);
    }
};

TEST_F(UserDeletionTest, EventsComeInCascadeOrderAndTheUserGoesLast)
{
    LogCapture log;
    users()->deleteUser(1);
    EXPECT_EQ(eventDigests(recorder()),
        (QStringList { // The tasks of the user's own attachments.
            "upload task deleted 20", "upload task deleted 22", "download task deleted 20",
            "download task deleted 22",
            // Private room 6: what is left of its content, its members, itself.
            "upload task deleted 23", "download task deleted 23",
            "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=6, m_usersToNotify={1,2}]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=2, m_roomId=6, m_usersToNotify={1,2}]",
            "RoomDeletedEngineEvent[m_roomId=6, m_deletedAttachmentIds.size()=1, m_usersToNotify={1,2}]",
            // Private room 7.
            "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=7, m_usersToNotify={1,3}]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=3, m_roomId=7, m_usersToNotify={1,3}]",
            "RoomDeletedEngineEvent[m_roomId=7, m_deletedAttachmentIds.size()=0, m_usersToNotify={1,3}]",
            // The remaining membership.
            "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=5, m_usersToNotify={1,2,3}]",
            "UserPictureDeletedEngineEvent[m_userId=1]",
            // Administrators and everyone who shared a room, taken before.
            "UserDeletedEngineEvent[m_userId=1, m_deletedAttachmentIds.size()=2, "
            "m_usersToNotify={1,2,3,4}]" }));
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
}

// The user's preserved sessions reference the user row; they go before it,
// so the deletion completes and the last event is announced.
TEST_F(UserDeletionTest, LeavesNothingThatReferencesTheUser)
{
    users()->deleteUser(1);
    EXPECT_TRUE(users()->userById(1).isNull());
    EXPECT_EQ(recorder().typeNames().last(), "UserDeletedEngineEvent");
    EXPECT_FALSE(messageExists(10) || messageExists(12) || messageExists(13));
    EXPECT_FALSE(attachmentExists(20) || attachmentExists(22) || attachmentExists(23));
    EXPECT_EQ(taskCount(), 0);
    EXPECT_TRUE(engine()->roomEngine()->roomById(6).isNull());
    EXPECT_TRUE(engine()->roomEngine()->roomById(7).isNull());
    EXPECT_TRUE(engine()->userPictureEngine()->userPicture(1).isNull());
    // Others' messages in public rooms stay, also comments under the
    // deleted user's messages; so does the public room.
    EXPECT_TRUE(messageExists(11));
    EXPECT_EQ(engine()->userToRoomRelationEngine()->userIdsOfRoom(5), (QList<qint64> { 2, 3 }));
    const QList<UserSessionSnapshot> snapshots
        = engine()->userSessionSnapshotEngine()->takeAllUserSessionSnapshots();
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots[0].userSessionId(), "session-c");
}

TEST_F(UserDeletionTest, TheDeletedAttachmentIdsAreTheUsersOwn)
{
    QList<qint64> deletedAttachmentIds;
    recorder().onEvent = [&](const EngineEvent& event) {
        if (event.type() == EngineEvent::UserDeleted) {
            deletedAttachmentIds = static_cast<const UserDeletedEngineEvent&>(event).deletedAttachmentIds();
        }
    };
    users()->deleteUser(1);
    EXPECT_EQ(deletedAttachmentIds, (QList<qint64> { 20, 22 }));
}

TEST_F(UserDeletionTest, AUserWithoutAnythingAndAMissingUser)
{
    users()->deleteUser(4);
    EXPECT_EQ(recorder().texts(),
        (QStringList { "UserPictureDeletedEngineEvent[m_userId=4]",
            "UserDeletedEngineEvent[m_userId=4, m_deletedAttachmentIds.size()=0, m_usersToNotify={4}]" }));
    recorder().clear();
    LogCapture log;
    users()->deleteUser(4);
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { "\"User not found by userId=4.\"" }));
    EXPECT_TRUE(recorder().texts().isEmpty());
}

TEST_F(UserDeletionTest, DeletionInProgressDeletesTheUserLater)
{
    users()->updateUser(user(3, "u3", UserStatus::DeletionInProgress));
    // At once only the change; the deletion is its own event-loop turn.
    EXPECT_EQ(recorder().typeNames(), (QStringList { "UserUpdatedEngineEvent" }));
    EXPECT_FALSE(users()->userById(3).isNull());
    ASSERT_TRUE(waitForUserDeleted(3));
    EXPECT_TRUE(users()->userById(3).isNull());
    EXPECT_TRUE(engine()->roomEngine()->roomById(7).isNull());
}

// Set back to Suspended within the delay, the user stays. User 2's deletion,
// asked for later, shows that user 3's delay has passed.
TEST_F(UserDeletionTest, ADeletionSetBackWithinTheDelayKeepsTheUser)
{
    LogCapture log;
    users()->updateUser(user(3, "u3", UserStatus::DeletionInProgress));
    users()->updateUser(user(3, "u3", UserStatus::Suspended));
    users()->updateUser(user(2, "u2", UserStatus::DeletionInProgress));
    ASSERT_TRUE(waitForUserDeleted(2));
    EXPECT_FALSE(users()->userById(3).isNull());
    EXPECT_EQ(users()->userById(3).status(), UserStatus::Suspended);
    const QStringList debugLines = log.texts(QtDebugMsg);
    EXPECT_TRUE(std::any_of(debugLines.begin(), debugLines.end(),
        [](const QString& line) { return line.startsWith("User deletion cancelled: \"User["); }));
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
}

TEST_F(UserDeletionTest, DestroyingTheEngineDropsAPendingDeletion)
{
    users()->updateUser(user(3, "u3", UserStatus::DeletionInProgress));
    reopen();
    users()->updateUser(user(2, "u2", UserStatus::DeletionInProgress));
    ASSERT_TRUE(waitForUserDeleted(2));
    EXPECT_FALSE(users()->userById(3).isNull());
}

TEST_F(UserDeletionTest, Reads)
{
    EXPECT_EQ(users()->userIdsOfRoom(5), (QList<qint64> { 1, 2, 3 }));
    EXPECT_TRUE(users()->userIdsOfRoom(99).isEmpty());
    EXPECT_EQ(users()->usersOfRoom(6).userIds(), (FlatSet<qint64> { 1, 2 }));
    EXPECT_EQ(users()->usersByUserIds({ 3, 99, 1, 3 }).userIds(), (FlatSet<qint64> { 1, 3 }));
    EXPECT_EQ(users()->allUsers().size(), 4);
    EXPECT_EQ(users()->userIdsToNotifyAboutUser(3), (QList<qint64> { 1, 2, 3, 4 }));
    EXPECT_EQ(users()->userIdsToNotifyAboutUser(4), (QList<qint64> { 4 }));
    EXPECT_EQ(users()->userByUserName("u2").userId(), 2);
    EXPECT_GT(users()->nextUserId(), 0);
}

TEST_F(UserEngineTest, UserByEmailAddress)
{
    for (const User& u : { user(1, "a", UserStatus::Active, false, { "Dana@Example.org" }),
             user(2, "b", UserStatus::Active, false, { "first@example.org", "second@example.org" }),
             user(3, "c", UserStatus::Active, false, { "dana@example.org" }), user(4, "d") }) {
        users()->createUser(u);
    }
    struct Case
    {
        QString address;
        qint64 userId;
    };
    const std::vector<Case> cases = {
        { "dana@example.org", 1 }, // letter case aside; of two the lower id
        { "DANA@EXAMPLE.ORG", 1 }, { "first@example.org", 2 },
        { "second@example.org", 0 }, // only the first address counts
        { "nobody@example.org", 0 }, { "", 0 }, // not user 4, who has no address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(users()->userByEmailAddress(c.address).userId(), c.userId);
    }
}
