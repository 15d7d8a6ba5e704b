/*
 * Declares one EngineEvent subclass per change type that needs data beyond its Type. Each
 * constructor fixes the Type by passing the matching enum value to the protected base constructor,
 * so a class and its Type stay paired for listeners that downcast after switching on type().
 * Update events hold the new and the old record. Deletion events hold either ids or the record as
 * it was. User and room deletions and history clears also hold the attachment and notify lists, so
 * one event covers everything the change removed.
 */
#pragma once

// The event classes, one per event type that carries a payload. Members are
// set at construction and only read afterwards; records and id lists are held
// as implicitly shared copies. Id lists are ascending.
//
// m_deletedAttachmentIds: the attachments whose rows the change deleted (the
// attachment file store removes their files). m_usersToNotify: the users
// whose clients must learn of the change, taken before any membership was
// removed, so it can name users who are no longer members.
#include "EngineEvent.h"

#include "attachment/Attachment.h"
#include "attachment_task/AttachmentDownloadTask.h"
#include "attachment_task/AttachmentUploadTask.h"
#include "local_data_item/LocalDataItem.h"
#include "server_property/ServerProperty.h"
#include "sets/TextMessageSet.h"
#include "text_message/TextMessage.h"
#include "user/User.h"

#include <QList>
#include <QString>

// Holds only the created user's id, no record. With no toString override, it logs its type name
// alone.
class UserCreatedEngineEvent : public EngineEvent
{
public:
    explicit UserCreatedEngineEvent(qint64 userId)
        : EngineEvent(UserCreated)
        , m_userId(userId)
    {
    }

    qint64 userId() const { return m_userId; }

private:
    qint64 m_userId;
};

// Both records are copies taken at construction, so oldUser keeps the pre-update state even if the
// user changes again from inside a listener.
class UserUpdatedEngineEvent : public EngineEvent
{
public:
    UserUpdatedEngineEvent(const User& user, const User& oldUser)
        : EngineEvent(UserUpdated)
        , m_user(user)
        , m_oldUser(oldUser)
    {
    }

    // References into the event itself: valid only while the event lives, which is the emission.
    const User& user() const { return m_user; }
    const User& oldUser() const { return m_oldUser; }

private:
    User m_user;
    User m_oldUser;
};

// Bundles the deleted user's id with the attachment and notify lists the deletion produced.
class UserDeletedEngineEvent : public EngineEvent
{
public:
    // Both lists are stored as given; the constructor neither sorts nor checks them, so the caller
    // must already supply them ascending.
    UserDeletedEngineEvent(
        qint64 userId, const QList<qint64>& deletedAttachmentIds, const QList<qint64>& usersToNotify)
        : EngineEvent(UserDeleted)
        , m_userId(userId)
        , m_deletedAttachmentIds(deletedAttachmentIds)
        , m_usersToNotify(usersToNotify)
    {
    }

    qint64 userId() const { return m_userId; }
    const QList<qint64>& deletedAttachmentIds() const { return m_deletedAttachmentIds; }
    const QList<qint64>& usersToNotify() const { return m_usersToNotify; }

    QString toString() const override;

private:
    qint64 m_userId;
    QList<qint64> m_deletedAttachmentIds;
    QList<qint64> m_usersToNotify;
};

// Holds only the user id, not the picture.
class UserPictureChangedEngineEvent : public EngineEvent
{
public:
    explicit UserPictureChangedEngineEvent(qint64 userId)
        : EngineEvent(UserPictureChanged)
        , m_userId(userId)
    {
    }

    qint64 userId() const { return m_userId; }

    QString toString() const override;

private:
    qint64 m_userId;
};

// Same shape as the picture change event, under its own Type.
class UserPictureDeletedEngineEvent : public EngineEvent
{
public:
    explicit UserPictureDeletedEngineEvent(qint64 userId)
        : EngineEvent(UserPictureDeleted)
        , m_userId(userId)
    {
    }

    qint64 userId() const { return m_userId; }

    QString toString() const override;

private:
    qint64 m_userId;
};

// The room id alone: unlike deletion, there is no notify list.
class RoomCreatedEngineEvent : public EngineEvent
{
public:
    explicit RoomCreatedEngineEvent(qint64 roomId)
        : EngineEvent(RoomCreated)
        , m_roomId(roomId)
    {
    }

    qint64 roomId() const { return m_roomId; }

    QString toString() const override;

private:
    qint64 m_roomId;
};

// No room record is held, so neither the old nor the new room state can be read from the event.
class RoomUpdatedEngineEvent : public EngineEvent
{
public:
    explicit RoomUpdatedEngineEvent(qint64 roomId)
        : EngineEvent(RoomUpdated)
        , m_roomId(roomId)
    {
    }

