// The event texts built once per event for all viewers against the texts a
// per-viewer build gives (JsonEventBuilder through JsonEvent::toJson): for
// every engine event of a table of changes and every viewer (members with
// differing flags, unread counts and display names, an outsider, an
// administrator outside the room, a member who may not see others' personal
// details) the same texts in the same order, and equal texts shared, not
// rebuilt.
#include "impl/websockets/JsonEventFanout.h"
#include "impl/websockets/JsonEvent.h"
#include "impl/websockets/JsonEventBuilder.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "RoomEngine.h"
#include "ServerTestSupport.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "permissions/GlobalPermissions.h"
#include "room/Room.h"
#include "room/UserToRoomRelation.h"
#include "sets/UserToRoomRelationSet.h"
#include "text_message/TextMessage.h"
#include "user/User.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace http_request_processor_impl;

namespace {

constexpr qint64 Alice = 1; // member of both rooms
constexpr qint64 Bob = 2; // member, the author; pinned, moderator, archived
constexpr qint64 Carol = 3; // member of the other room only
constexpr qint64 Dave = 4; // administrator, member of no room
constexpr qint64 Erin = 5; // member who may not see others' personal details
constexpr qint64 RoomId = 10; // public, named
constexpr qint64 OtherRoomId = 20; // public, named
constexpr qint64 PrivateRoomId = 30; // private: each sees the other's name
// Every user the fixture creates, in one fixed order; compareDuring checks each of them for every
// event, so the outsiders Carol and Dave and the restricted Erin are compared as well as the
// members.
const QList<qint64> Viewers = { Alice, Bob, Carol, Dave, Erin };

// Each table row opens a fresh engine in its own folder under one temporary directory, so no row
// sees the messages, rooms or ids of an earlier row.
class JsonEventFanoutTest : public ::testing::Test
{
public:
    void SetUp() override { openEngine(QStringLiteral("engine")); }

