#include "impl/EntityJsonForms.h"

#include "impl/IndentedJsonWriter.h"

#include "attachment/Attachment.h"
#include "permissions/RoomPermissions.h"
#include "room/Room.h"
#include "room/UserToRoomRelation.h"
#include "text_message/TextMessage.h"
#include "user/User.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace http_request_processor_impl {

namespace {

// Ids, sizes and times go in as 64-bit integers: a double would print large
// values in exponent form and lose digits beyond 2^53.
QJsonValue integer(qint64 value)
{
    return QJsonValue(value);
}

bool isGranted(PermissionState state)
{
    return state == PermissionState::Granted;
}

using RoomPermissionMembers
    = std::array<std::pair<const char*, PermissionState>, RoomPermissions::MemberCount>;

// The permissions under their keys, in the record's member order. A member
// left out does not compile: PermissionState has no default.
RoomPermissionMembers roomPermissionMembers(const RoomPermissions& p)
{
    return { {
        { "canSendMessagesInMainThread", p.canSendTextMessagesInMainThread() },
        { "canSendMessagesInDiscussion", p.canSendTextMessagesInDiscussion() },
        { "canEditOrDeleteOwnMessagesInMainThread", p.canEditOrDeleteOwnTextMessagesInMainThread() },
        { "canEditOrDeleteOwnMessagesInDiscussion", p.canEditOrDeleteOwnTextMessagesInDiscussion() },
        { "canAttachOrDeleteFilesInOwnMessagesInMainThread",
            p.canAttachOrDeleteFilesInOwnTextMessagesInMainThread() },
        { "canAttachOrDeleteFilesInOwnMessagesInDiscussion",
            p.canAttachOrDeleteFilesInOwnTextMessagesInDiscussion() },
        { "canSendFilesIntoRoomInMainThread", p.canSendFilesIntoRoomInMainThread() },
        { "canSendFilesIntoRoomInDiscussion", p.canSendFilesIntoRoomInDiscussion() },
        { "canReactToMessagesWithEmojiInMainThread", p.canReactToTextMessagesWithEmojiInMainThread() },
        { "canReactToMessagesWithEmojiInDiscussion", p.canReactToTextMessagesWithEmojiInDiscussion() },
        { "canChangePropertiesOfUnrelatedIssues", p.canChangePropertiesOfUnrelatedIssues() },
        { "canRecordMeetings", p.canRecordMeetings() },
        { "canUseIntercom", p.canUseIntercom() },
        { "canIntercomListen", p.canIntercomListen() },
        { "canIntercomTalk", p.canIntercomTalk() },
        { "canIntercomWatchVideo", p.canIntercomWatchVideo() },
        { "canIntercomStreamVideo", p.canIntercomStreamVideo() },
        { "canShareScreen", p.canShareScreen() },
        { "canSendNudge", p.canSendNudge() },
        { "uiCanSeeWhoReadMessageInMainThread", p.uiCanSeeWhoReadTextMessageInMainThread() },
        { "uiCanSeeWhoReadMessageInDiscussion", p.uiCanSeeWhoReadTextMessageInDiscussion() },
        { "uiCanSeeRoomSidebar", p.uiCanSeeRoomSidebar() },
        { "canCreateIssues", p.canCreateIssues() },
        { "canCreateMeetings", p.canCreateMeetings() },
    } };
}

} // namespace

QJsonObject attachmentToJson(const Attachment& attachment)
{
    QJsonObject json;
    json.insert(QStringLiteral("attachmentId"), integer(attachment.attachmentId()));
    json.insert(QStringLiteral("textMessageId"), integer(attachment.textMessageId()));
    json.insert(QStringLiteral("roomId"), integer(attachment.roomId()));
    json.insert(QStringLiteral("attachmentState"), attachment.attachmentState().name());
    json.insert(QStringLiteral("fileName"), attachment.fileName());
    json.insert(QStringLiteral("fileSize"), integer(attachment.fileSize()));
    json.insert(QStringLiteral("fileChecksum"), QString::fromLatin1(attachment.fileChecksum().toHex()));
    json.insert(QStringLiteral("hasThumbnail"), attachment.properties().hasThumbnail());
    json.insert(QStringLiteral("createdUtc"), integer(attachment.createdUtcMillis()));
    json.insert(QStringLiteral("lastModifiedUtc"), integer(attachment.lastModifiedUtcMillis()));
    return json;
}

