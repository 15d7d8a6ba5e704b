#include "impl/EntityJsonForms.h"

#include "attachment/Attachment.h"
#include "permissions/RoomPermissions.h"
#include "room/Room.h"
#include "room/UserToRoomRelation.h"
#include "text_message/TextMessage.h"
#include "user/User.h"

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

QJsonObject roomPermissionsToJson(const RoomPermissions& p)
{
    const std::pair<const char*, PermissionState> members[] = {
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
    };
    static_assert(std::size(members) == RoomPermissions::MemberCount);
    QJsonObject json;
    for (const auto& [key, state] : members) {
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

} // namespace http_request_processor_impl
