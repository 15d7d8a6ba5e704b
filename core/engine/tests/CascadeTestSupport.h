#pragma once

// Set-up of the room and user engine tests: messages, attachments with their
// tasks and session snapshots written straight into storage (announced to
// no one), and a short digest of each event that names the ids the events'
// own text forms leave out.
#include "AttachmentDao.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUploadTaskDao.h"
#include "EngineTestSupport.h"
#include "TextMessageDao.h"
#include "UserPictureDao.h"
#include "UserSessionSnapshotDao.h"

#include <QRegularExpression>
#include <QStringList>

namespace engine_test {

class CascadeFixture : public EngineFixture
{
protected:
    // A plain message; a comment when parentId is not 0.
    void addMessage(qint64 textMessageId, qint64 userId, qint64 roomId, qint64 parentId = 0,
        qint64 createdUtcMillis = 1000)
    {
        m_storage->textMessageDao()->insertTextMessage(TextMessage(textMessageId, userId, roomId, parentId,
            TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("m%1").arg(textMessageId),
            TextMessageProperties(), createdUtcMillis, createdUtcMillis));
    }
    // An attachment of the message with an upload and a download task.
    void addAttachment(qint64 attachmentId, qint64 textMessageId, qint64 roomId)
    {
        m_storage->attachmentDao()->insertAttachment(Attachment(attachmentId, textMessageId, roomId,
            AttachmentState::Initial, QStringLiteral("f%1").arg(attachmentId), 10, QByteArray("c"),
            AttachmentProperties(), 1000, 1000));
        m_storage->attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(
            AttachmentUploadTask(attachmentId, QStringLiteral("up"), AttachmentUploadTaskState::Active));
        m_storage->attachmentDownloadTaskDao()->insertOrReplaceAttachmentDownloadTask(AttachmentDownloadTask(
            attachmentId, QStringLiteral("down"), AttachmentDownloadTaskState::Active));
    }
    void addSnapshot(const QByteArray& sessionId, qint64 userId)
    {
        m_storage->userSessionSnapshotDao()->insertUserSessionSnapshot(
            UserSessionSnapshot(sessionId, userId, UserSessionSnapshotProperties(), 1000));
    }
    void addPicture(qint64 userId, const QByteArray& imageData = QByteArray("not an image"))
    {
        m_storage->userPictureDao()->insertOrReplaceUserPicture(
            UserPicture(userId, imageData, UserPictureProperties(), 1000, 1000));
    }
    bool messageExists(qint64 textMessageId)
    {
        return !m_storage->textMessageDao()->textMessageByTextMessageId(textMessageId).isNull();
    }
    bool attachmentExists(qint64 attachmentId)
    {
        return !m_storage->attachmentDao()->selectAttachmentByAttachmentId(attachmentId).isNull();
    }
    qsizetype taskCount()
    {
        return m_storage->attachmentUploadTaskDao()->selectAllAttachmentUploadTasks().size()
            + m_storage->attachmentDownloadTaskDao()->selectAllAttachmentDownloadTasks().size();
    }
};

// The events' text forms, with the task events cut to their kind and
// attachment id ("upload task deleted 7").
inline QStringList eventDigests(const EngineEventRecorder& recorder)
{
    QStringList digests;
    for (qsizetype i = 0; i < recorder.texts().size(); ++i) {
        const QString& typeName = recorder.typeNames()[i];
        const QString& text = recorder.texts()[i];
        if (typeName == QLatin1String("AttachmentUploadTaskDeletedEngineEvent")
            || typeName == QLatin1String("AttachmentDownloadTaskDeletedEngineEvent")) {
            const qsizetype at = text.indexOf(QLatin1String("m_attachmentId="));
            const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[^0-9]")), at + 15);
            const QString kind
                = typeName.startsWith(QLatin1String("AttachmentUpload")) ? "upload" : "download";
            digests.append(kind + " task deleted " + text.mid(at + 15, end - at - 15));
        } else {
            digests.append(text);
        }
    }
    return digests;
}

} // namespace engine_test
