// Event types, their names and the text forms listeners and logs see.
#include "EngineEvents.h"
#include "LogCapture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(EngineEventTest, TypeNamesFollowTheEnumerators)
{
    // Each row pairs an enumerator with the integer it must have and the exact name typeName must
    // give back. Pinning the numbers means that inserting or reordering an enumerator fails here
    // instead of quietly shifting the values of the ones after it. The rows are a sample; the loop
    // further down covers every value for the general rules.
    const struct
    {
        EngineEvent::Type type;
        qint32 number;
        const char* name;
    } cases[] = {
        { EngineEvent::UserCreated, 0, "UserCreatedEngineEvent" },
        { EngineEvent::UserPictureCreated, 3, "UserPictureCreatedEngineEvent" },
        { EngineEvent::ChatHistoryCleared, 9, "ChatHistoryClearedEngineEvent" },
        { EngineEvent::UserToRoomRelationDeleted, 12, "UserToRoomRelationDeletedEngineEvent" },
        { EngineEvent::TextMessageDeleted, 15, "TextMessageDeletedEngineEvent" },
        { EngineEvent::AttachmentDownloadTaskDeleted, 24, "AttachmentDownloadTaskDeletedEngineEvent" },
        { EngineEvent::LocalDataItemUpdated, 26, "LocalDataItemUpdatedEngineEvent" },
        { EngineEvent::ServerPropertyChanged, 28, "ServerPropertyChangedEngineEvent" },
        { EngineEvent::TextMessagesMarkedAsRead, 29, "TextMessagesMarkedAsReadEngineEvent" },
    };
    // Captured over the whole test so the last check can show that no in-range value made typeName
    // log anything. The next test shows that it logs a critical line when a value falls outside
    // the table.
    LogCapture log;
    for (const auto& c : cases) {
        // The loop body is shared by all rows, so each failure is tagged with that row's name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qint32(c.type), c.number);
        EXPECT_EQ(EngineEvent::typeName(c.type), QString::fromLatin1(c.name));
    }
    // Every name is the class name: distinct and ending in "EngineEvent".
    QStringList names;
    // Walks each integer from 0 to TypeCount - 1, so it takes the enumerators to be numbered
    // without gaps from 0.
    for (qint32 value = 0; value < EngineEvent::TypeCount; ++value) {
        names.append(EngineEvent::typeName(EngineEvent::Type(value)));
        EXPECT_TRUE(names.last().endsWith(QLatin1StringView("EngineEvent"))) << value;
    }
    // After removeDuplicates there is one entry per distinct name. The size then equals TypeCount
    // only if no two values share a name.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), EngineEvent::TypeCount);
    // Empty because every value checked above is inside the table, so none of them reaches the
    // logging fallback.
    EXPECT_TRUE(log.texts().isEmpty());
}

// The values are 30, one past the last sampled enumerator (29), plus a negative and a large
// number. For each one, typeName must give the plain decimal text and log exactly one critical
// line naming the value.
TEST(EngineEventTest, TypeNameOutsideTheTableIsLoggedAndGivesTheNumber)
{
    for (const qint32 value : { 30, -1, 1000 }) {
        // A fresh capture for each value, so the list comparison sees only this iteration's line
        // and fails on a missing or an extra one.
        LogCapture log;
        // Casting an integer to the enum is how the test reaches the fallback; for example, -1
        // must come back as "-1".
        EXPECT_EQ(EngineEvent::typeName(EngineEvent::Type(value)), QString::number(value));
        EXPECT_EQ(
            log.texts(QtCriticalMsg), QStringList { QStringLiteral("Unexpected m_value: %1").arg(value) });
    }
}