    // SetUp uses the folder "engine" and the table test uses "row1", "row2" and so on, so each
    // opening has its own folder and holds only the users and rooms created here.
    void openEngine(const QString& folderName)
    {
        // A failed ASSERT here returns from openEngine only; gtest still marks the test failed,
        // but the caller goes on.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(folderName));
        // The previous holder is destroyed before the next one is built, so at most one engine is
        // alive at a time.
        m_engine.reset();
        m_engine = std::make_unique<server_test::EngineHolder>(m_dir.filePath(folderName));
        for (const qint64 userId : Viewers) {
            UserProperties properties;
            // Only Erin gets personal global permissions, with key 3 set to Denied; every other
            // user keeps default UserProperties.
            if (userId == Erin) {
                GlobalPermissions personal;
                personal.setStateOfKey(3, PermissionState::Denied);
                properties.setPersonalGlobalPermissions(personal);
            }
            // Users are named user<id>, for example user4, and Dave alone is created as an
            // administrator.
            engine()->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
                QStringLiteral("h"), UserStatus::Active, userId == Dave, properties, 1, 1));
        }
        // Bob's relation to RoomId carries all three flags, so a room text built for Bob differs
        // from the same room built for Alice or Erin.
        UserToRoomRelationProperties bobsFlags;
        bobsFlags.setIsPinned(true);
        bobsFlags.setIsModerator(true);
        bobsFlags.setIsArchived(true);
        // RoomId holds Alice, Bob and Erin, OtherRoomId holds Alice and Carol, and PrivateRoomId
        // holds Alice and Erin, so Dave is in no room and Carol sees only OtherRoomId.
        addRoom(RoomId, RoomType::Public, { { Alice, {} }, { Bob, bobsFlags }, { Erin, {} } });
        addRoom(OtherRoomId, RoomType::Public, { { Alice, {} }, { Carol, {} } });
        addRoom(PrivateRoomId, RoomType::Private, { { Alice, {} }, { Erin, {} } });
    }

    Engine* engine() const { return m_engine->engine(); }

    void addRoom(
        qint64 roomId, RoomType type, const QList<QPair<qint64, UserToRoomRelationProperties>>& members)
    {
        QList<UserToRoomRelation> relations;
        for (const auto& [userId, properties] : members) {
            relations.append(UserToRoomRelation(userId, roomId, properties));
        }
        // Private rooms get an empty name and public ones room<id>, for example room10.
        engine()->roomEngine()->createRoom(
            Room(roomId, type, type == RoomType::Private ? QString() : QStringLiteral("room%1").arg(roomId),
                RoomProperties(), 1, 1),
            UserToRoomRelationSet(relations));
    }

    // The engine assigns the id and post returns it; the text holds quotes, a newline and a
    // non-ASCII letter, so both builds must escape them alike.
    qint64 post(qint64 roomId, qint64 parentId = 0, qint64 authorId = Bob)
    {
        return engine()->textMessageEngine()->createTextMessage(authorId, roomId, parentId,
            TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hello \"you\"\n\u00e9"),
            TextMessageProperties());
    }

    // Unlike post, the caller picks the id and parent; the author is always Bob, the content is
    // "c" and both timestamps are 5.
    TextMessage message(qint64 id, qint64 roomId, qint64 parentId) const
    {
        return TextMessage(id, Bob, roomId, parentId, TextMessageType::Regular, TextMarkupType::TextPlain,
            QStringLiteral("c"), TextMessageProperties(), 5, 5);
    }

    // Runs the change; for every engine event compares, per viewer, the
    // shared texts with the per-viewer build, and checks that equal texts
    // of one event are one shared string. Gives how many viewer texts were
    // compared.
    int compareDuring(const std::function<void()>& change)
    {
        int compared = 0;
        const QMetaObject::Connection connection
            = QObject::connect(engine(), &Engine::engineEvent, [&](const EngineEvent& event) {
                  SCOPED_TRACE(event.toString().toStdString());
                  // One fanout per event, built before any viewer is asked; textsFor is then asked
                  // once for each viewer, in the order of Viewers.
                  JsonEventFanout fanout(engine(), event);
                  // seen gathers the texts of every viewer of this event, so sharing is checked
                  // across viewers and not only within one viewer's list.
                  QList<QString> seen;
                  for (const qint64 viewer : Viewers) {
                      SCOPED_TRACE(viewer);
                      QList<QString> expected;
                      for (const JsonEvent& jsonEvent : JsonEventBuilder(engine(), viewer).build(event)) {
                          expected << jsonEvent.toJson();
                      }
                      const QList<QString> texts = fanout.textsFor(viewer);
                      EXPECT_EQ(texts, expected);
                      // Only a viewer who gets at least one text must be among the concerned
                      // users; a viewer who gets none may be listed or not.
                      if (!expected.isEmpty()) {
                          EXPECT_TRUE(fanout.concernedUserIds().contains(viewer));
                      }
                      // Equal content behind different data pointers means the text was built
                      // twice. A viewer's own repeated texts are also checked, since each text is
                      // added to seen right after its own check.
                      for (const QString& text : texts) {
                          for (const QString& other : std::as_const(seen)) {
                              if (other == text) {
                                  EXPECT_EQ(other.constData(), text.constData())
                                      << "built twice: " << text.toStdString();
                              }
                          }
                          seen << text;
                      }
                      // Counts texts over all viewers and all events of the change; an event that
                      // gives no viewer a text adds 0.
                      compared += int(texts.size());
                  }
              });
        change();
        QObject::disconnect(connection);
        return compared;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<server_test::EngineHolder> m_engine;
};

