#pragma once

#include "attachment/Attachment.h"
#include "enums/AttachmentState.h"
#include "id_maps/EntityIdRange.h"
#include "id_maps/EntityIdToLastModifiedMap.h"
#include "page_list/EntityPageList.h"
#include "sets/AttachmentSet.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// The records of files attached to text messages (the files themselves
// belong to the attachment file store, which follows the events emitted
// here), and the per-room summaries clients synchronise with.
class AttachmentEngine : public QObject
{
    Q_OBJECT
public:
    explicit AttachmentEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Stores the record as given; emits AttachmentCreatedEngineEvent.
    virtual void createAttachment(const Attachment& attachment) = 0;
    // A new attachment of the message in state Initial; the null attachment
    // when the message does not exist.
    virtual Attachment createAttachment(qint64 textMessageId, const QString& fileName, qint64 fileSize) = 0;
    virtual void updateAttachment(const Attachment& attachment) = 0;
    virtual void setAttachmentState(qint64 attachmentId, AttachmentState attachmentState) = 0;
    virtual void createOrUpdateAttachments(const QList<Attachment>& attachments) = 0;
    // Deletes the attachment with its task rows; emits
    // AttachmentDeletedEngineEvent.
    virtual void deleteAttachment(qint64 attachmentId) = 0;
    virtual void deleteAttachmentsByRoomIdAndIdRange(qint64 roomId, const EntityIdRange& range) = 0;
    virtual void moveAttachmentToAnotherTextMessage(qint64 attachmentId, qint64 textMessageId) = 0;
    // The null attachment when absent.
    virtual Attachment attachmentByAttachmentId(qint64 attachmentId) = 0;
    virtual AttachmentSet attachmentsByTextMessageId(qint64 textMessageId) = 0;
    virtual AttachmentSet attachmentsByAttachmentIds(const QList<qint64>& attachmentIds) = 0;
    virtual EntityPageList attachmentPages(qint64 roomId, qint32 attachmentsPerPage) = 0;
    virtual QByteArray attachmentSummaryChecksum(qint64 roomId, qint32 attachmentsPerPage) = 0;
    virtual EntityIdToLastModifiedMap attachmentIdToLastModifiedMapInRange(
        qint64 roomId, const EntityIdRange& range)
        = 0;
    virtual EntityIdToLastModifiedMap attachmentIdToLastModifiedMap(qint64 roomId) = 0;
    virtual qint64 attachmentCount() = 0;
};
