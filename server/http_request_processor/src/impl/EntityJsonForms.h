#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class Attachment;
class Room;
class RoomPermissions;
class TextMessage;
class TextMessageProperties;
class TextMessageReadTimestamps;
class User;
class UserToRoomRelation;

namespace http_request_processor_impl {

class IndentedJsonWriter;

// The one JSON form of each entity, shared by the routes' replies and the
// WebSocket events. Ids and times are JSON integers (never in exponent
// form), times under keys ending in "Utc"; enumerations are their names.
// The writers only read their inputs and never fail.

// "attachmentId", "textMessageId", "roomId", "attachmentState", "fileName",
// "fileSize", "fileChecksum" (lower-case hex, empty when none),
// "hasThumbnail", "createdUtc", "lastModifiedUtc".
QJsonObject attachmentToJson(const Attachment& attachment);

// A room as one viewer sees it: the display name, unread count and latest
// main-thread message are the caller's. A null relation (no member) gives
// false for "isArchived", "isPinned" and "isModerator"; "lastMessage"
// ({"messageId", "createdUtc"}) is left out for a null message.
QJsonObject roomToJson(const Room& room, const UserToRoomRelation& relation, const QString& displayName,
    int unreadMessageCount, const TextMessage& lastMessage);

// The 24 room permissions in member order, true only for Granted (the keys
// say Message where the members say TextMessage).
QJsonObject roomPermissionsToJson(const RoomPermissions& permissions);

// A message with the attachments given that belong to it and are ready for
// download (others are still uploading or failed), in the given order, and
// its comment count. "issueProperties" only for an issue, "meetingProperties"
// only for a meeting; user reactions and the replied-to id are not shown.
QJsonObject textMessageToJson(
    const TextMessage& message, const QList<Attachment>& attachments, int commentCount);

// One {"userId", "readUtc"} per reader, ascending by user id.
QJsonArray readTimestampsToJson(const TextMessageReadTimestamps& readTimestamps);

// "type", "status" and "assignees" (user ids in stored order).
QJsonObject issuePropertiesToJson(const TextMessageProperties& properties);

// "userId", "userName", "displayName", "status", "isAdmin", "createdUtc",
// "lastModifiedUtc"; never the password hash nor the user's properties.
QJsonObject userToJson(const User& user);

// The same forms written straight into JSON text, each as the writer's next
// value (so as a member's value or an array element): the bytes that the
// objects above give in an indented document, without building them. For
// replies and events that carry many records.
void writeAttachmentJson(IndentedJsonWriter& writer, const Attachment& attachment);
void writeRoomJson(IndentedJsonWriter& writer, const Room& room, const UserToRoomRelation& relation,
    const QString& displayName, int unreadMessageCount, const TextMessage& lastMessage);
void writeRoomPermissionsJson(IndentedJsonWriter& writer, const RoomPermissions& permissions);
void writeTextMessageJson(IndentedJsonWriter& writer, const TextMessage& message,
    const QList<Attachment>& attachments, int commentCount);
void writeReadTimestampsJson(IndentedJsonWriter& writer, const TextMessageReadTimestamps& readTimestamps);
void writeIssuePropertiesJson(IndentedJsonWriter& writer, const TextMessageProperties& properties);
void writeUserJson(IndentedJsonWriter& writer, const User& user);

} // namespace http_request_processor_impl