TEST(EngineEventTest, TextForms)
{
    // Shared records with matching ids: user 5, room 3, message 7 and attachment 4. Each event's
    // text shows only what its class chooses to show.
    const User user(
        5, QStringLiteral("dana"), QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), 1, 2);
    const TextMessage message(7, 5, 3, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
        QStringLiteral("hi"), TextMessageProperties(), 10, 11);
    const TextMessageSet messages(message);
    const Attachment attachment(4, 7, 3, AttachmentState::Initial, QStringLiteral("a.txt"), 12, QByteArray(),
        AttachmentProperties(), 0, 5);
    const AttachmentUploadTask upload(4, QStringLiteral("/up"), AttachmentUploadTaskState::Active);
    // Same attachment and path as upload, differing only in state, so the updated event's text
    // carries two different task strings.
    const AttachmentUploadTask oldUpload(4, QStringLiteral("/up"), AttachmentUploadTaskState::Paused);
    const AttachmentDownloadTask download(4, QStringLiteral("/down"), AttachmentDownloadTaskState::Completed);
    // Created with the Undefined type and an empty payload, then filled with one read timestamp
    // (message 7 read at 100), so item.toString() is not the empty form.
    LocalDataItem item(9, LocalDataItemDataType::Undefined, QByteArray());
    item.setDataAsTextMessagesReadTimestamps({ { 7, 100 } });
    // Built from two raw bytes with an explicit length of 2, so the text form never depends on a
    // terminating zero.
    const ServerProperty property = ServerProperty::fromHalvetServerId(QByteArray("\x01\x02", 2));

    // The event is held as a shared_ptr to the base, so type() and toString() are reached through
    // the base as a listener would reach them.
    struct Case
    {
        std::shared_ptr<EngineEvent> event;
        EngineEvent::Type type;
        QString text;
    };
    // Three groups follow. First come classes whose text is just the class name and "[]". Next
    // come classes that list ids: deletedAttachmentIds shows only as its size (so {1,2,3} gives
    // size()=3), while usersToNotify is written out in full. Last come classes that embed their
    // records' own texts.
    const std::vector<Case> cases = {
        // Classes that keep the base form: the payload is not shown.
        { std::make_shared<UserCreatedEngineEvent>(5), EngineEvent::UserCreated, "UserCreatedEngineEvent[]" },
        { std::make_shared<UserUpdatedEngineEvent>(user, User()), EngineEvent::UserUpdated,
            "UserUpdatedEngineEvent[]" },
        { std::make_shared<TextMessageDeletedEngineEvent>(message), EngineEvent::TextMessageDeleted,
            "TextMessageDeletedEngineEvent[]" },
        { std::make_shared<AttachmentCreatedEngineEvent>(attachment), EngineEvent::AttachmentCreated,
            "AttachmentCreatedEngineEvent[]" },
        { std::make_shared<AttachmentUpdatedEngineEvent>(attachment, Attachment()),
            EngineEvent::AttachmentUpdated, "AttachmentUpdatedEngineEvent[]" },
        { std::make_shared<AttachmentDeletedEngineEvent>(4, 7), EngineEvent::AttachmentDeleted,
            "AttachmentDeletedEngineEvent[]" },
        { std::make_shared<TextMessagesMarkedAsReadEngineEvent>(5), EngineEvent::TextMessagesMarkedAsRead,
            "TextMessagesMarkedAsReadEngineEvent[]" },
        // Ids and id lists.
        { std::make_shared<UserDeletedEngineEvent>(5, QList<qint64> { 1, 2, 3 }, QList<qint64> { 1, 5 }),
            EngineEvent::UserDeleted,
            "UserDeletedEngineEvent[m_userId=5, m_deletedAttachmentIds.size()=3, m_usersToNotify={1,5}]" },
        { std::make_shared<UserPictureChangedEngineEvent>(5), EngineEvent::UserPictureChanged,
            "UserPictureChangedEngineEvent[m_userId=5]" },
        { std::make_shared<UserPictureDeletedEngineEvent>(6), EngineEvent::UserPictureDeleted,
            "UserPictureDeletedEngineEvent[m_userId=6]" },
        { std::make_shared<RoomCreatedEngineEvent>(3), EngineEvent::RoomCreated,
            "RoomCreatedEngineEvent[m_roomId=3]" },
        { std::make_shared<RoomUpdatedEngineEvent>(4), EngineEvent::RoomUpdated,
            "RoomUpdatedEngineEvent[m_roomId=4]" },
        { std::make_shared<RoomDeletedEngineEvent>(3, QList<qint64> { 8 }, QList<qint64> { 2, 9 }),
            EngineEvent::RoomDeleted,
            "RoomDeletedEngineEvent[m_roomId=3, m_deletedAttachmentIds.size()=1, m_usersToNotify={2,9}]" },
        { std::make_shared<ChatHistoryClearedEngineEvent>(3, QList<qint64>(), QList<qint64> { 2 }),
            EngineEvent::ChatHistoryCleared,
            "ChatHistoryClearedEngineEvent[m_roomId=3, m_deletedAttachmentIds.size()=0, "
            "m_usersToNotify={2}]" },
        { std::make_shared<UserToRoomRelationCreatedEngineEvent>(5, 3),
            EngineEvent::UserToRoomRelationCreated,
            "UserToRoomRelationCreatedEngineEvent[m_userId=5, m_roomId=3]" },
        { std::make_shared<UserToRoomRelationUpdatedEngineEvent>(5, 3),
            EngineEvent::UserToRoomRelationUpdated,
            "UserToRoomRelationUpdatedEngineEvent[m_userId=5, m_roomId=3]" },
        { std::make_shared<UserToRoomRelationDeletedEngineEvent>(5, 3, QList<qint64>()),
            EngineEvent::UserToRoomRelationDeleted,
            "UserToRoomRelationDeletedEngineEvent[m_userId=5, m_roomId=3, m_usersToNotify={}]" },
        // Records in their own text forms, named without ".toString()".
        { std::make_shared<TextMessagesCreatedEngineEvent>(messages, false), EngineEvent::TextMessagesCreated,
            "TextMessagesCreatedEngineEvent[m_textMessages=" + messages.toString()
                + ", m_isNewlyCreated=false]" },
        { std::make_shared<TextMessagesUpdatedEngineEvent>(messages, TextMessageSet()),
            EngineEvent::TextMessagesUpdated,
            "TextMessagesUpdatedEngineEvent[m_textMessages=" + messages.toString()
                + ", m_oldTextMessages=TextMessageSet[]]" },
        { std::make_shared<AttachmentUploadTaskCreatedEngineEvent>(upload, attachment),
            EngineEvent::AttachmentUploadTaskCreated,
            "AttachmentUploadTaskCreatedEngineEvent[m_attachmentUploadTask=" + upload.toString()
                + ", m_attachment=" + attachment.toString() + "]" },
        { std::make_shared<AttachmentUploadTaskUpdatedEngineEvent>(upload, oldUpload),
            EngineEvent::AttachmentUploadTaskUpdated,
            "AttachmentUploadTaskUpdatedEngineEvent[m_attachmentUploadTask=" + upload.toString()
                + ", m_oldAttachmentUploadTask=" + oldUpload.toString() + "]" },
        { std::make_shared<AttachmentUploadTaskDeletedEngineEvent>(upload),
            EngineEvent::AttachmentUploadTaskDeleted,
            "AttachmentUploadTaskDeletedEngineEvent[m_deletedAttachmentUploadTask=" + upload.toString()
                + "]" },
        { std::make_shared<AttachmentDownloadTaskCreatedEngineEvent>(download, attachment),
            EngineEvent::AttachmentDownloadTaskCreated,
            "AttachmentDownloadTaskCreatedEngineEvent[m_attachmentDownloadTask=" + download.toString()
                + ", m_attachment=" + attachment.toString() + "]" },
        { std::make_shared<AttachmentDownloadTaskUpdatedEngineEvent>(download, AttachmentDownloadTask()),
            EngineEvent::AttachmentDownloadTaskUpdated,
            "AttachmentDownloadTaskUpdatedEngineEvent[m_attachmentDownloadTask=" + download.toString()
                + ", m_oldAttachmentDownloadTask=" + AttachmentDownloadTask().toString() + "]" },
        { std::make_shared<AttachmentDownloadTaskDeletedEngineEvent>(download),
            EngineEvent::AttachmentDownloadTaskDeleted,
            "AttachmentDownloadTaskDeletedEngineEvent[m_deletedAttachmentDownloadTask=" + download.toString()
                + "]" },
        { std::make_shared<LocalDataItemCreatedEngineEvent>(item), EngineEvent::LocalDataItemCreated,
            "LocalDataItemCreatedEngineEvent[m_localDataItem=" + item.toString() + "]" },
        { std::make_shared<LocalDataItemDeletedEngineEvent>(item), EngineEvent::LocalDataItemDeleted,
            "LocalDataItemDeletedEngineEvent[m_localDataItem=" + item.toString() + "]" },
        { std::make_shared<ServerPropertyChangedEngineEvent>(property, ServerProperty()),
            EngineEvent::ServerPropertyChanged,
            "ServerPropertyChangedEngineEvent[m_serverProperty=" + property.toString()
                + ", m_oldServerProperty=ServerProperty[Null]]" },
    };
    // Every case checks both the reported type and the full text, both through the base pointer.
    for (const Case& c : cases) {
        // The expected text doubles as the failure label, so a mismatch names its case.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.event->type(), c.type);
        // The expected record texts come from calling toString on the same objects. This pins only
        // each event's wrapping and field names, not the records' formats. Default-constructed
        // records show up as "TextMessageSet[]" and "ServerProperty[Null]".
        EXPECT_EQ(c.event->toString(), c.text);
    }
}