QJsonObject roomToJson(const Room& room, const UserToRoomRelation& relation, const QString& displayName,
    int unreadMessageCount, const TextMessage& lastMessage)
{
    // A null relation carries default properties: every flag false.
    const UserToRoomRelationProperties& properties = relation.properties();
    QJsonObject json;
    json.insert(QStringLiteral("roomId"), integer(room.roomId()));
    json.insert(QStringLiteral("roomType"), room.roomType().name());
    json.insert(QStringLiteral("displayName"), displayName);
    json.insert(QStringLiteral("createdUtc"), integer(room.createdUtcMillis()));
    json.insert(QStringLiteral("lastModifiedUtc"), integer(room.lastModifiedUtcMillis()));
    json.insert(QStringLiteral("unreadMessageCount"), unreadMessageCount);
    json.insert(QStringLiteral("isArchived"), !relation.isNull() && properties.isArchived());
    json.insert(QStringLiteral("isPinned"), !relation.isNull() && properties.isPinned());
    json.insert(QStringLiteral("isModerator"), !relation.isNull() && properties.isModerator());
    if (!lastMessage.isNull()) {
        QJsonObject last;
        last.insert(QStringLiteral("messageId"), integer(lastMessage.textMessageId()));
        last.insert(QStringLiteral("createdUtc"), integer(lastMessage.createdUtcMillis()));
        json.insert(QStringLiteral("lastMessage"), last);
    }
    return json;
}

QJsonObject roomPermissionsToJson(const RoomPermissions& permissions)
{
    QJsonObject json;
    for (const auto& [key, state] : roomPermissionMembers(permissions)) {
        json.insert(QLatin1StringView(key), isGranted(state));
    }
    return json;
}

QJsonArray readTimestampsToJson(const TextMessageReadTimestamps& readTimestamps)
{
    QJsonArray array;
    const QMap<qint64, qint64>& byUserId = readTimestamps.readUtcMillisByUserId();
    for (auto it = byUserId.cbegin(); it != byUserId.cend(); ++it) {
        QJsonObject entry;
        entry.insert(QStringLiteral("userId"), integer(it.key()));
        entry.insert(QStringLiteral("readUtc"), integer(it.value()));
        array.append(entry);
    }
    return array;
}

QJsonObject issuePropertiesToJson(const TextMessageProperties& properties)
{
    QJsonArray assignees;
    for (const qint64 userId : properties.issueAssignees()) {
        assignees.append(integer(userId));
    }
    QJsonObject json;
    json.insert(QStringLiteral("type"), properties.issueType().name());
    json.insert(QStringLiteral("status"), properties.issueStatus().name());
    json.insert(QStringLiteral("assignees"), assignees);
    return json;
}

QJsonObject textMessageToJson(
    const TextMessage& message, const QList<Attachment>& attachments, int commentCount)
{
    const TextMessageProperties& properties = message.properties();
    QJsonObject json;
    json.insert(QStringLiteral("messageId"), integer(message.textMessageId()));
    json.insert(QStringLiteral("userId"), integer(message.userId()));
    json.insert(QStringLiteral("roomId"), integer(message.roomId()));
    json.insert(QStringLiteral("markupType"), message.textMarkupType().name());
    json.insert(QStringLiteral("text"), message.text());
    json.insert(QStringLiteral("priority"), properties.priority().name());
    json.insert(QStringLiteral("messageType"), message.textMessageType().name());
    json.insert(QStringLiteral("parentMessageId"), integer(message.parentTextMessageId()));
    json.insert(
        QStringLiteral("readTimestamps"), readTimestampsToJson(properties.textMessageReadTimestamps()));
    if (message.textMessageType() == TextMessageType::Issue) {
        json.insert(QStringLiteral("issueProperties"), issuePropertiesToJson(properties));
    }
    if (message.textMessageType() == TextMessageType::Meeting) {
        const DateTimeDuration& meeting = properties.dateTimeDuration();
        QJsonObject meetingJson;
        meetingJson.insert(
            QStringLiteral("timeUtc"), integer(meeting.isNull() ? 0 : meeting.dateTimeUtcMillis()));
        meetingJson.insert(
            QStringLiteral("duration"), integer(meeting.isNull() ? 0 : meeting.durationMillis()));
        json.insert(QStringLiteral("meetingProperties"), meetingJson);
    }
    json.insert(QStringLiteral("createdUtc"), integer(message.createdUtcMillis()));
    json.insert(QStringLiteral("lastModifiedUtc"), integer(message.lastModifiedUtcMillis()));
    json.insert(QStringLiteral("lastEditedUtc"), integer(properties.lastEditedUtcMillis()));
    QJsonArray attachmentArray;
    for (const Attachment& attachment : attachments) {
        if (attachment.textMessageId() == message.textMessageId()
            && attachment.attachmentState() == AttachmentState::ReadyForDownloadFromServerToClient) {
            attachmentArray.append(attachmentToJson(attachment));
        }
    }
    json.insert(QStringLiteral("attachments"), attachmentArray);
    json.insert(QStringLiteral("commentCount"), commentCount);
    return json;
}

