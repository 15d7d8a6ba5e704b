// The user, user picture and room tables through their data-access objects.
#include "UserDao.h"
#include "LogCapture.h"
#include "RoomDao.h"
#include "StorageTestSupport.h"
#include "UserPictureDao.h"
#include "prime/ByteArrayUtil.h"

#include <QCryptographicHash>

using namespace storage_test;

namespace {

User makeUser(qint64 id, const QString& name, bool isAdmin = false, UserStatus status = UserStatus::Active)
{
    UserProperties properties;
    properties.setNickname(name + QStringLiteral(" nick"));
    properties.setEmailAddress(name + QStringLiteral("@example.com"));
    return User(
        id, name, QStringLiteral("hash of ") + name, status, isAdmin, properties, 1000 + id, 2000 + id);
}

// Users have no equality; their text form and the hidden hash cover every
// member.
void expectSameUser(const User& actual, const User& expected)
{
    EXPECT_EQ(actual.toString(), expected.toString());
    EXPECT_EQ(actual.passwordHash(), expected.passwordHash());
    EXPECT_EQ(actual.properties().toByteArray(), expected.properties().toByteArray());
}

UserPicture makePicture(qint64 userId, const QByteArray& image, qint64 lastModified)
{
    return UserPicture(userId, image, UserPictureProperties(), 10, lastModified);
}

Room makeRoom(qint64 id, RoomType type, const QString& name)
{
    RoomProperties properties;
    properties.setAutoAddNewUsersToThisRoom(type == RoomType::Public);
    return Room(id, type, name, properties, 100 + id, 200 + id);
}

void expectSameRoom(const Room& actual, const Room& expected)
{
    EXPECT_EQ(actual.toString(), expected.toString());
    EXPECT_EQ(actual.properties(), expected.properties());
}

} // namespace

class UserDaoTest : public StorageFixture
{
protected:
    UserDao* users() { return m_storage->userDao(); }
    UserPictureDao* pictures() { return m_storage->userPictureDao(); }
    RoomDao* rooms() { return m_storage->roomDao(); }
};

TEST_F(UserDaoTest, UsersRoundTripAndAreFoundByIdAndExactName)
{
    const std::vector<User> stored = {
        makeUser(1, QStringLiteral("alice"), true),
        makeUser(2, QStringLiteral("Bob"), false, UserStatus::Suspended),
        makeUser(3, QStringLiteral("Zoë \u4e16"), false, UserStatus::DeletionInProgress),
        // An empty name is a name, not a missing one.
        User(4, QString(), QString(), UserStatus::Active, false, UserProperties(), 0, 0),
    };
    for (const User& user : stored) {
        users()->insertOrReplaceUser(user);
    }
    reopen();
    for (const User& user : stored) {
        SCOPED_TRACE(user.userName().toStdString());
        expectSameUser(users()->selectUserByUserId(user.userId()), user);
        expectSameUser(users()->selectUserByUserName(user.userName()), user);
    }

    struct Miss
    {
        const char* name;
        std::function<User()> select;
    };
    const std::vector<Miss> misses = {
        { "unknown id", [&] { return users()->selectUserByUserId(99); } },
        { "name in another case", [&] { return users()->selectUserByUserName(QStringLiteral("ALICE")); } },
        { "name with a blank", [&] { return users()->selectUserByUserName(QStringLiteral("alice ")); } },
    };
    for (const Miss& miss : misses) {
        SCOPED_TRACE(miss.name);
        EXPECT_TRUE(miss.select().isNull());
    }
}

TEST_F(UserDaoTest, ReplacingAUserOverwritesItsRowAndDeleteRemovesIt)
{
    users()->insertOrReplaceUser(makeUser(1, QStringLiteral("alice")));
    const User renamed = makeUser(1, QStringLiteral("alicia"), true, UserStatus::Suspended);
    users()->insertOrReplaceUser(renamed);
    expectSameUser(users()->selectUserByUserId(1), renamed);
    EXPECT_TRUE(users()->selectUserByUserName(QStringLiteral("alice")).isNull());

    users()->deleteUserByUserId(1);
    users()->deleteUserByUserId(1); // a missing row is no error
    EXPECT_TRUE(users()->selectUserByUserId(1).isNull());
}

