/*
 * Creates, updates, moves and deletes attachment rows through the storage's data-access objects
 * and emits an engine event after each change that is written. Every write first reads the stored
 * row, so a missing or duplicate id is logged at critical level and left without a write or an
 * event. Lookups, per-room page lists, checksums and id-to-last-modified maps are passed straight
 * through to the attachment data-access object. Deletion also removes the attachment's upload and
 * download task rows, without going through the task engines.
 */
#include "impl/AttachmentEngineImpl.h"

#include "AttachmentDao.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUploadTaskDao.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "Storage.h"
#include "TextMessageDao.h"

#include <QDateTime>
#include <QDebug>

namespace engine_impl {

AttachmentEngineImpl::AttachmentEngineImpl(Storage* storage, Engine* engine)
    : AttachmentEngine(engine)
    , m_storage(storage)
{
}

// Reads the message by the attachment's message id; an attachment of message 5 in room 2 passes
// only if message 5 exists and is in room 2.
bool AttachmentEngineImpl::belongsToItsTextMessage(const Attachment& attachment)
{
    const TextMessage textMessage
        = m_storage->textMessageDao()->textMessageByTextMessageId(attachment.textMessageId());
    if (textMessage.isNull()) {
        qCritical() << Engine::textMessageNotFoundText(attachment.textMessageId());
        return false;
    }
    if (attachment.roomId() != textMessage.roomId()) {
        qCritical() << "attachment.roomId() != textMessage.roomId()";
        return false;
    }
    return true;
}

void AttachmentEngineImpl::createAttachment(const Attachment& attachment)
{
    AttachmentDao* dao = m_storage->attachmentDao();
    // An existing id is refused rather than overwritten; createOrUpdateAttachments chooses
    // updateAttachment for those.
    if (!dao->selectAttachmentByAttachmentId(attachment.attachmentId()).isNull()) {
        qCritical() << "Attachment already exists with attachmentId=" << attachment.attachmentId();
        return;
    }
    if (!belongsToItsTextMessage(attachment)) {
        return;
    }
    dao->insertAttachment(attachment);
    emit engineEvent(AttachmentCreatedEngineEvent(attachment));
}

// Unlike the other create, no room check is needed: the room is copied from the message, and the
// id comes from nextAttachmentId.
Attachment AttachmentEngineImpl::createAttachment(
    qint64 textMessageId, const QString& fileName, qint64 fileSize)
{
    const TextMessage textMessage = m_storage->textMessageDao()->textMessageByTextMessageId(textMessageId);
    if (textMessage.isNull()) {
        qCritical() << "TextMessage not found by textMessageId=" << textMessageId;
        return Attachment();
    }
    AttachmentDao* dao = m_storage->attachmentDao();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Announced before its file arrives: the created time stays 0 until then.
    const Attachment attachment(dao->nextAttachmentId(), textMessage.textMessageId(), textMessage.roomId(),
        AttachmentState::Initial, fileName, fileSize, QByteArray(), AttachmentProperties(), 0, now);
    dao->insertAttachment(attachment);
    emit engineEvent(AttachmentCreatedEngineEvent(attachment));
    return attachment;
}

void AttachmentEngineImpl::updateAttachment(const Attachment& attachment)
{
    AttachmentDao* dao = m_storage->attachmentDao();
    const Attachment stored = dao->selectAttachmentByAttachmentId(attachment.attachmentId());
    if (stored.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << attachment.attachmentId();
        return;
    }
    // Another message or room is a move: the row is rewritten in place, as
    // moveAttachmentToAnotherTextMessage does, once the target is known to
    // hold it. Deleting and re-creating would make the file store drop the
    // file and would lose the attachment's tasks.
    if (!stored.hasSameIds(attachment) && !belongsToItsTextMessage(attachment)) {
        return;
    }
    // The event carries the new row and the stored one, so listeners see what changed.
    dao->updateAttachment(attachment);
    emit engineEvent(AttachmentUpdatedEngineEvent(attachment, stored));
}

void AttachmentEngineImpl::setAttachmentState(qint64 attachmentId, AttachmentState attachmentState)
{
    const Attachment stored = attachmentByAttachmentId(attachmentId);
    if (stored.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << attachmentId;
        return;
    }
    // An unchanged state writes nothing and emits nothing, so last-modified only moves on a real
    // change.
    if (stored.attachmentState() == attachmentState) {
        qDebug() << "Nothing to do";
        return;
    }
    // Goes through updateAttachment: the ids are unchanged, so only the existence check runs and
    // an update event follows.
    updateAttachment(stored.withAttachmentState(attachmentState)
                         .withLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch()));
}