    qint64 roomId() const { return m_roomId; }

    QString toString() const override;

private:
    qint64 m_roomId;
};

// Built after the storage writes, so roomId names a room that is already gone, and the carried
// lists are what remain of it.
class RoomDeletedEngineEvent : public EngineEvent
{
public:
    RoomDeletedEngineEvent(
        qint64 roomId, const QList<qint64>& deletedAttachmentIds, const QList<qint64>& usersToNotify)
        : EngineEvent(RoomDeleted)
        , m_roomId(roomId)
        , m_deletedAttachmentIds(deletedAttachmentIds)
        , m_usersToNotify(usersToNotify)
    {
    }

    qint64 roomId() const { return m_roomId; }
    const QList<qint64>& deletedAttachmentIds() const { return m_deletedAttachmentIds; }
    const QList<qint64>& usersToNotify() const { return m_usersToNotify; }

    QString toString() const override;

private:
    qint64 m_roomId;
    QList<qint64> m_deletedAttachmentIds;
    QList<qint64> m_usersToNotify;
};

// Same three members as RoomDeletedEngineEvent. Here the room still exists, and the attachment
// list names those removed with the history.
class ChatHistoryClearedEngineEvent : public EngineEvent
{
public:
    ChatHistoryClearedEngineEvent(
        qint64 roomId, const QList<qint64>& deletedAttachmentIds, const QList<qint64>& usersToNotify)
        : EngineEvent(ChatHistoryCleared)
        , m_roomId(roomId)
        , m_deletedAttachmentIds(deletedAttachmentIds)
        , m_usersToNotify(usersToNotify)
    {
    }

    qint64 roomId() const { return m_roomId; }
    const QList<qint64>& deletedAttachmentIds() const { return m_deletedAttachmentIds; }
    const QList<qint64>& usersToNotify() const { return m_usersToNotify; }

    QString toString() const override;

private:
    qint64 m_roomId;
    QList<qint64> m_deletedAttachmentIds;
    QList<qint64> m_usersToNotify;
};

// Identified by the pair (userId, roomId), which is how a membership is found.
class UserToRoomRelationCreatedEngineEvent : public EngineEvent
{
public:
    UserToRoomRelationCreatedEngineEvent(qint64 userId, qint64 roomId)
        : EngineEvent(UserToRoomRelationCreated)
        , m_userId(userId)
        , m_roomId(roomId)
    {
    }

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }

    QString toString() const override;

private:
    qint64 m_userId;
    qint64 m_roomId;
};

// Names the relation only; what changed in it is not carried.
class UserToRoomRelationUpdatedEngineEvent : public EngineEvent
{
public:
    UserToRoomRelationUpdatedEngineEvent(qint64 userId, qint64 roomId)
        : EngineEvent(UserToRoomRelationUpdated)
        , m_userId(userId)
        , m_roomId(roomId)
    {
    }

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }

    QString toString() const override;

private:
    qint64 m_userId;
    qint64 m_roomId;
};

// usersToNotify was taken before the relation was removed, so it may include userId itself.
class UserToRoomRelationDeletedEngineEvent : public EngineEvent
{
public:
    UserToRoomRelationDeletedEngineEvent(qint64 userId, qint64 roomId, const QList<qint64>& usersToNotify)
        : EngineEvent(UserToRoomRelationDeleted)
        , m_userId(userId)
        , m_roomId(roomId)
        , m_usersToNotify(usersToNotify)
    {
    }

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    const QList<qint64>& usersToNotify() const { return m_usersToNotify; }

    QString toString() const override;

private:
    qint64 m_userId;
    qint64 m_roomId;
    QList<qint64> m_usersToNotify;
};

// The set can hold several messages from one operation. isNewlyCreated is stored as passed in and
// also appears in the log text.
class TextMessagesCreatedEngineEvent : public EngineEvent
{
public:
    TextMessagesCreatedEngineEvent(const TextMessageSet& textMessages, bool isNewlyCreated)
        : EngineEvent(TextMessagesCreated)
        , m_textMessages(textMessages)
        , m_isNewlyCreated(isNewlyCreated)
    {
    }

    const TextMessageSet& textMessages() const { return m_textMessages; }
    bool isNewlyCreated() const { return m_isNewlyCreated; }

    QString toString() const override;

private:
    TextMessageSet m_textMessages;
    bool m_isNewlyCreated;
};

// The two sets are paired by the caller; nothing here checks that they hold the same messages.
class TextMessagesUpdatedEngineEvent : public EngineEvent
{
public:
    TextMessagesUpdatedEngineEvent(const TextMessageSet& textMessages, const TextMessageSet& oldTextMessages)
        : EngineEvent(TextMessagesUpdated)
        , m_textMessages(textMessages)
        , m_oldTextMessages(oldTextMessages)
    {
    }

