/*
 * Declares the SQLite-backed AttachmentDao over the ATTACHMENT table. Every override reaches the
 * database through the DaoContext given at construction. Two private static helpers decode result
 * rows: fromRow builds whole attachments and readMap builds id-to-last-modified maps.
 */
#pragma once

#include "AttachmentDao.h"

namespace storage_impl {

class DaoContext;
class SQLiteStatementWrapper;

// The ATTACHMENT table. Creates it and its indexes when missing.
class AttachmentDaoImpl : public AttachmentDao
{
public:
    explicit AttachmentDaoImpl(DaoContext* context);

    qint64 nextAttachmentId() override;
    void insertAttachment(const Attachment& attachment) override;
    void updateAttachment(const Attachment& attachment) override;
    void deleteAttachmentByAttachmentId(qint64 attachmentId) override;
    void deleteAttachmentsByRoomId(qint64 roomId) override;
    Attachment selectAttachmentByAttachmentId(qint64 attachmentId) override;
    AttachmentSet selectAttachmentsByTextMessageId(qint64 textMessageId) override;
    AttachmentSet selectAttachmentsByAttachmentIds(const QList<qint64>& attachmentIds) override;
    EntityIdToLastModifiedMap selectAttachmentIdToLastModifiedMapInRange(
        qint64 roomId, const EntityIdRange& range) override;
    EntityIdToLastModifiedMap selectAttachmentIdToLastModifiedMap(qint64 roomId) override;
    QList<qint64> selectAttachmentIdsByUserId(qint64 userId) override;
    void deleteAttachmentsByTextMessageId(qint64 textMessageId) override;
    void deleteAttachmentsByUserId(qint64 userId) override;
    QByteArray selectAttachmentSummaryChecksum(qint64 roomId, qint32 pageSize) override;
    qint64 selectAttachmentCount() override;
    QList<qint64> selectAttachmentIdsByTextMessageIds(const QList<qint64>& textMessageIds) override;

private:
    // Reads one SELECT * row into an Attachment, column by column in table order. It is static so
    // it can be passed as the row reader to the row-reading helpers.
    static Attachment fromRow(SQLiteStatementWrapper& row);
    static EntityIdToLastModifiedMap readMap(SQLiteStatementWrapper& select);

    // Not deleted here; it must stay valid for every call, the constructor included.
    DaoContext* m_context = nullptr;
};

} // namespace storage_impl