QJsonObject userToJson(const User& user)
{
    QJsonObject json;
    json.insert(QStringLiteral("userId"), integer(user.userId()));
    json.insert(QStringLiteral("userName"), user.userName());
    json.insert(QStringLiteral("displayName"), user.displayName());
    json.insert(QStringLiteral("status"), user.status().name());
    json.insert(QStringLiteral("isAdmin"), user.isAdmin());
    json.insert(QStringLiteral("createdUtc"), integer(user.createdUtcMillis()));
    json.insert(QStringLiteral("lastModifiedUtc"), integer(user.lastModifiedUtcMillis()));
    return json;
}

using namespace Qt::StringLiterals;

// The text writers below give each object's members in the order
// QJsonObject keeps them, ascending by key, which is not the order of the
// forms above; the writer asserts it.

void writeAttachmentJson(IndentedJsonWriter& w, const Attachment& attachment)
{
    w.beginObject();
    w.key("attachmentId"_L1).integer(attachment.attachmentId());
    w.key("attachmentState"_L1).string(attachment.attachmentState().name());
    w.key("createdUtc"_L1).integer(attachment.createdUtcMillis());
    w.key("fileChecksum"_L1).latin1String(QLatin1StringView(attachment.fileChecksum().toHex()));
    w.key("fileName"_L1).string(attachment.fileName());
    w.key("fileSize"_L1).integer(attachment.fileSize());
    w.key("hasThumbnail"_L1).boolean(attachment.properties().hasThumbnail());
    w.key("lastModifiedUtc"_L1).integer(attachment.lastModifiedUtcMillis());
    w.key("roomId"_L1).integer(attachment.roomId());
    w.key("textMessageId"_L1).integer(attachment.textMessageId());
    w.endObject();
}

void writeRoomJson(IndentedJsonWriter& w, const Room& room, const UserToRoomRelation& relation,
    const QString& displayName, int unreadMessageCount, const TextMessage& lastMessage)
{
    const UserToRoomRelationProperties& properties = relation.properties();
    w.beginObject();
    w.key("createdUtc"_L1).integer(room.createdUtcMillis());
    w.key("displayName"_L1).string(displayName);
    w.key("isArchived"_L1).boolean(!relation.isNull() && properties.isArchived());
    w.key("isModerator"_L1).boolean(!relation.isNull() && properties.isModerator());
    w.key("isPinned"_L1).boolean(!relation.isNull() && properties.isPinned());
    if (!lastMessage.isNull()) {
        w.key("lastMessage"_L1).beginObject();
        w.key("createdUtc"_L1).integer(lastMessage.createdUtcMillis());
        w.key("messageId"_L1).integer(lastMessage.textMessageId());
        w.endObject();
    }
    w.key("lastModifiedUtc"_L1).integer(room.lastModifiedUtcMillis());
    w.key("roomId"_L1).integer(room.roomId());
    w.key("roomType"_L1).string(room.roomType().name());
    w.key("unreadMessageCount"_L1).integer(unreadMessageCount);
    w.endObject();
}

