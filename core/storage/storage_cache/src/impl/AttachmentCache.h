#pragma once

#include "AttachmentDao.h"
#include "impl/LruStore.h"

#include <QHash>
#include <QString>

namespace storage_cache_impl {

// Up to 1024 attachments by id, least recently used dropped first, and the
// attachment ids of each text message read. Does not own the DAO.
class AttachmentHash
{
public:
    static constexpr qint64 kMaxSize = 1024;

    explicit AttachmentHash(AttachmentDao* attachmentDao);

    // From memory, else from the DAO (kept when found); the null attachment
    // when no row has the id.
    Attachment attachment(qint64 attachmentId);
    AttachmentSet attachmentsByTextMessageId(qint64 textMessageId);
    // Each stored attachment of the list once, ascending by id.
    AttachmentSet attachmentsByAttachmentIds(const QList<qint64>& attachmentIds);
    // Forgets the attachment and the id list of its text message.
    void invalidate(const Attachment& attachment);
    void clear();
    bool contains(qint64 attachmentId) const { return m_hash.contains(attachmentId); }
    QString toString() const;

private:
    AttachmentDao* m_attachmentDao;
    LruStore<Attachment> m_hash { kMaxSize };
    QHash<qint64, QList<qint64>> m_textMessageIdToAttachmentIdsMap;
};

// The attachment DAO with single attachments, each message's attachment ids,
// each room's id-to-last-modified map and summary checksums in memory once
// read. Writes go to the DAO first and then patch or drop what memory holds;
// bulk deletes clear everything before they are forwarded. Does not own the
// DAO.
class AttachmentCache : public AttachmentDao
{
public:
    explicit AttachmentCache(AttachmentDao* attachmentDao);
    ~AttachmentCache() override;

    qint64 nextAttachmentId() override;
    void insertAttachment(const Attachment& attachment) override;
    // Refused with a critical line when no row has the id.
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

    void clear();
    QString toString() const;

    const AttachmentHash& attachmentHash() const { return m_attachmentHash; }

private:
    const EntityIdToLastModifiedMap& roomMap(qint64 roomId);
    void onInserted(const Attachment& attachment);
    void onDeleted(const Attachment& attachment);

    AttachmentDao* m_attachmentDao;
    AttachmentHash m_attachmentHash;
    QHash<qint64, EntityIdToLastModifiedMap> m_attachmentIdToLastModifiedCache;
    QHash<qint64, QHash<qint64, QByteArray>> m_attachmentSummaryChecksumCache;
};

} // namespace storage_cache_impl
