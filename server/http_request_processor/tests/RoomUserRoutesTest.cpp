// The room, user, server, status, avatar and room-permission routes over
// TLS with curl, as members, outsiders and administrators see them.
#include "WebApiTestSupport.h"

#include "EffectivePermissions.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"
#include "UserPictureEngine.h"
#include "impl/EntityJsonForms.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>

using namespace web_api_test;
using http_request_processor_impl::roomPermissionsToJson;

namespace {

// Fixture with an administrator and four users. alice, bob and carol share a room holding one
// message by bob, and alice and the administrator share a second, empty room. loner is in no room.
// The server is started after seeding, and every user is logged in, with sessions kept by name for
// get().
class RoomUserRoutesTest : public WebApiFixture
{
protected:
    void SetUp() override
    {
        WebApiFixture::SetUp();
        // Only the administrator is created with the trailing true. The server-health and
        // permission tests rely on this account being treated as an administrator.
        m_admin = addUser(QStringLiteral("admin"), QStringLiteral("pw"), UserStatus::Active, true);
        m_alice = addUser(QStringLiteral("alice"), QStringLiteral("pw"));
        m_bob = addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        m_carol = addUser(QStringLiteral("carol"), QStringLiteral("pw"));
        m_loner = addUser(QStringLiteral("loner"), QStringLiteral("pw"));
        // A room of alice, bob and carol with one message, and an empty room
        // of alice and the administrator.
        m_roomId = addRoom({ m_alice, m_bob, m_carol });
        m_emptyRoomId = addRoom({ m_alice, m_admin });
        // Parent 0 makes the message main-thread. It is the room's only message, so it is alice's
        // lastMessage there and counts as unread for her.
        m_messageId
            = engine()->textMessageEngine()->createTextMessage(m_bob, m_roomId, 0, TextMessageType::Regular,
                TextMarkupType::TextPlain, QStringLiteral("hi"), TextMessageProperties());
        startServer();
        for (const char* name : { "admin", "alice", "bob", "carol", "loner" }) {
            m_sessions[QString::fromLatin1(name)] = login(QString::fromLatin1(name), QStringLiteral("pw"));
            ASSERT_FALSE(m_sessions[QString::fromLatin1(name)].isEmpty()) << name;
        }
    }

    // Creates a public room whose members are exactly the given users. The id is taken first so
    // that the room and its relations agree.
    qint64 addRoom(const QList<qint64>& members)
    {
        const qint64 roomId = engine()->roomEngine()->nextRoomId();
        QList<UserToRoomRelation> relations;
        for (qint64 member : members) {
            relations << UserToRoomRelation(member, roomId, UserToRoomRelationProperties());
        }
        engine()->roomEngine()->createRoom(
            Room(roomId, RoomType::Public, QStringLiteral("room"), RoomProperties(), 1000, 1000),
            UserToRoomRelationSet(relations));
        return roomId;
    }

    // Encodes a solid 200x100 image as JPEG in memory. Two different colours give bob and carol
    // distinct pictures whose thumbnails can be told apart.
    static QByteArray jpegOf(Qt::GlobalColor color)
    {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }

    // Sends a GET, curl's default when no -X is given, with the named user's session as a Bearer
    // token.
    CurlReply get(const QString& user, const QString& path)
    {
        return curl(QStringLiteral("/api/v1/") + path,
            { QStringLiteral("-H"),
                QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(m_sessions[user]) });
    }