void writeRoomPermissionsJson(IndentedJsonWriter& w, const RoomPermissions& permissions)
{
    RoomPermissionMembers members = roomPermissionMembers(permissions);
    std::sort(members.begin(), members.end(),
        [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; });
    w.beginObject();
    for (const auto& [key, state] : members) {
        w.key(QLatin1StringView(key)).boolean(isGranted(state));
    }
    w.endObject();
}

void writeReadTimestampsJson(IndentedJsonWriter& w, const TextMessageReadTimestamps& readTimestamps)
{
    const QMap<qint64, qint64>& byUserId = readTimestamps.readUtcMillisByUserId();
    w.beginArray();
    for (auto it = byUserId.cbegin(); it != byUserId.cend(); ++it) {
        w.beginObject();
        w.key("readUtc"_L1).integer(it.value());
        w.key("userId"_L1).integer(it.key());
        w.endObject();
    }
    w.endArray();
}

void writeIssuePropertiesJson(IndentedJsonWriter& w, const TextMessageProperties& properties)
{
    w.beginObject();
    w.key("assignees"_L1).beginArray();
    for (const qint64 userId : properties.issueAssignees()) {
        w.integer(userId);
    }
    w.endArray();
    w.key("status"_L1).string(properties.issueStatus().name());
    w.key("type"_L1).string(properties.issueType().name());
    w.endObject();
}

void writeTextMessageJson(
    IndentedJsonWriter& w, const TextMessage& message, const QList<Attachment>& attachments, int commentCount)
{
    const TextMessageProperties& properties = message.properties();
    w.beginObject();
    w.key("attachments"_L1).beginArray();
    for (const Attachment& attachment : attachments) {
        if (attachment.textMessageId() == message.textMessageId()
            && attachment.attachmentState() == AttachmentState::ReadyForDownloadFromServerToClient) {
            writeAttachmentJson(w, attachment);
        }
    }
    w.endArray();
    w.key("commentCount"_L1).integer(commentCount);
    w.key("createdUtc"_L1).integer(message.createdUtcMillis());
    if (message.textMessageType() == TextMessageType::Issue) {
        w.key("issueProperties"_L1);
        writeIssuePropertiesJson(w, properties);
    }
    w.key("lastEditedUtc"_L1).integer(properties.lastEditedUtcMillis());
    w.key("lastModifiedUtc"_L1).integer(message.lastModifiedUtcMillis());
    w.key("markupType"_L1).string(message.textMarkupType().name());
    if (message.textMessageType() == TextMessageType::Meeting) {
        const DateTimeDuration& meeting = properties.dateTimeDuration();
        w.key("meetingProperties"_L1).beginObject();
        w.key("duration"_L1).integer(meeting.isNull() ? 0 : meeting.durationMillis());
        w.key("timeUtc"_L1).integer(meeting.isNull() ? 0 : meeting.dateTimeUtcMillis());
        w.endObject();
    }
    w.key("messageId"_L1).integer(message.textMessageId());
    w.key("messageType"_L1).string(message.textMessageType().name());
    w.key("parentMessageId"_L1).integer(message.parentTextMessageId());
    w.key("priority"_L1).string(properties.priority().name());
    w.key("readTimestamps"_L1);
    writeReadTimestampsJson(w, properties.textMessageReadTimestamps());
    w.key("roomId"_L1).integer(message.roomId());
    w.key("text"_L1).string(message.text());
    w.key("userId"_L1).integer(message.userId());
    w.endObject();
}

void writeUserJson(IndentedJsonWriter& w, const User& user)
{
    w.beginObject();
    w.key("createdUtc"_L1).integer(user.createdUtcMillis());
    w.key("displayName"_L1).string(user.displayName());
    w.key("isAdmin"_L1).boolean(user.isAdmin());
    w.key("lastModifiedUtc"_L1).integer(user.lastModifiedUtcMillis());
    w.key("status"_L1).string(user.status().name());
    w.key("userId"_L1).integer(user.userId());
    w.key("userName"_L1).string(user.userName());
    w.endObject();
}

} // namespace http_request_processor_impl
