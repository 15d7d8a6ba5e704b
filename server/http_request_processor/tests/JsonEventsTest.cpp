// The JSON events each viewer gets for an engine change, as sequences of
// short descriptions: which events, in which order, for which messages and
// rooms, with the counts that change (comment and unread counts). A member
// of the room, an outsider and a second member are compared in one table.
#include "impl/websockets/JsonEvent.h"
#include "impl/websockets/JsonEventBuilder.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "LogCapture.h"
#include "RoomEngine.h"
#include "ServerTestSupport.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "room/Room.h"
#include "room/UserToRoomRelation.h"
#include "sets/UserToRoomRelationSet.h"
#include "text_message/TextMessage.h"
#include "user/User.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace http_request_processor_impl;

namespace {

constexpr qint64 Alice = 1; // member of the room, the viewer
constexpr qint64 Bob = 2; // member and author
constexpr qint64 Carol = 3; // member of another room only
// RoomId has Alice and Bob and OtherRoomId has only Carol, so Carol is an outsider for every event
// in RoomId.
constexpr qint64 RoomId = 10;
constexpr qint64 OtherRoomId = 20;

// "Type[item item]": a message as id/commentCount, a room as
// id/unreadCount, a deletion as room/message/parent.
QString describe(const JsonEvent& event)
{
    // The first key found decides the form, checked in this order: messages, room, messageId, then
    // roomId alone. A deletion carries messageId, so it gives r10/m2/p1, while a room deletion
    // carries only roomId and gives r30.
    const QJsonObject data = event.data();
    QStringList items;
    if (data.contains(QStringLiteral("messages"))) {
        // A message missing commentCount shows /0, because toInteger falls back to 0.
        for (const QJsonValue message : data.value(QStringLiteral("messages")).toArray()) {
            items << QStringLiteral("m%1/%2")
                         .arg(message[QStringLiteral("messageId")].toInteger())
                         .arg(message[QStringLiteral("commentCount")].toInteger());
        }
    } else if (data.contains(QStringLiteral("room"))) {
        const QJsonObject room = data.value(QStringLiteral("room")).toObject();
        items << QStringLiteral("r%1/%2")
                     .arg(room[QStringLiteral("roomId")].toInteger())
                     .arg(room[QStringLiteral("unreadMessageCount")].toInteger());
    } else if (data.contains(QStringLiteral("messageId"))) {
        items << QStringLiteral("r%1/m%2/p%3")
                     .arg(data[QStringLiteral("roomId")].toInteger())
                     .arg(data[QStringLiteral("messageId")].toInteger())
                     .arg(data[QStringLiteral("parentMessageId")].toInteger());
    } else {
        items << QStringLiteral("r%1").arg(data[QStringLiteral("roomId")].toInteger());
    }
    // For example, two updates of message 1 with two comments each give TextMessagesUpdated[m1/2
    // m1/2].
    return event.type().name() + QLatin1Char('[') + items.join(QLatin1Char(' ')) + QLatin1Char(']');
}

class JsonEventsTest : public ::testing::Test
{
public:
    void SetUp() override { openEngine(QStringLiteral("engine")); }

    // A fresh engine in its own folder with the fixture's users and rooms.
    void openEngine(const QString& folderName)
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(folderName));
        m_engine.reset();
        m_engine = std::make_unique<server_test::EngineHolder>(m_dir.filePath(folderName));
        // Three users, none of them an administrator, so visibility here comes from room
        // membership alone.
        for (const qint64 userId : { Alice, Bob, Carol }) {
            engine()->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
                QStringLiteral("h"), UserStatus::Active, false, UserProperties(), 1, 1));
        }
        addRoom(RoomId, { Alice, Bob });
        addRoom(OtherRoomId, { Carol });
    }

    Engine* engine() const { return m_engine->engine(); }

    void addRoom(qint64 roomId, const QList<qint64>& memberIds)
    {
        QList<UserToRoomRelation> relations;
        for (const qint64 userId : memberIds) {
            relations.append(UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
        }
        engine()->roomEngine()->createRoom(
            Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), 1, 1),
            UserToRoomRelationSet(relations));
    }

    qint64 post(qint64 roomId, qint64 parentId = 0, qint64 authorId = Bob)
    {
        return engine()->textMessageEngine()->createTextMessage(authorId, roomId, parentId,
            TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hello"),
            TextMessageProperties());
    }

    // The comment is always in RoomId with Bob as author, with the id and parent chosen by the
    // caller; a parent of 0 makes it a main-thread message.
    TextMessage comment(qint64 id, qint64 parentId) const
    {
        return TextMessage(id, Bob, RoomId, parentId, TextMessageType::Regular, TextMarkupType::TextPlain,
            QStringLiteral("c"), TextMessageProperties(), 5, 5);
    }

    // What each viewer is sent while the change runs.
    QMap<qint64, QStringList> eventsDuring(const std::function<void()>& change)
    {
        // A viewer who is sent nothing gets no entry; seen.value then gives an empty list, which
        // matches a row's {}.
        QMap<qint64, QStringList> seen;
        const QMetaObject::Connection connection
            = QObject::connect(engine(), &Engine::engineEvent, [&](const EngineEvent& event) {
                  // Bob's events are built too, but the table checks only Alice and Carol.
                  for (const qint64 viewer : { Alice, Bob, Carol }) {
                      for (const JsonEvent& jsonEvent : JsonEventBuilder(engine(), viewer).build(event)) {
                          seen[viewer] << describe(jsonEvent);
                      }
                  }
              });
        change();
        // Disconnecting after the change keeps later events from reaching the lambda's captured
        // locals.
        QObject::disconnect(connection);
        return seen;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<server_test::EngineHolder> m_engine;
};