    qint64 m_admin = 0;
    qint64 m_alice = 0;
    qint64 m_bob = 0;
    qint64 m_carol = 0;
    qint64 m_loner = 0;
    qint64 m_roomId = 0;
    qint64 m_emptyRoomId = 0;
    qint64 m_messageId = 0;
    QMap<QString, QByteArray> m_sessions;
};

TEST_F(RoomUserRoutesTest, RoomsAndUsersFollowTheCallersRooms)
{
    // alice's rooms come back in creation order: the room with a message first, the empty room
    // second.
    const CurlReply rooms = get(QStringLiteral("alice"), QStringLiteral("rooms"));
    ASSERT_EQ(rooms.status, 200) << rooms.body.toStdString();
    const QJsonArray roomArray = rooms.json().value(QStringLiteral("rooms")).toArray();
    ASSERT_EQ(roomArray.size(), 2);
    const QJsonObject withMessage = roomArray.at(0).toObject();
    const QJsonObject empty = roomArray.at(1).toObject();
    EXPECT_EQ(withMessage.value(QStringLiteral("roomId")).toInteger(), m_roomId);
    EXPECT_EQ(withMessage.value(QStringLiteral("unreadMessageCount")).toInt(), 1);
    EXPECT_EQ(
        withMessage[QStringLiteral("lastMessage")][QStringLiteral("messageId")].toInteger(), m_messageId);
    // A room without messages has no "lastMessage" and nothing unread.
    EXPECT_EQ(empty.value(QStringLiteral("roomId")).toInteger(), m_emptyRoomId);
    EXPECT_FALSE(empty.contains(QStringLiteral("lastMessage")));
    EXPECT_EQ(empty.value(QStringLiteral("unreadMessageCount")).toInt(), 0);

    // carol sees herself and the people she shares a room with, alice and bob. She does not see
    // the administrator or loner, and no entry exposes a password hash.
    const CurlReply users = get(QStringLiteral("carol"), QStringLiteral("users"));
    QList<qint64> userIds;
    for (const QJsonValue& user : users.json().value(QStringLiteral("users")).toArray()) {
        userIds << user.toObject().value(QStringLiteral("userId")).toInteger();
        EXPECT_FALSE(user.toObject().contains(QStringLiteral("passwordHash")));
    }
    EXPECT_EQ(userIds, (QList<qint64> { m_alice, m_bob, m_carol }));

    // Someone in no room gets empty arrays, not missing members.
    EXPECT_EQ(get(QStringLiteral("loner"), QStringLiteral("rooms")).json().value(QStringLiteral("rooms")),
        QJsonValue(QJsonArray()));
}

TEST_F(RoomUserRoutesTest, StatusAndServerHealth)
{
    const CurlReply status = get(QStringLiteral("bob"), QStringLiteral("status"));
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(status.json().value(QStringLiteral("userId")).toInteger(), m_bob);
    // The reported session id is the very token bob sent.
    EXPECT_EQ(status.json().value(QStringLiteral("userSessionId")).toString().toLatin1(), m_sessions["bob"]);

    const CurlReply health = get(QStringLiteral("admin"), QStringLiteral("server-health"));
    EXPECT_EQ(health.status, 200) << health.body.toStdString();
    for (const char* key : { "uptime", "timestamp", "totalRam", "serverVersion", "minProtocolVersion" }) {
        EXPECT_TRUE(health.json().contains(QString::fromLatin1(key))) << key;
    }
    // A plain member is refused the health route with a fixed admin-rights text.
    const CurlReply refused = get(QStringLiteral("bob"), QStringLiteral("server-health"));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.errorText(), QStringLiteral("Permission denied: Admin rights required."));
}

TEST_F(RoomUserRoutesTest, Avatars)
{
    engine()->userPictureEngine()->setUserPicture(m_bob, jpegOf(Qt::red), UserPictureProperties());
    engine()->userPictureEngine()->setUserPicture(m_carol, jpegOf(Qt::blue), UserPictureProperties());
    // The expected bodies are taken from the engine, so replies are compared byte for byte with
    // the stored thumbnails.
    const QByteArray bobThumbnail = engine()->userPictureEngine()->userPictureThumbnail(m_bob);
    const QByteArray carolThumbnail = engine()->userPictureEngine()->userPictureThumbnail(m_carol);
    ASSERT_FALSE(bobThumbnail.isEmpty());
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(bobThumbnail, "JPEG"));
    // The 200x100 source comes back as a 64x64 thumbnail.
    EXPECT_EQ(decoded.size(), QSize(64, 64));

    struct Case
    {
        const char* name;
        QString user;
        QString path;
        int status;
        QByteArray body;
        // For a refusal: its JSON error.
        QString errorText;
    };
    const QString notIn
        = QStringLiteral("Permission denied: UserToRoomRelation not found by userId=%1 and roomId=%2.");
    // For a room avatar the caller is skipped and the lowest other member with a picture is used.
    // For alice in the first room, bob and carol both have pictures, so bob's is served. For bob,
    // carol's is. In the empty room, the administrator has no picture, so alice gets 404.
    const QList<Case> cases = {
        { "a user's thumbnail", "alice", QStringLiteral("users/%1/avatar.jpg").arg(m_bob), 200, bobThumbnail,
            QString() },
        { "the dot is any character", "alice", QStringLiteral("users/%1/avatarXjpg").arg(m_bob), 200,
            bobThumbnail, QString() },
        { "no picture: empty", "alice", QStringLiteral("users/%1/avatar.jpg").arg(m_alice), 200, QByteArray(),
            QString() },
        { "no such user", "alice", QStringLiteral("users/9999/avatar.jpg"), 404, QByteArray(),
            QStringLiteral("Permission denied: User not found by userId=9999.") },
        { "room: lowest other member with a picture", "alice",
            QStringLiteral("rooms/%1/avatar.jpg").arg(m_roomId), 200, bobThumbnail, QString() },
        { "room: skips the caller", "bob", QStringLiteral("rooms/%1/avatar.jpg").arg(m_roomId), 200,
            carolThumbnail, QString() },
        { "room: no other member with a picture", "alice",
            QStringLiteral("rooms/%1/avatar.jpg").arg(m_emptyRoomId), 404, QByteArray(),
            QStringLiteral("No other member of the room has a picture") },
        // As the room routes answer: which rooms exist is not told.
        { "room: not a member", "loner", QStringLiteral("rooms/%1/avatar.jpg").arg(m_roomId), 403,
            QByteArray(), notIn.arg(m_loner).arg(m_roomId) },
        { "room: no such room", "loner", QStringLiteral("rooms/9999/avatar.jpg"), 403, QByteArray(),
            notIn.arg(m_loner).arg(9999) },
    };
    // Refusals must be JSON errors. Successes must be JPEG with a length equal to the body. A user
    // without a picture gets an empty 200 body with length 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlReply reply = get(c.user, c.path);
        EXPECT_EQ(reply.status, c.status);
        if (c.status != 200) {
            EXPECT_EQ(reply.errorText(), c.errorText) << reply.body.toStdString();
            EXPECT_EQ(reply.header(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
        }
        if (c.status == 200) {
            EXPECT_EQ(reply.body, c.body);
            EXPECT_EQ(reply.header(QStringLiteral("Content-Type")), QStringLiteral("image/jpeg"));
            EXPECT_EQ(reply.header(QStringLiteral("Content-Length")), QString::number(c.body.size()));
            EXPECT_EQ(reply.header(QStringLiteral("Content-Disposition")),
                QStringLiteral("inline; filename=\"avatar.jpg\""));
        }
    }
}