TEST_F(JsonEventFanoutTest, SharedTextsAreThePerViewerTexts)
{
    struct Row
    {
        const char* name;
        std::function<void(JsonEventFanoutTest*)> change;
    };
    const QList<Row> rows = {
        { "posts: unread counts differ per viewer",
            [](JsonEventFanoutTest* t) {
                // Alice writes the second post and Erin then marks it read, so Erin's unread count
                // for RoomId is set apart from the others' by her read mark.
                t->post(RoomId);
                const qint64 second = t->post(RoomId, 0, Alice);
                t->engine()->textMessageEngine()->markTextMessagesAsRead({ second }, Erin);
                t->post(RoomId);
            } },
        { "comments: one, then two to the same parent in one event",
            [](JsonEventFanoutTest* t) {
                // Message 2 comments on message 1; then 3 and 4 both comment on message 1 in one
                // call, so one event touches the same parent twice.
                t->engine()->textMessageEngine()->createTextMessage(t->message(1, RoomId, 0));
                t->engine()->textMessageEngine()->createTextMessage(t->message(2, RoomId, 1));
                t->engine()->textMessageEngine()->createOrUpdateTextMessages(
                    { t->message(3, RoomId, 1), t->message(4, RoomId, 1) });
            } },
        { "one event over three rooms: each viewer sees its own part",
            [](JsonEventFanoutTest* t) {
                // One call spans three rooms. Alice is in all three, Erin in RoomId and
                // PrivateRoomId, and Carol only in OtherRoomId, so each viewer's texts cover a
                // different subset.
                t->engine()->textMessageEngine()->createOrUpdateTextMessages({ t->message(1, RoomId, 0),
                    t->message(2, OtherRoomId, 0), t->message(3, PrivateRoomId, 0) });
                // The second call changes message 2 to an Issue with a later modification time and
                // sends message 1 again as it was.
                TextMessage edited = t->message(2, OtherRoomId, 0);
                edited.setTextMessageType(TextMessageType::Issue);
                edited.setLastModifiedUtcMillis(9);
                t->engine()->textMessageEngine()->createOrUpdateTextMessages(
                    { t->message(1, RoomId, 0), edited });
            } },
        { "deleting a comment, then its main-thread message",
            [](JsonEventFanoutTest* t) {
                const qint64 main = t->post(PrivateRoomId);
                const qint64 reply = t->post(PrivateRoomId, main);
                // The comment goes first, so its parent is still there to take the lower comment
                // count before it is deleted in turn.
                t->engine()->textMessageEngine()->deleteTextMessage(reply);
                t->engine()->textMessageEngine()->deleteTextMessage(main);
            } },
        { "an upload becomes ready, then goes",
            [](JsonEventFanoutTest* t) {
                const qint64 message = t->post(RoomId);
                AttachmentEngine* attachments = t->engine()->attachmentEngine();
                // The file name holds quotes, so attachment texts need escaping as well.
                const Attachment attachment
                    = attachments->createAttachment(message, QStringLiteral("a \"b\".txt"), 3);
                // The states are set in upload order, in progress and then ready, before the
                // attachment is deleted.
                attachments->setAttachmentState(
                    attachment.attachmentId(), AttachmentState::UploadFromClientToServerInProgress);
                attachments->setAttachmentState(
                    attachment.attachmentId(), AttachmentState::ReadyForDownloadFromServerToClient);
                attachments->deleteAttachment(attachment.attachmentId());
            } },
        { "rooms created, renamed, a member's flags changed, deleted",
            [](JsonEventFanoutTest* t) {
                // Room 40 makes the administrator Dave a member, and room 41 is private without
                // Alice.
                t->addRoom(40, RoomType::Public, { { Alice, {} }, { Dave, {} } });
                t->addRoom(41, RoomType::Private, { { Carol, {} }, { Erin, {} } });
                const Room room = t->engine()->roomEngine()->roomById(RoomId);
                // The modification time is raised by one over the stored one for the rename.
                t->engine()->roomEngine()->updateRoom(Room(RoomId, room.roomType(), QStringLiteral("renamed"),
                    room.properties(), room.createdUtcMillis(), room.lastModifiedUtcMillis() + 1));
                UserToRoomRelationProperties pinned;
                pinned.setIsPinned(true);
                t->engine()->userToRoomRelationEngine()->updateUserToRoomRelation(
                    UserToRoomRelation(Alice, RoomId, pinned));
                // The post comes after Alice's pin, so her room text in this event is built with
                // the new flag.
                t->post(RoomId);
                t->engine()->roomEngine()->deleteRoom(40);
            } },
    };
    int rowNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // ++rowNumber gives row1 for the first row, row2 for the second, and so on.
        openEngine(QStringLiteral("row%1").arg(++rowNumber));
        // Requiring more than zero texts keeps a row from passing with nothing compared, for
        // example if no event reached the slot.
        EXPECT_GT(compareDuring([&] { row.change(this); }), 0);
    }
}

// A message event goes to the members of its rooms only, and the texts of
// the members who see the same message are one string.
TEST_F(JsonEventFanoutTest, AskedAreTheMembersOfTheEventsRooms)
{
    QList<qint64> concerned;
    QList<QString> textsOfAlice;
    QList<QString> textsOfBob;
    const QMetaObject::Connection connection
        = QObject::connect(engine(), &Engine::engineEvent, [&](const EngineEvent& event) {
              JsonEventFanout fanout(engine(), event);
              concerned = fanout.concernedUserIds();
              textsOfAlice = fanout.textsFor(Alice);
              textsOfBob = fanout.textsFor(Bob);
          });
    post(RoomId);
    QObject::disconnect(connection);
    // Exactly the members of RoomId, in this order; Carol is in another room, and Dave is an
    // administrator but no member.
    EXPECT_EQ(concerned, (QList<qint64> { Alice, Bob, Erin }));
    // Two texts for each member: the message, then the room.
    ASSERT_EQ(textsOfAlice.size(), 2);
    ASSERT_EQ(textsOfBob.size(), 2);
    // The message text is the same for both members, so they must hold one string, not two equal
    // copies.
    EXPECT_EQ(textsOfAlice.first().constData(), textsOfBob.first().constData());
    // The room as each sees it: Bob's flags, Alice's unread message.
    EXPECT_NE(textsOfAlice.last(), textsOfBob.last());
}

} // namespace