    const TextMessageSet& textMessages() const { return m_textMessages; }
    const TextMessageSet& oldTextMessages() const { return m_oldTextMessages; }

    QString toString() const override;

private:
    TextMessageSet m_textMessages;
    TextMessageSet m_oldTextMessages;
};

// Holds a copy of the deleted message as it was before deletion. It has no toString override, so
// only the type name is logged.
class TextMessageDeletedEngineEvent : public EngineEvent
{
public:
    explicit TextMessageDeletedEngineEvent(const TextMessage& deletedTextMessage)
        : EngineEvent(TextMessageDeleted)
        , m_deletedTextMessage(deletedTextMessage)
    {
    }

    const TextMessage& deletedTextMessage() const { return m_deletedTextMessage; }

private:
    TextMessage m_deletedTextMessage;
};

// Carries a full attachment record, yet has no toString override, so its log text is the type name
// alone.
class AttachmentCreatedEngineEvent : public EngineEvent
{
public:
    explicit AttachmentCreatedEngineEvent(const Attachment& attachment)
        : EngineEvent(AttachmentCreated)
        , m_attachment(attachment)
    {
    }

    const Attachment& attachment() const { return m_attachment; }

private:
    Attachment m_attachment;
};

// New and old records as copies, in the same order as the user update.
class AttachmentUpdatedEngineEvent : public EngineEvent
{
public:
    AttachmentUpdatedEngineEvent(const Attachment& attachment, const Attachment& oldAttachment)
        : EngineEvent(AttachmentUpdated)
        , m_attachment(attachment)
        , m_oldAttachment(oldAttachment)
    {
    }

    const Attachment& attachment() const { return m_attachment; }
    const Attachment& oldAttachment() const { return m_oldAttachment; }

private:
    Attachment m_attachment;
    Attachment m_oldAttachment;
};

// Only ids: the attachment's own and that of the text message it belonged to.
class AttachmentDeletedEngineEvent : public EngineEvent
{
public:
    AttachmentDeletedEngineEvent(qint64 attachmentId, qint64 textMessageId)
        : EngineEvent(AttachmentDeleted)
        , m_attachmentId(attachmentId)
        , m_textMessageId(textMessageId)
    {
    }

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 textMessageId() const { return m_textMessageId; }

private:
    qint64 m_attachmentId;
    qint64 m_textMessageId;
};

// Carries the attachment the task is for next to the task itself, both as copies.
class AttachmentUploadTaskCreatedEngineEvent : public EngineEvent
{
public:
    AttachmentUploadTaskCreatedEngineEvent(
        const AttachmentUploadTask& attachmentUploadTask, const Attachment& attachment)
        : EngineEvent(AttachmentUploadTaskCreated)
        , m_attachmentUploadTask(attachmentUploadTask)
        , m_attachment(attachment)
    {
    }

    const AttachmentUploadTask& attachmentUploadTask() const { return m_attachmentUploadTask; }
    const Attachment& attachment() const { return m_attachment; }

    QString toString() const override;

private:
    AttachmentUploadTask m_attachmentUploadTask;
    Attachment m_attachment;
};

// Old task beside the new one, so a listener can compare task state without a lookup.
class AttachmentUploadTaskUpdatedEngineEvent : public EngineEvent
{
public:
    AttachmentUploadTaskUpdatedEngineEvent(
        const AttachmentUploadTask& attachmentUploadTask, const AttachmentUploadTask& oldAttachmentUploadTask)
        : EngineEvent(AttachmentUploadTaskUpdated)
        , m_attachmentUploadTask(attachmentUploadTask)
        , m_oldAttachmentUploadTask(oldAttachmentUploadTask)
    {
    }

    const AttachmentUploadTask& attachmentUploadTask() const { return m_attachmentUploadTask; }
    const AttachmentUploadTask& oldAttachmentUploadTask() const { return m_oldAttachmentUploadTask; }

    QString toString() const override;

private:
    AttachmentUploadTask m_attachmentUploadTask;
    AttachmentUploadTask m_oldAttachmentUploadTask;
};

// The deleted task as it was, the only member.
class AttachmentUploadTaskDeletedEngineEvent : public EngineEvent
{
public:
    explicit AttachmentUploadTaskDeletedEngineEvent(const AttachmentUploadTask& deletedAttachmentUploadTask)
        : EngineEvent(AttachmentUploadTaskDeleted)
        , m_deletedAttachmentUploadTask(deletedAttachmentUploadTask)
    {
    }

    const AttachmentUploadTask& deletedAttachmentUploadTask() const { return m_deletedAttachmentUploadTask; }