TEST_F(RoomUserRoutesTest, RoomPermissionsAreTheCallersOwn)
{
    struct Case
    {
        const char* name;
        QString user;
        QString path;
        int status;
        // "all" granted or "some" of them; for a refusal its error text
        QString expect;
    };
    // The administrator is treated like anyone else here: outside the first room he is refused. In
    // the empty room, where he is a member, all 24 permissions are granted.
    const QString notIn
        = QStringLiteral("Permission denied: UserToRoomRelation not found by userId=%1 and roomId=%2.");
    // A room the caller is not in and one that is not there are refused
    // alike, as the room routes refuse them.
    const QList<Case> cases = {
        { "an administrator who is no member", "admin", QStringLiteral("room-permissions/%1").arg(m_roomId),
            403, notIn.arg(m_admin).arg(m_roomId) },
        { "an active administrator who is a member: every one granted", "admin",
            QStringLiteral("room-permissions/%1").arg(m_emptyRoomId), 200, "all" },
        { "an outsider", "loner", QStringLiteral("room-permissions/%1").arg(m_roomId), 403,
            notIn.arg(m_loner).arg(m_roomId) },
        { "a room that is not there", "alice", QStringLiteral("room-permissions/9999"), 403,
            notIn.arg(m_alice).arg(9999) },
        { "a member: his own folded layers", "bob", QStringLiteral("room-permissions/%1").arg(m_roomId), 200,
            "some" },
        { "a room id beyond 64 bits", "alice", QStringLiteral("room-permissions/99999999999999999999"), 400,
            "Cannot parse roomId" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlReply reply = get(c.user, c.path);
        ASSERT_EQ(reply.status, c.status) << reply.body.toStdString();
        if (c.status != 200) {
            EXPECT_EQ(reply.errorText(), c.expect);
            continue;
        }
        const QJsonObject inner = reply.json().value(QStringLiteral("roomPermissions")).toObject();
        // section('/', 1) takes the id after "room-permissions/", so the reply must name the
        // requested room.
        EXPECT_EQ(inner.value(QStringLiteral("roomId")).toInteger(), c.path.section('/', 1).toLongLong());
        const QJsonObject permissions = inner.value(QStringLiteral("permissions")).toObject();
        EXPECT_EQ(permissions.size(), 24);
        int granted = 0;
        for (const QJsonValue& value : permissions) {
            granted += value.toBool() ? 1 : 0;
        }
        // Only bob's case expects "some". His object must equal what effectiveRoomPermissions
        // computes for him, serialized by the same roomPermissionsToJson the server uses.
        if (c.expect == QLatin1String("all")) {
            EXPECT_EQ(granted, 24);
        } else {
            EXPECT_EQ(
                permissions, roomPermissionsToJson(effectiveRoomPermissions(m_bob, m_roomId, engine())));
        }
    }
}

} // namespace
