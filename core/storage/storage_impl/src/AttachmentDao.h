#pragma once

#include "attachment/Attachment.h"
#include "id_maps/EntityIdRange.h"
#include "id_maps/EntityIdToLastModifiedMap.h"
#include "sets/AttachmentSet.h"

#include <QByteArray>
#include <QList>

// The metadata of files attached to text messages (the files themselves live
// in the attachment file store), and the per-room change summaries by which
// clients find changed attachments.
class AttachmentDao
{
public:
    virtual ~AttachmentDao() = default;

    virtual qint64 nextAttachmentId() = 0;
    // Fails when the id is taken, or the message or room does not exist.
    virtual void insertAttachment(const Attachment& attachment) = 0;
    // Overwrites every column of the row of its id; a missing id changes
    // nothing.
    virtual void updateAttachment(const Attachment& attachment) = 0;
    virtual void deleteAttachmentByAttachmentId(qint64 attachmentId) = 0;
    virtual void deleteAttachmentsByRoomId(qint64 roomId) = 0;
    // The null attachment when no row has the id.
    virtual Attachment selectAttachmentByAttachmentId(qint64 attachmentId) = 0;
    virtual AttachmentSet selectAttachmentsByTextMessageId(qint64 textMessageId) = 0;
    // The listed attachments that exist; empty for an empty list.
    virtual AttachmentSet selectAttachmentsByAttachmentIds(const QList<qint64>& attachmentIds) = 0;
    // The room's attachments whose id lies in the range, both ends included.
    virtual EntityIdToLastModifiedMap selectAttachmentIdToLastModifiedMapInRange(
        qint64 roomId, const EntityIdRange& range)
        = 0;
    virtual EntityIdToLastModifiedMap selectAttachmentIdToLastModifiedMap(qint64 roomId) = 0;
    // The attachments of every message the user wrote, ascending.
    virtual QList<qint64> selectAttachmentIdsByUserId(qint64 userId) = 0;
    virtual void deleteAttachmentsByTextMessageId(qint64 textMessageId) = 0;
    // Deletes the attachments of every message the user wrote, in every room.
    virtual void deleteAttachmentsByUserId(qint64 userId) = 0;
    // SHA-1 over the checksums of the pages (of at most pageSize entries, in
    // id order) of the room's id-to-last-modified map: one value by which a
    // client learns whether any attachment of the room changed.
    virtual QByteArray selectAttachmentSummaryChecksum(qint64 roomId, qint32 pageSize) = 0;
    virtual qint64 selectAttachmentCount() = 0;
    // The attachments of the listed messages, ascending; empty for an empty
    // list.
    virtual QList<qint64> selectAttachmentIdsByTextMessageIds(const QList<qint64>& textMessageIds) = 0;
};