void AttachmentEngineImpl::createOrUpdateAttachments(const QList<Attachment>& attachments)
{
    // Existence is checked per attachment, so a batch may mix creates and updates; one refused
    // attachment does not stop the rest, each being handled alone.
    for (const Attachment& attachment : attachments) {
        if (attachmentByAttachmentId(attachment.attachmentId()).isNull()) {
            createAttachment(attachment);
        } else {
            updateAttachment(attachment);
        }
    }
}

void AttachmentEngineImpl::deleteAttachment(qint64 attachmentId)
{
    AttachmentDao* dao = m_storage->attachmentDao();
    const Attachment stored = dao->selectAttachmentByAttachmentId(attachmentId);
    if (stored.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << attachmentId;
        return;
    }
    // The task rows reference the attachment row; they go unannounced with
    // it.
    m_storage->attachmentUploadTaskDao()->deleteAttachmentUploadTaskByAttachmentId(attachmentId);
    m_storage->attachmentDownloadTaskDao()->deleteAttachmentDownloadTaskByAttachmentId(attachmentId);
    dao->deleteAttachmentByAttachmentId(attachmentId);
    // The message id is taken from the stored row, since the row itself is gone when listeners get
    // the event.
    emit engineEvent(AttachmentDeletedEngineEvent(attachmentId, stored.textMessageId()));
}

void AttachmentEngineImpl::deleteAttachmentsByRoomIdAndIdRange(qint64 roomId, const EntityIdRange& range)
{
    // Only the keys of the range map are used; each id then goes through deleteAttachment, so each
    // emits its own deletion event.
    const QList<qint64> attachmentIds = m_storage->attachmentDao()
                                            ->selectAttachmentIdToLastModifiedMapInRange(roomId, range)
                                            .toMap()
                                            .keys();
    for (const qint64 attachmentId : attachmentIds) {
        deleteAttachment(attachmentId);
    }
}

void AttachmentEngineImpl::moveAttachmentToAnotherTextMessage(qint64 attachmentId, qint64 textMessageId)
{
    AttachmentDao* dao = m_storage->attachmentDao();
    const Attachment stored = dao->selectAttachmentByAttachmentId(attachmentId);
    if (stored.isNull()) {
        qCritical() << Engine::attachmentNotFoundText(attachmentId);
        return;
    }
    const TextMessage textMessage = m_storage->textMessageDao()->textMessageByTextMessageId(textMessageId);
    if (textMessage.isNull()) {
        qCritical() << Engine::textMessageNotFoundText(textMessageId);
        return;
    }
    // The attachment follows the message into its room.
    const Attachment moved = stored.withTextMessage(textMessage.textMessageId(), textMessage.roomId())
                                 .withLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch());
    // Written straight to the data-access object, skipping updateAttachment's checks, with the
    // stored row as the previous value in the event.
    dao->updateAttachment(moved);
    emit engineEvent(AttachmentUpdatedEngineEvent(moved, stored));
}

Attachment AttachmentEngineImpl::attachmentByAttachmentId(qint64 attachmentId)
{
    return m_storage->attachmentDao()->selectAttachmentByAttachmentId(attachmentId);
}

AttachmentSet AttachmentEngineImpl::attachmentsByTextMessageId(qint64 textMessageId)
{
    return m_storage->attachmentDao()->selectAttachmentsByTextMessageId(textMessageId);
}

AttachmentSet AttachmentEngineImpl::attachmentsByAttachmentIds(const QList<qint64>& attachmentIds)
{
    return m_storage->attachmentDao()->selectAttachmentsByAttachmentIds(attachmentIds);
}

EntityPageList AttachmentEngineImpl::attachmentPages(qint64 roomId, qint32 attachmentsPerPage)
{
    // The pages are cut from the room's full id-to-last-modified map.
    return EntityPageList(attachmentIdToLastModifiedMap(roomId).toEntityPages(attachmentsPerPage));
}

QByteArray AttachmentEngineImpl::attachmentSummaryChecksum(qint64 roomId, qint32 attachmentsPerPage)
{
    return m_storage->attachmentDao()->selectAttachmentSummaryChecksum(roomId, attachmentsPerPage);
}

EntityIdToLastModifiedMap AttachmentEngineImpl::attachmentIdToLastModifiedMapInRange(
    qint64 roomId, const EntityIdRange& range)
{
    return m_storage->attachmentDao()->selectAttachmentIdToLastModifiedMapInRange(roomId, range);
}

EntityIdToLastModifiedMap AttachmentEngineImpl::attachmentIdToLastModifiedMap(qint64 roomId)
{
    return m_storage->attachmentDao()->selectAttachmentIdToLastModifiedMap(roomId);
}

qint64 AttachmentEngineImpl::attachmentCount()
{
    // Not limited to a room: the call passes no room id.
    return m_storage->attachmentDao()->selectAttachmentCount();
}

} // namespace engine_impl