// Accessors must return the constructor's arguments unchanged, in the same order.
TEST(EngineEventTest, PayloadAccessorsGiveWhatWasBuilt)
{
    const UserDeletedEngineEvent deleted(5, { 1, 2 }, { 3 });
    EXPECT_EQ(deleted.userId(), 5);
    // The extra parentheses keep the comma inside the braced list from splitting the macro's
    // arguments. The single-element list on the next line has no comma, so it needs none.
    EXPECT_EQ(deleted.deletedAttachmentIds(), (QList<qint64> { 1, 2 }));
    EXPECT_EQ(deleted.usersToNotify(), QList<qint64> { 3 });

    // A copy through the base keeps the type and the derived payload.
    const ServerPropertyChangedEngineEvent changed(
        ServerProperty::fromHalvetServerId("id"), ServerProperty::fromHalvetServerId("old"));
    // Viewed only as the base, the way a listener receiving an EngineEvent sees it.
    const EngineEvent& base = changed;
    // ASSERT rather than EXPECT stops the test before the cast below whenever the type is wrong.
    // The cast is only valid when base really is that class.
    ASSERT_EQ(base.type(), EngineEvent::ServerPropertyChanged);
    // static_cast does no runtime check; the type() asserted above is what justifies it.
    const auto& cast = static_cast<const ServerPropertyChangedEngineEvent&>(base);
    // Both the new and the old property keep their own bytes through the copy, so the two payload
    // fields are not mixed up.
    EXPECT_EQ(cast.serverProperty().toHalvetServerId(), QByteArray("id"));
    EXPECT_EQ(cast.oldServerProperty().toHalvetServerId(), QByteArray("old"));
}