    QString toString() const override;

private:
    AttachmentUploadTask m_deletedAttachmentUploadTask;
};

// Same pairing of task and attachment as the upload task creation.
class AttachmentDownloadTaskCreatedEngineEvent : public EngineEvent
{
public:
    AttachmentDownloadTaskCreatedEngineEvent(
        const AttachmentDownloadTask& attachmentDownloadTask, const Attachment& attachment)
        : EngineEvent(AttachmentDownloadTaskCreated)
        , m_attachmentDownloadTask(attachmentDownloadTask)
        , m_attachment(attachment)
    {
    }

    const AttachmentDownloadTask& attachmentDownloadTask() const { return m_attachmentDownloadTask; }
    const Attachment& attachment() const { return m_attachment; }

    QString toString() const override;

private:
    AttachmentDownloadTask m_attachmentDownloadTask;
    Attachment m_attachment;
};

// Mirrors the upload task update: the new task and the old one.
class AttachmentDownloadTaskUpdatedEngineEvent : public EngineEvent
{
public:
    AttachmentDownloadTaskUpdatedEngineEvent(const AttachmentDownloadTask& attachmentDownloadTask,
        const AttachmentDownloadTask& oldAttachmentDownloadTask)
        : EngineEvent(AttachmentDownloadTaskUpdated)
        , m_attachmentDownloadTask(attachmentDownloadTask)
        , m_oldAttachmentDownloadTask(oldAttachmentDownloadTask)
    {
    }

    const AttachmentDownloadTask& attachmentDownloadTask() const { return m_attachmentDownloadTask; }
    const AttachmentDownloadTask& oldAttachmentDownloadTask() const { return m_oldAttachmentDownloadTask; }

    QString toString() const override;

private:
    AttachmentDownloadTask m_attachmentDownloadTask;
    AttachmentDownloadTask m_oldAttachmentDownloadTask;
};

// The deleted download task as it was, the only member.
class AttachmentDownloadTaskDeletedEngineEvent : public EngineEvent
{
public:
    explicit AttachmentDownloadTaskDeletedEngineEvent(
        const AttachmentDownloadTask& deletedAttachmentDownloadTask)
        : EngineEvent(AttachmentDownloadTaskDeleted)
        , m_deletedAttachmentDownloadTask(deletedAttachmentDownloadTask)
    {
    }

    const AttachmentDownloadTask& deletedAttachmentDownloadTask() const
    {
        return m_deletedAttachmentDownloadTask;
    }

    QString toString() const override;

private:
    AttachmentDownloadTask m_deletedAttachmentDownloadTask;
};

// The whole created item as a copy.
class LocalDataItemCreatedEngineEvent : public EngineEvent
{
public:
    explicit LocalDataItemCreatedEngineEvent(const LocalDataItem& localDataItem)
        : EngineEvent(LocalDataItemCreated)
        , m_localDataItem(localDataItem)
    {
    }

    const LocalDataItem& localDataItem() const { return m_localDataItem; }

    QString toString() const override;

private:
    LocalDataItem m_localDataItem;
};

// The whole deleted item as it was, under the same member name as the creation event.
class LocalDataItemDeletedEngineEvent : public EngineEvent
{
public:
    explicit LocalDataItemDeletedEngineEvent(const LocalDataItem& localDataItem)
        : EngineEvent(LocalDataItemDeleted)
        , m_localDataItem(localDataItem)
    {
    }

    const LocalDataItem& localDataItem() const { return m_localDataItem; }

    QString toString() const override;

private:
    LocalDataItem m_localDataItem;
};

// The whole property before and after the change, both copied at construction.
class ServerPropertyChangedEngineEvent : public EngineEvent
{
public:
    ServerPropertyChangedEngineEvent(
        const ServerProperty& serverProperty, const ServerProperty& oldServerProperty)
        : EngineEvent(ServerPropertyChanged)
        , m_serverProperty(serverProperty)
        , m_oldServerProperty(oldServerProperty)
    {
    }

    const ServerProperty& serverProperty() const { return m_serverProperty; }
    const ServerProperty& oldServerProperty() const { return m_oldServerProperty; }

    QString toString() const override;

private:
    ServerProperty m_serverProperty;
    ServerProperty m_oldServerProperty;
};

// Only a user id; the messages that were marked are not listed. No toString override, so it logs
// the type name alone.
class TextMessagesMarkedAsReadEngineEvent : public EngineEvent
{
public:
    explicit TextMessagesMarkedAsReadEngineEvent(qint64 userId)
        : EngineEvent(TextMessagesMarkedAsRead)
        , m_userId(userId)
    {
    }

    qint64 userId() const { return m_userId; }

private:
    qint64 m_userId;
};