TEST_F(JsonEventsTest, EventSequencesPerViewer)
{
    // Ids follow the engine's sequence: the fixture posts nothing, so the
    // first message of each row is 1.
    struct Row
    {
        const char* name;
        std::function<void(JsonEventsTest*)> change;
        QStringList forAlice; // member, unread counts her own
        QStringList forCarol; // not a member
    };
    const QList<Row> rows = {
        { "post", [](JsonEventsTest* t) { t->post(RoomId); },
            { "TextMessagesCreated[m1/0]", "RoomUpdated[r10/1]" }, {} },
        { "comment: created, its parent with the new count, the room",
            [](JsonEventsTest* t) {
                // m1 is a main message and m2 comments on it. Alice sees m2 with 0 comments, then
                // m1 updated to 1 comment, and her unread count goes from 1 to 2.
                t->engine()->textMessageEngine()->createTextMessage(t->comment(1, 0));
                t->engine()->textMessageEngine()->createTextMessage(t->comment(2, 1));
            },
            { "TextMessagesCreated[m1/0]", "RoomUpdated[r10/1]", "TextMessagesCreated[m2/0]",
                "TextMessagesUpdated[m1/1]", "RoomUpdated[r10/2]" },
            {} },
        { "two comments to one parent in one event: the parent twice",
            [](JsonEventsTest* t) {
                t->engine()->textMessageEngine()->createTextMessage(t->comment(1, 0));
                // Both comments land in one event, so the parent appears once per comment, each
                // time already with the final count of 2, and the unread count jumps from 1 to 3.
                t->engine()->textMessageEngine()->createOrUpdateTextMessages(
                    { t->comment(2, 1), t->comment(3, 1) });
            },
            { "TextMessagesCreated[m1/0]", "RoomUpdated[r10/1]", "TextMessagesCreated[m2/0 m3/0]",
                "TextMessagesUpdated[m1/2 m1/2]", "RoomUpdated[r10/3]" },
            {} },
        { "messages of a visible and an invisible room in one event",
            [](JsonEventsTest* t) {
                // Message 2 is Carol's, in OtherRoomId. In the same event Alice sees only m1 in
                // room 10 and Carol only m2 in room 20.
                TextMessage other(2, Carol, OtherRoomId, 0, TextMessageType::Regular,
                    TextMarkupType::TextPlain, QStringLiteral("x"), TextMessageProperties(), 5, 5);
                t->engine()->textMessageEngine()->createOrUpdateTextMessages({ t->comment(1, 0), other });
            },
            { "TextMessagesCreated[m1/0]", "RoomUpdated[r10/1]" },
            { "TextMessagesCreated[m2/0]", "RoomUpdated[r20/1]" } },
        { "deleting a comment, then its main-thread message",
            [](JsonEventsTest* t) {
                const qint64 main = t->post(RoomId);
                const qint64 reply = t->post(RoomId, main);
                // Deleting the comment m2 lowers m1's count to 0 and Alice's unread count to 1.
                // Deleting m1 then gives parent p0 and an unread count of 0.
                t->engine()->textMessageEngine()->deleteTextMessage(reply);
                t->engine()->textMessageEngine()->deleteTextMessage(main);
            },
            { "TextMessagesCreated[m1/0]", "RoomUpdated[r10/1]", "TextMessagesCreated[m2/0]",
                "TextMessagesUpdated[m1/1]", "RoomUpdated[r10/2]", "TextMessageDeleted[r10/m2/p1]",
                "TextMessagesUpdated[m1/0]", "RoomUpdated[r10/1]", "TextMessageDeleted[r10/m1/p0]",
                "RoomUpdated[r10/0]" },
            {} },
        { "an upload shows its message once the file is ready, and again when it goes",
            [](JsonEventsTest* t) {
                const qint64 message = t->post(RoomId);
                AttachmentEngine* attachments = t->engine()->attachmentEngine();
                // By the table, creating the attachment and the in-progress state send Alice
                // nothing. She sees m1 updated once when the file is ready and once when it is
                // deleted.
                const Attachment attachment
                    = attachments->createAttachment(message, QStringLiteral("a.txt"), 3);
                attachments->setAttachmentState(
                    attachment.attachmentId(), AttachmentState::UploadFromClientToServerInProgress);
                attachments->setAttachmentState(
                    attachment.attachmentId(), AttachmentState::ReadyForDownloadFromServerToClient);
                attachments->deleteAttachment(attachment.attachmentId());
            },
            { "TextMessagesCreated[m1/0]", "RoomUpdated[r10/1]", "TextMessagesUpdated[m1/0]",
                "TextMessagesUpdated[m1/0]" },
            {} },
        { "a room created, updated, deleted: its former members only",
            [](JsonEventsTest* t) {
                // Room 30 has only Alice as a member, and her unread count stays 0 through all
                // three events.
                t->addRoom(30, { Alice });
                Room room = t->engine()->roomEngine()->roomById(30);
                t->engine()->roomEngine()->updateRoom(Room(30, room.roomType(), QStringLiteral("renamed"),
                    room.properties(), room.createdUtcMillis(), room.lastModifiedUtcMillis() + 1));
                t->engine()->roomEngine()->deleteRoom(30);
            },
            { "RoomCreated[r30/0]", "RoomUpdated[r30/0]", "RoomDeleted[r30]" }, {} },
        { "user, relation and read-mark changes show nothing",
            [](JsonEventsTest* t) {
                // Only Carol's post yields events. The user update, Carol's new relation to RoomId
                // and her read mark give neither viewer anything, even though Carol thereby joins
                // Alice's room.
                const qint64 message = t->post(OtherRoomId, 0, Carol);
                const User carol = t->engine()->userEngine()->userById(Carol);
                t->engine()->userEngine()->updateUser(
                    User(Carol, QStringLiteral("carol"), carol.passwordHash(), carol.status(),
                        carol.isAdmin(), carol.properties(), carol.createdUtcMillis(), 9));
                t->engine()->userToRoomRelationEngine()->createUserToRoomRelation(
                    UserToRoomRelation(Carol, RoomId, UserToRoomRelationProperties()));
                t->engine()->textMessageEngine()->markTextMessagesAsRead({ message }, Carol);
            },
            {}, { "TextMessagesCreated[m1/0]", "RoomUpdated[r20/0]" } },
    };
    int rowNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder per row restarts the engine's ids, so each row's first message is m1.
        openEngine(QStringLiteral("row%1").arg(++rowNumber));
        const QMap<qint64, QStringList> seen = eventsDuring([&] { row.change(this); });
        EXPECT_EQ(seen.value(Alice), row.forAlice);
        EXPECT_EQ(seen.value(Carol), row.forCarol);
    }
}

TEST_F(JsonEventsTest, EventTextIsIndentedWithTypeAndData)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly; the expected text shows it
    // written digit for digit.
    const JsonEvent event(
        JsonEventType::RoomDeleted, QJsonObject { { QStringLiteral("roomId"), qint64(9007199254740993) } });
    // The expected form has four-space indent, data before type and a closing newline.
    EXPECT_EQ(event.toJson(),
        QStringLiteral("{\n    \"data\": {\n        \"roomId\": 9007199254740993\n    },\n"
                       "    \"type\": \"RoomDeleted\"\n}\n"));
    // The capture collects log messages while it lives, so the warning logged by name(6) can be
    // checked below.
    LogCapture log;
    // Value 6 falls back to its number as text and logs an unexpected-value warning.
    EXPECT_EQ(JsonEventType::name(6), QStringLiteral("6"));
    EXPECT_TRUE(
        log.texts().join(QLatin1Char('\n')).contains(QStringLiteral("Unexpected JsonEventType value:")));
}

} // namespace
