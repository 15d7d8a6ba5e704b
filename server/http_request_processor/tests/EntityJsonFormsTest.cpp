// The JSON form of each entity against its expected text: large ids and
// times as exact integers, the members that are left out, the attachments
// a message lists, and each of the 24 room permissions under its own key.
#include "impl/EntityJsonForms.h"

#include "QtPrinters.h"
#include "attachment/Attachment.h"
#include "permissions/RoomPermissions.h"
#include "room/Room.h"
#include "room/UserToRoomRelation.h"
#include "text_message/TextMessage.h"
#include "user/User.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace http_request_processor_impl;

namespace {

// Beyond 2^53: a double would lose the last digit and print in exponent form.
constexpr qint64 BigId = 9007199254740993;
constexpr qint64 Created = 1700000000123;
constexpr qint64 Modified = 1700000000456;

QString compact(const QJsonObject& json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

Attachment attachment(
    qint64 id, qint64 messageId, AttachmentState state, const QByteArray& checksum = QByteArray())
{
    return Attachment(id, messageId, 7, state, QStringLiteral("a \"b\".txt"), 12345678901, checksum,
        AttachmentProperties(true), Created, Modified);
}

TEST(EntityJsonFormsTest, Attachment)
{
    EXPECT_EQ(compact(attachmentToJson(attachment(BigId, 3,
                  AttachmentState::ReadyForDownloadFromServerToClient, QByteArray::fromHex("00ff10a0")))),
        QStringLiteral(
            "{\"attachmentId\":9007199254740993,\"attachmentState\":\"ReadyForDownloadFromServerToClient\","
            "\"createdUtc\":1700000000123,\"fileChecksum\":\"00ff10a0\",\"fileName\":\"a \\\"b\\\".txt\","
            "\"fileSize\":12345678901,\"hasThumbnail\":true,\"lastModifiedUtc\":1700000000456,"
            "\"roomId\":7,\"textMessageId\":3}"));
    // No checksum yet: an empty text.
    const QJsonObject initial = attachmentToJson(attachment(1, 3, AttachmentState::Initial));
    EXPECT_EQ(initial.value(QStringLiteral("fileChecksum")).toString(), QStringLiteral(""));
    EXPECT_EQ(initial.value(QStringLiteral("attachmentState")).toString(), QStringLiteral("Initial"));
}

TEST(EntityJsonFormsTest, Room)
{
    const Room room(
        BigId, RoomType::Public, QStringLiteral("stored name"), RoomProperties(), Created, Modified);
    UserToRoomRelationProperties properties;
    properties.setIsArchived(true);
    properties.setIsPinned(true);
    const TextMessage last(42, 1, BigId, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
        QStringLiteral("hi"), TextMessageProperties(), Created + 1, Created + 1);
    EXPECT_EQ(compact(roomToJson(
                  room, UserToRoomRelation(1, BigId, properties), QStringLiteral("Seen name"), 3, last)),
        QStringLiteral(
            "{\"createdUtc\":1700000000123,\"displayName\":\"Seen name\",\"isArchived\":true,"
            "\"isModerator\":false,\"isPinned\":true,\"lastMessage\":{\"createdUtc\":1700000000124,"
            "\"messageId\":42},\"lastModifiedUtc\":1700000000456,\"roomId\":9007199254740993,"
            "\"roomType\":\"Public\",\"unreadMessageCount\":3}"));

    // A viewer who is no member, a room without messages.
    properties.setIsModerator(true);
    EXPECT_EQ(compact(roomToJson(room, UserToRoomRelation(), QStringLiteral("x"), 0, TextMessage())),
        QStringLiteral("{\"createdUtc\":1700000000123,\"displayName\":\"x\",\"isArchived\":false,"
                       "\"isModerator\":false,\"isPinned\":false,\"lastModifiedUtc\":1700000000456,"
                       "\"roomId\":9007199254740993,\"roomType\":\"Public\",\"unreadMessageCount\":0}"));
}

TEST(EntityJsonFormsTest, EachRoomPermissionUnderItsOwnKey)
{
    const char* keys[] = { "canSendMessagesInMainThread", "canSendMessagesInDiscussion",
        "canEditOrDeleteOwnMessagesInMainThread", "canEditOrDeleteOwnMessagesInDiscussion",
        "canAttachOrDeleteFilesInOwnMessagesInMainThread", "canAttachOrDeleteFilesInOwnMessagesInDiscussion",
        "canSendFilesIntoRoomInMainThread", "canSendFilesIntoRoomInDiscussion",
        "canReactToMessagesWithEmojiInMainThread", "canReactToMessagesWithEmojiInDiscussion",
        "canChangePropertiesOfUnrelatedIssues", "canRecordMeetings", "canUseIntercom", "canIntercomListen",
        "canIntercomTalk", "canIntercomWatchVideo", "canIntercomStreamVideo", "canShareScreen",
        "canSendNudge", "uiCanSeeWhoReadMessageInMainThread", "uiCanSeeWhoReadMessageInDiscussion",
        "uiCanSeeRoomSidebar", "canCreateIssues", "canCreateMeetings" };
    static_assert(std::size(keys) == RoomPermissions::MemberCount);
    // The members' keys count in member order, 1 to 24.
    for (int key = 1; key <= RoomPermissions::MemberCount; ++key) {
        SCOPED_TRACE(keys[key - 1]);
        RoomPermissions permissions = RoomPermissions::allDenied();
        permissions.setStateOfKey(key, PermissionState::Granted);
        // Inherited is no grant either.
        permissions.setStateOfKey(key == 1 ? 2 : 1, PermissionState::Inherited);
        const QJsonObject json = roomPermissionsToJson(permissions);
        ASSERT_EQ(json.size(), RoomPermissions::MemberCount);
        for (int other = 1; other <= RoomPermissions::MemberCount; ++other) {
            EXPECT_EQ(json.value(QLatin1StringView(keys[other - 1])), QJsonValue(other == key))
                << keys[other - 1];
        }
    }
}

TEST(EntityJsonFormsTest, TextMessages)
{
    TextMessageProperties properties;
    properties.setPriority(TextMessagePriority::High);
    properties.setLastEditedUtcMillis(Modified);
    TextMessageReadTimestamps read;
    read.insert(BigId, Created + 5);
    read.insert(2, Created + 9);
    properties.setTextMessageReadTimestamps(read);
    const TextMessage regular(BigId, 2, 7, 0, TextMessageType::Regular, TextMarkupType::TextMarkdown,
        QStringLiteral("**hi** <b>"), properties, Created, Modified);
    // Only ready attachments of this very message, in the order given.
    const QList<Attachment> attachments = {
        attachment(5, BigId, AttachmentState::ReadyForDownloadFromServerToClient),
        attachment(3, BigId, AttachmentState::UploadFromClientToServerInProgress),
        attachment(4, 99, AttachmentState::ReadyForDownloadFromServerToClient),
        attachment(2, BigId, AttachmentState::ChecksumVerificationOnServerSideMismatch),
        attachment(1, BigId, AttachmentState::ReadyForDownloadFromServerToClient),
    };
    EXPECT_EQ(compact(textMessageToJson(regular, attachments, 4)),
        QStringLiteral("{\"attachments\":[") + compact(attachmentToJson(attachments.at(0)))
            + QStringLiteral(",") + compact(attachmentToJson(attachments.at(4)))
            + QStringLiteral(
                "],\"commentCount\":4,\"createdUtc\":1700000000123,\"lastEditedUtc\":1700000000456,"
                "\"lastModifiedUtc\":1700000000456,\"markupType\":\"TextMarkdown\","
                "\"messageId\":9007199254740993,\"messageType\":\"Regular\",\"parentMessageId\":0,"
                "\"priority\":\"High\",\"readTimestamps\":[{\"readUtc\":1700000000132,\"userId\":2},"
                "{\"readUtc\":1700000000128,\"userId\":9007199254740993}],\"roomId\":7,"
                "\"text\":\"**hi** <b>\",\"userId\":2}"));

    TextMessageProperties issue;
    issue.setIssueType(IssueType::Bug);
    issue.setIssueStatus(IssueStatus::InProgress);
    issue.setIssueAssignees({ 9, BigId, 3 });
    const QJsonObject issueJson = textMessageToJson(
        TextMessage(8, 2, 7, 1, TextMessageType::Issue, TextMarkupType::TextPlain, QString(), issue, 1, 1),
        {}, 0);
    EXPECT_EQ(compact(issueJson.value(QStringLiteral("issueProperties")).toObject()),
        QStringLiteral("{\"assignees\":[9,9007199254740993,3],\"status\":\"InProgress\",\"type\":\"Bug\"}"));
    EXPECT_FALSE(issueJson.contains(QStringLiteral("meetingProperties")));
    EXPECT_EQ(issueJson.value(QStringLiteral("attachments")), QJsonValue(QJsonArray()));
    EXPECT_EQ(issueJson.value(QStringLiteral("readTimestamps")), QJsonValue(QJsonArray()));

    TextMessageProperties meeting;
    meeting.setDateTimeDuration(DateTimeDuration(Created, 3600000));
    const auto meetingJson = [](const TextMessageProperties& p) {
        return textMessageToJson(
            TextMessage(9, 2, 7, 0, TextMessageType::Meeting, TextMarkupType::TextPlain, QString(), p, 1, 1),
            {}, 0);
    };
    EXPECT_EQ(compact(meetingJson(meeting).value(QStringLiteral("meetingProperties")).toObject()),
        QStringLiteral("{\"duration\":3600000,\"timeUtc\":1700000000123}"));
    // Without a date: zeros.
    EXPECT_EQ(
        compact(meetingJson(TextMessageProperties()).value(QStringLiteral("meetingProperties")).toObject()),
        QStringLiteral("{\"duration\":0,\"timeUtc\":0}"));
    EXPECT_FALSE(meetingJson(meeting).contains(QStringLiteral("issueProperties")));
    EXPECT_FALSE(textMessageToJson(regular, {}, 0).contains(QStringLiteral("issueProperties")));
    EXPECT_FALSE(textMessageToJson(regular, {}, 0).contains(QStringLiteral("meetingProperties")));
}

TEST(EntityJsonFormsTest, UserWithoutItsPasswordHash)
{
    UserProperties properties;
    properties.setNickname(QStringLiteral(" Ally "));
    const User user(BigId, QStringLiteral("alice"), User::calculatePasswordHash(QStringLiteral("secret")),
        UserStatus::Suspended, true, properties, Created, Modified);
    const QString json = compact(userToJson(user));
    EXPECT_EQ(json,
        QStringLiteral(
            "{\"createdUtc\":1700000000123,\"displayName\":\"Ally\",\"isAdmin\":true,"
            "\"lastModifiedUtc\":1700000000456,\"status\":\"Suspended\",\"userId\":9007199254740993,"
            "\"userName\":\"alice\"}"));
    EXPECT_FALSE(json.contains(User::calculatePasswordHash(QStringLiteral("secret"))));
}

} // namespace
