#pragma once

#include "AttachmentEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

// Attachment records through the attachment data-access object. An
// attachment always lies in the room of its message: a record that says
// otherwise is refused with one critical line. A change of message keeps
// the record (and its file and tasks) and is announced as an update, never
// as a deletion, since the file store deletes the file of a deleted
// attachment.
class AttachmentEngineImpl : public AttachmentEngine
{
    Q_OBJECT
public:
    // The storage is not owned; the engine is the parent.
    AttachmentEngineImpl(Storage* storage, Engine* engine);

    void createAttachment(const Attachment& attachment) override;
    Attachment createAttachment(qint64 textMessageId, const QString& fileName, qint64 fileSize) override;
    void updateAttachment(const Attachment& attachment) override;
    void setAttachmentState(qint64 attachmentId, AttachmentState attachmentState) override;
    void createOrUpdateAttachments(const QList<Attachment>& attachments) override;
    void deleteAttachment(qint64 attachmentId) override;
    void deleteAttachmentsByRoomIdAndIdRange(qint64 roomId, const EntityIdRange& range) override;
    void moveAttachmentToAnotherTextMessage(qint64 attachmentId, qint64 textMessageId) override;
    Attachment attachmentByAttachmentId(qint64 attachmentId) override;
    AttachmentSet attachmentsByTextMessageId(qint64 textMessageId) override;
    AttachmentSet attachmentsByAttachmentIds(const QList<qint64>& attachmentIds) override;
    EntityPageList attachmentPages(qint64 roomId, qint32 attachmentsPerPage) override;
    QByteArray attachmentSummaryChecksum(qint64 roomId, qint32 attachmentsPerPage) override;
    EntityIdToLastModifiedMap attachmentIdToLastModifiedMapInRange(
        qint64 roomId, const EntityIdRange& range) override;
    EntityIdToLastModifiedMap attachmentIdToLastModifiedMap(qint64 roomId) override;
    qint64 attachmentCount() override;

signals:
    void engineEvent(const EngineEvent& event);

private:
    // Whether the attachment's message exists and lies in the attachment's
    // room; false after one critical line.
    bool belongsToItsTextMessage(const Attachment& attachment);

    Storage* m_storage;
};

} // namespace engine_impl