TEST_F(UserDaoTest, NameClashFailsAndDeletesNobody)
{
    const User alice = makeUser(1, QStringLiteral("alice"));
    const User bob = makeUser(2, QStringLiteral("bob"));
    users()->insertOrReplaceUser(alice);
    users()->insertOrReplaceUser(bob);
    // Nothing references alice, so only the name rule can keep her; bob's
    // picture must keep its user too.
    pictures()->insertOrReplaceUserPicture(makePicture(2, QByteArray("img"), 5));

    struct Case
    {
        const char* name;
        User user;
    };
    const std::vector<Case> cases = {
        { "existing user takes another's name", makeUser(2, QStringLiteral("alice")) },
        { "new user takes an existing name", makeUser(3, QStringLiteral("bob")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expectThrow([&] { users()->insertOrReplaceUser(c.user); }), constraintFailure());
    }
    reopen();
    expectSameUser(users()->selectUserByUserId(1), alice);
    expectSameUser(users()->selectUserByUserId(2), bob);
    EXPECT_TRUE(users()->selectUserByUserId(3).isNull());
    EXPECT_FALSE(pictures()->selectUserPictureByUserId(2).isNull());
}

TEST_F(UserDaoTest, UnknownStatusReadsAsTheFallbackWithALogLine)
{
    users()->insertOrReplaceUser(makeUser(1, QStringLiteral("alice")));
    m_storage->database()->exec("UPDATE USER SET ACCOUNT_STATUS = 77");
    LogCapture log;
    EXPECT_EQ(users()->selectUserByUserId(1).status(), UserStatus::Suspended);
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { QStringLiteral("Unexpected intValue: 77") });
}

TEST_F(UserDaoTest, PicturesRoundTripReplaceAndDelete)
{
    users()->insertOrReplaceUser(makeUser(1, QStringLiteral("alice")));
    users()->insertOrReplaceUser(makeUser(2, QStringLiteral("bob")));
    const QByteArray image("\x89PNG\x00\x01", 6);
    pictures()->insertOrReplaceUserPicture(makePicture(1, image, 50));
    pictures()->insertOrReplaceUserPicture(makePicture(2, QByteArray(), 60));
    reopen();

    const UserPicture read = pictures()->selectUserPictureByUserId(1);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.imageData(), image);
    EXPECT_EQ(read.createdUtcMillis(), 10);
    EXPECT_EQ(read.lastModifiedUtcMillis(), 50);
    EXPECT_TRUE(pictures()->selectUserPictureByUserId(2).imageData().isEmpty());
    // The properties column holds an empty blob, not NULL.
    EXPECT_EQ(queryTexts(QStringLiteral("SELECT typeof(PROPERTIES) || length(PROPERTIES) FROM USER_PICTURE")),
        (QStringList { "blob0", "blob0" }));
    EXPECT_EQ(pictures()->selectUserPictureCount(), 2);

    pictures()->insertOrReplaceUserPicture(makePicture(1, QByteArray("new"), 70));
    EXPECT_EQ(pictures()->selectUserPictureByUserId(1).imageData(), QByteArray("new"));
    EXPECT_EQ(pictures()->selectUserPictureLastModifiedUtcMillis(1), 70);
    EXPECT_EQ(pictures()->selectUserPictureCount(), 2);

    pictures()->deleteUserPictureByUserId(1);
    EXPECT_TRUE(pictures()->selectUserPictureByUserId(1).isNull());
    EXPECT_EQ(pictures()->selectUserPictureLastModifiedUtcMillis(1), -1);
    EXPECT_EQ(pictures()->selectUserPictureCount(), 1);
}

