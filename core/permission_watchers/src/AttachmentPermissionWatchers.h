#pragma once

// Who may create, upload, download, rename, delete and move attachments.
// Each watcher takes its inputs, then the requester's user id, the engine and
// the parent; see PermissionWatcher for how they live. The room permissions
// tested are the requester's effective ones (see TextMessagePermissionWatchers.h).
#include "PermissionWatcher.h"

#include <QList>

// May the requester send a file with a new message in the room (a comment
// when `isInDiscussion`)? Members by canSendFilesIntoRoom.
class CreateAttachmentWithNewTextMessagePermissionWatcher : public PermissionWatcher
{
public:
    CreateAttachmentWithNewTextMessagePermissionWatcher(qint64 roomId, bool isInDiscussion,
        qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
    const bool m_isInDiscussion;
};

// May the requester attach a file to this existing message? Active
// administrators and moderators; its author when he may change the message
// and attach files to his own messages.
class CreateAttachmentForExistingTextMessagePermissionWatcher : public PermissionWatcher
{
public:
    CreateAttachmentForExistingTextMessagePermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_textMessageId;
};

// May the requester upload the attachment's content, set its state or its
// checksum? Members with a file permission of the message's thread kind, and
// of them only the message's author, the room's moderators and active
// administrators: nobody writes into another user's file.
class UploadAttachmentPermissionWatcher : public PermissionWatcher
{
public:
    UploadAttachmentPermissionWatcher(
        qint64 attachmentId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_attachmentId;
};

// May the requester read these attachments? Members of each one's room; the
// refusal of the first that fails, granted for an empty list.
class DownloadAttachmentPermissionWatcher : public PermissionWatcher
{
public:
    DownloadAttachmentPermissionWatcher(const QList<qint64>& attachmentIds, qint64 requesterUserId,
        Engine* engine, QObject* parent = nullptr);
    DownloadAttachmentPermissionWatcher(
        qint64 attachmentId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const QList<qint64> m_attachmentIds;
};

// May the requester rename or delete the attachment? Active administrators
// and moderators; the message's author by his permission to attach or delete
// files in his own messages.
class RenameOrDeleteAttachmentPermissionWatcher : public PermissionWatcher
{
public:
    RenameOrDeleteAttachmentPermissionWatcher(
        qint64 attachmentId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_attachmentId;
};

// May the requester move the attachment to another message? He must be able
// both to remove it from its message and to attach it to the target; the
// refusal says nothing more.
class MoveAttachmentToAnotherTextMessagePermissionWatcher : public PermissionWatcher
{
public:
    MoveAttachmentToAnotherTextMessagePermissionWatcher(qint64 attachmentId, qint64 targetTextMessageId,
        qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_attachmentId;
    const qint64 m_targetTextMessageId;
};
