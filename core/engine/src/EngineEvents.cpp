/*
 * Writes the log text of the event classes that carry a payload worth showing. Each starts a
 * ToStringBuilder with the type name and adds members under labels that spell the member
 * expression. Deleted-attachment id lists go in only as their size, while notify lists go in
 * whole. Record members go in through their own toString. Classes with no override here fall back
 * to the base text, which holds the type name alone.
 */
#include "EngineEvents.h"

#include "prime/ToStringBuilder.h"

QString UserDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_userId"), m_userId);
    // Logged as a count alone, so a user deletion that removes thousands of attachments still
    // gives a short line.
    builder.add(QStringLiteral("m_deletedAttachmentIds.size()"), m_deletedAttachmentIds.size());
    // Unlike the attachment ids, the users to notify are listed in full, so this part grows with
    // the number of users told.
    builder.add(QStringLiteral("m_usersToNotify"), m_usersToNotify);
    return builder.toString();
}

// Only the user id is logged, because the event holds no picture data.
QString UserPictureChangedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_userId"), m_userId);
    return builder.toString();
}

QString UserPictureDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_userId"), m_userId);
    return builder.toString();
}

// Created and updated rooms log just the id; neither event holds a room record.
QString RoomCreatedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    return builder.toString();
}

QString RoomUpdatedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    return builder.toString();
}

// Same fields and form as the user deletion text, with the room id in place of the user id.
QString RoomDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_deletedAttachmentIds.size()"), m_deletedAttachmentIds.size());
    builder.add(QStringLiteral("m_usersToNotify"), m_usersToNotify);
    return builder.toString();
}

// A cleared history writes the same attachment count and notify list as a room deletion, so only
// the type name tells the two apart in the log.
QString ChatHistoryClearedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_deletedAttachmentIds.size()"), m_deletedAttachmentIds.size());
    builder.add(QStringLiteral("m_usersToNotify"), m_usersToNotify);
    return builder.toString();
}

// Both keys of the membership are written; creation and update carry no notify list.
QString UserToRoomRelationCreatedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    return builder.toString();
}

QString UserToRoomRelationUpdatedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    return builder.toString();
}

// Deletion also writes usersToNotify, which can name the removed user, because the list was
// gathered before the relation went away.
QString UserToRoomRelationDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_usersToNotify"), m_usersToNotify);
    return builder.toString();
}

// The whole set is rendered through TextMessageSet::toString, so the line grows with the number of
// messages; the flag follows it as a bool.
QString TextMessagesCreatedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_textMessages.toString()"), m_textMessages.toString());
    builder.add(QStringLiteral("m_isNewlyCreated"), m_isNewlyCreated);
    return builder.toString();
}

// The new set is written first, then the old one. The update texts of tasks and server properties
// keep the same new-then-old order.
QString TextMessagesUpdatedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_textMessages.toString()"), m_textMessages.toString());
    builder.add(QStringLiteral("m_oldTextMessages.toString()"), m_oldTextMessages.toString());
    return builder.toString();
}

// The attachment record travels with the created task, and both are written through their own
// toString.
QString AttachmentUploadTaskCreatedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_attachmentUploadTask.toString()"), m_attachmentUploadTask.toString());
    builder.add(QStringLiteral("m_attachment.toString()"), m_attachment.toString());
    return builder.toString();
}

QString AttachmentUploadTaskUpdatedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_attachmentUploadTask.toString()"), m_attachmentUploadTask.toString());
    builder.add(QStringLiteral("m_oldAttachmentUploadTask.toString()"), m_oldAttachmentUploadTask.toString());
    return builder.toString();
}

// The deleted task is the only member, written as the record it was before deletion.
QString AttachmentUploadTaskDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(
        QStringLiteral("m_deletedAttachmentUploadTask.toString()"), m_deletedAttachmentUploadTask.toString());
    return builder.toString();
}

QString AttachmentDownloadTaskCreatedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_attachmentDownloadTask.toString()"), m_attachmentDownloadTask.toString());
    builder.add(QStringLiteral("m_attachment.toString()"), m_attachment.toString());
    return builder.toString();
}

// Mirrors the upload task update text field for field, new state before old.
QString AttachmentDownloadTaskUpdatedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_attachmentDownloadTask.toString()"), m_attachmentDownloadTask.toString());
    builder.add(
        QStringLiteral("m_oldAttachmentDownloadTask.toString()"), m_oldAttachmentDownloadTask.toString());
    return builder.toString();
}

QString AttachmentDownloadTaskDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_deletedAttachmentDownloadTask.toString()"),
        m_deletedAttachmentDownloadTask.toString());
    return builder.toString();
}

// Creation and deletion both write the whole item record.
QString LocalDataItemCreatedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_localDataItem.toString()"), m_localDataItem.toString());
    return builder.toString();
}

QString LocalDataItemDeletedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_localDataItem.toString()"), m_localDataItem.toString());
    return builder.toString();
}

// The new property is written before the old one, so a log reader sees the value it changed to
// first.
QString ServerPropertyChangedEngineEvent::toString() const
{
    ToStringBuilder builder(typeName(type()));
    builder.add(QStringLiteral("m_serverProperty.toString()"), m_serverProperty.toString());
    builder.add(QStringLiteral("m_oldServerProperty.toString()"), m_oldServerProperty.toString());
    return builder.toString();
}