TEST_F(UserDaoTest, PicturesChecksumCoversOnlyListedUsersWithPictures)
{
    for (qint64 id : { 1, 2, 3 }) {
        users()->insertOrReplaceUser(makeUser(id, QStringLiteral("u%1").arg(id)));
    }
    pictures()->insertOrReplaceUserPicture(makePicture(1, QByteArray("a"), 0x0102030405060708LL));
    pictures()->insertOrReplaceUserPicture(makePicture(3, QByteArray("c"), 30));

    // The digest input spelled out: little-endian (userId, lastModified)
    // pairs, ascending by user id.
    auto digestOf = [](const QList<std::pair<qint64, qint64>>& pairs) {
        QByteArray input;
        for (const auto& [userId, lastModified] : pairs) {
            ByteArrayUtil::appendInt64(input, userId);
            ByteArrayUtil::appendInt64(input, lastModified);
        }
        return QCryptographicHash::hash(input, QCryptographicHash::Sha1);
    };
    struct Case
    {
        const char* name;
        QList<qint64> userIds;
        QList<std::pair<qint64, qint64>> pairs;
    };
    const std::vector<Case> cases = {
        { "empty list", {}, {} },
        { "users without pictures", { 2, 99 }, {} },
        { "all, in order", { 1, 2, 3 }, { { 1, 0x0102030405060708LL }, { 3, 30 } } },
        { "all, reversed and repeated", { 3, 2, 1, 3 }, { { 1, 0x0102030405060708LL }, { 3, 30 } } },
        { "one of two", { 3 }, { { 3, 30 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictures()->selectUserPicturesChecksum(c.userIds).toHex(), digestOf(c.pairs).toHex());
    }
    EXPECT_EQ(QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1).toHex(),
        QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
}

TEST_F(UserDaoTest, RoomsRoundTripReplaceWholeRowAndDelete)
{
    const Room publicRoom = makeRoom(1, RoomType::Public, QStringLiteral("General"));
    const Room privateRoom = makeRoom(2, RoomType::Private, QString());
    rooms()->insertOrReplaceRoom(publicRoom);
    rooms()->insertOrReplaceRoom(privateRoom);
    reopen();
    expectSameRoom(rooms()->selectRoomByRoomId(1), publicRoom);
    expectSameRoom(rooms()->selectRoomByRoomId(2), privateRoom);
    EXPECT_TRUE(rooms()->selectRoomByRoomId(3).isNull());

    const Room replaced = makeRoom(1, RoomType::Private, QStringLiteral("Renamed"));
    rooms()->insertOrReplaceRoom(replaced);
    expectSameRoom(rooms()->selectRoomByRoomId(1), replaced);

    rooms()->deleteRoomByRoomId(1);
    EXPECT_TRUE(rooms()->selectRoomByRoomId(1).isNull());
    expectSameRoom(rooms()->selectRoomByRoomId(2), privateRoom);
}

TEST_F(UserDaoTest, SetReadsComeInIdOrder)
{
    // Inserted out of order; IS_ADMIN values other than 1 count as admin.
    for (const User& user : { makeUser(5, QStringLiteral("e"), true), makeUser(2, QStringLiteral("b")),
             makeUser(9, QStringLiteral("i"), true), makeUser(1, QStringLiteral("a")) }) {
        users()->insertOrReplaceUser(user);
    }
    m_storage->database()->exec("UPDATE USER SET IS_ADMIN = 7 WHERE USER_ID = 9");
    for (qint64 id : { 3, 1, 2 }) {
        rooms()->insertOrReplaceRoom(makeRoom(id, RoomType::Public, QStringLiteral("r")));
    }

    auto idsOf = [](const auto& set) {
        QList<qint64> ids;
        for (const auto& record : set) {
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, User>) {
                ids.append(record.userId());
            } else {
                ids.append(record.roomId());
            }
        }
        return ids;
    };
    EXPECT_EQ(idsOf(users()->selectAllUsers()), (QList<qint64> { 1, 2, 5, 9 }));
    EXPECT_EQ(idsOf(users()->selectUsersByIsAdmin(true)), (QList<qint64> { 5, 9 }));
    EXPECT_EQ(idsOf(users()->selectUsersByIsAdmin(false)), (QList<qint64> { 1, 2 }));
    EXPECT_TRUE(users()->selectUsersByIsAdmin(true).userByUserId(9).isAdmin());
    EXPECT_EQ(idsOf(rooms()->selectAllRooms()), (QList<qint64> { 1, 2, 3 }));

    for (qint64 id : { 1, 2, 5, 9 }) {
        users()->deleteUserByUserId(id);
    }
    EXPECT_TRUE(users()->selectAllUsers().isEmpty());
    EXPECT_TRUE(users()->selectUsersByIsAdmin(true).isEmpty());
}
