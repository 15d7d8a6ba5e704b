/*
 * Puts an in-memory layer in front of an attachment DAO. AttachmentHash answers single attachments
 * from a bounded store and each text message's attachment ids from a map, reading the DAO on a
 * miss. AttachmentCache adds each room's id-to-last-modified map and the summary checksums
 * computed from it. Single writes go to the DAO first, then onInserted and onDeleted patch the
 * room maps and drop the affected entries; bulk deletes clear all memory, since which entries they
 * touch is not known.
 */
#include "impl/AttachmentCache.h"

#include "page_list/EntityPageList.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QDebug>

#include <map>

namespace storage_cache_impl {

AttachmentHash::AttachmentHash(AttachmentDao* attachmentDao)
    : m_attachmentDao(attachmentDao)
{
}

// A hit returns a copy from memory; a miss reads the DAO and keeps only a found row, so an id with
// no row is asked of the DAO again on every call.
Attachment AttachmentHash::attachment(qint64 attachmentId)
{
    if (const Attachment* cached = m_hash.touch(attachmentId)) {
        return *cached;
    }
    const Attachment attachment = m_attachmentDao->selectAttachmentByAttachmentId(attachmentId);
    if (!attachment.isNull()) {
        m_hash.put(attachmentId, attachment);
    }
    return attachment;
}

// A known message resolves through its id list, rereading from the DAO any attachment the bounded
// store has dropped; an unknown one is read whole, and both its id list and its attachments are
// kept.
AttachmentSet AttachmentHash::attachmentsByTextMessageId(qint64 textMessageId)
{
    const auto known = m_textMessageIdToAttachmentIdsMap.constFind(textMessageId);
    if (known != m_textMessageIdToAttachmentIdsMap.cend()) {
        return attachmentsByAttachmentIds(known.value());
    }
    const AttachmentSet attachments = m_attachmentDao->selectAttachmentsByTextMessageId(textMessageId);
    // Attached only now that the read returned: a failed read must not leave
    // an empty list that later answers "no attachments" from memory.
    m_textMessageIdToAttachmentIdsMap.insert(textMessageId, attachments.attachmentIds().toList());
    for (const Attachment& attachment : attachments) {
        m_hash.put(attachment.attachmentId(), attachment);
    }
    return attachments;
}

// The std::map drops repeats and sorts by id, and ids without a row are left out: [7, 3, 7, 9]
// with no row 9 gives attachments 3 and 7.
AttachmentSet AttachmentHash::attachmentsByAttachmentIds(const QList<qint64>& attachmentIds)
{
    std::map<qint64, Attachment> found;
    for (qint64 attachmentId : attachmentIds) {
        const Attachment stored = attachment(attachmentId);
        if (!stored.isNull()) {
            found.insert_or_assign(attachmentId, stored);
        }
    }
    QList<Attachment> ordered;
    ordered.reserve(qsizetype(found.size()));
    for (const auto& [id, stored] : found) {
        ordered.append(stored);
    }
    return AttachmentSet(ordered);
}

// Dropping the message's id list makes its next read go to the DAO, which then includes or leaves
// out this attachment as stored.
void AttachmentHash::invalidate(const Attachment& attachment)
{
    m_hash.remove(attachment.attachmentId());
    m_textMessageIdToAttachmentIdsMap.remove(attachment.textMessageId());
}

void AttachmentHash::clear()
{
    m_hash.clear();
    m_textMessageIdToAttachmentIdsMap.clear();
}

QString AttachmentHash::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("storage_cache_impl::AttachmentHash::toString")));
    builder.add(QStringLiteral("m_hash.size()"), m_hash.size());
    builder.add(
        QStringLiteral("m_textMessageIdToAttachmentIdsMap.size()"), m_textMessageIdToAttachmentIdsMap.size());
    return builder.toString();
}

AttachmentCache::AttachmentCache(AttachmentDao* attachmentDao)
    : m_attachmentDao(attachmentDao)
    , m_attachmentHash(attachmentDao)
{
}

AttachmentCache::~AttachmentCache() = default;

// The returned reference points into the hash, so callers copy or derive from it at once.
const EntityIdToLastModifiedMap& AttachmentCache::roomMap(qint64 roomId)
{
    auto it = m_attachmentIdToLastModifiedCache.find(roomId);
    if (it == m_attachmentIdToLastModifiedCache.end()) {
        // The room's entry is made from the finished read, never before it.
        it = m_attachmentIdToLastModifiedCache.insert(
            roomId, m_attachmentDao->selectAttachmentIdToLastModifiedMap(roomId));
    }
    return it.value();
}

// A room map already read is patched rather than dropped, so it stays complete; a room not yet
// read stays absent. Every checksum of the room goes, whatever its page size, since each came from
// that map.
void AttachmentCache::onInserted(const Attachment& attachment)
{
    m_attachmentHash.invalidate(attachment);
    const auto map = m_attachmentIdToLastModifiedCache.find(attachment.roomId());
    if (map != m_attachmentIdToLastModifiedCache.end()) {
        map->insert(attachment.attachmentId(), attachment.lastModifiedUtcMillis());
    }
    m_attachmentSummaryChecksumCache.remove(attachment.roomId());
}

void AttachmentCache::onDeleted(const Attachment& attachment)
{
    m_attachmentHash.invalidate(attachment);
    const auto map = m_attachmentIdToLastModifiedCache.find(attachment.roomId());
    if (map != m_attachmentIdToLastModifiedCache.end()) {
        map->remove(attachment.attachmentId());
    }
    m_attachmentSummaryChecksumCache.remove(attachment.roomId());
}

qint64 AttachmentCache::nextAttachmentId()
{
    return m_attachmentDao->nextAttachmentId();
}

void AttachmentCache::insertAttachment(const Attachment& attachment)
{
    m_attachmentDao->insertAttachment(attachment);
    onInserted(attachment);
}

void AttachmentCache::updateAttachment(const Attachment& attachment)
{
    // The old row comes from the DAO, not memory, so its room and message are the stored ones; an
    // unknown id writes nothing.
    const Attachment old = m_attachmentDao->selectAttachmentByAttachmentId(attachment.attachmentId());
    if (old.isNull()) {
        qCritical() << "Attachment not found by attachmentId" << attachment.attachmentId();
        return;
    }
    m_attachmentDao->updateAttachment(attachment);
    // Old then new: the old row's room and message lose it, the new ones
    // gain it.
    onDeleted(old);
    // Within one room this re-adds, with its new last-modified time, the id that onDeleted removed
    // just before; called first, it would be removed again.
    onInserted(attachment);
}

void AttachmentCache::deleteAttachmentByAttachmentId(qint64 attachmentId)
{
    // Read through the hash so the room and message to update are known; an id with no row
    // forwards nothing to the DAO.
    const Attachment attachment = m_attachmentHash.attachment(attachmentId);
    if (attachment.isNull()) {
        return;
    }
    m_attachmentDao->deleteAttachmentByAttachmentId(attachmentId);
    onDeleted(attachment);
}

void AttachmentCache::deleteAttachmentsByRoomId(qint64 roomId)
{
    // Cleared before forwarding, so memory is empty even when the DAO call throws.
    clear();
    m_attachmentDao->deleteAttachmentsByRoomId(roomId);
}

Attachment AttachmentCache::selectAttachmentByAttachmentId(qint64 attachmentId)
{
    return m_attachmentHash.attachment(attachmentId);
}

AttachmentSet AttachmentCache::selectAttachmentsByTextMessageId(qint64 textMessageId)
{
    return m_attachmentHash.attachmentsByTextMessageId(textMessageId);
}

AttachmentSet AttachmentCache::selectAttachmentsByAttachmentIds(const QList<qint64>& attachmentIds)
{
    return m_attachmentHash.attachmentsByAttachmentIds(attachmentIds);
}

EntityIdToLastModifiedMap AttachmentCache::selectAttachmentIdToLastModifiedMapInRange(
    qint64 roomId, const EntityIdRange& range)
{
    // The range is cut from the whole room map, so the first ranged read of a room loads every
    // attachment id of that room.
    return roomMap(roomId).subMap(range);
}

EntityIdToLastModifiedMap AttachmentCache::selectAttachmentIdToLastModifiedMap(qint64 roomId)
{
    return roomMap(roomId);
}

QList<qint64> AttachmentCache::selectAttachmentIdsByUserId(qint64 userId)
{
    // Like the count and the per-message id lists below, not kept in memory: each call reaches the
    // DAO.
    return m_attachmentDao->selectAttachmentIdsByUserId(userId);
}

void AttachmentCache::deleteAttachmentsByTextMessageId(qint64 textMessageId)
{
    clear();
    m_attachmentDao->deleteAttachmentsByTextMessageId(textMessageId);
}

void AttachmentCache::deleteAttachmentsByUserId(qint64 userId)
{
    clear();
    m_attachmentDao->deleteAttachmentsByUserId(userId);
}

QByteArray AttachmentCache::selectAttachmentSummaryChecksum(qint64 roomId, qint32 pageSize)
{
    // Keyed by room, then page size: room 5 read with sizes 50 and 100 keeps two checksums, both
    // dropped by any single insert or delete in room 5. A miss builds the pages from the room map,
    // reading that first if needed.
    const auto room = m_attachmentSummaryChecksumCache.constFind(roomId);
    if (room != m_attachmentSummaryChecksumCache.cend()) {
        const auto stored = room->constFind(pageSize);
        if (stored != room->cend()) {
            return stored.value();
        }
    }
    const QByteArray checksum = EntityPageList(roomMap(roomId).toEntityPages(pageSize)).checksum();
    m_attachmentSummaryChecksumCache[roomId].insert(pageSize, checksum);
    return checksum;
}

qint64 AttachmentCache::selectAttachmentCount()
{
    return m_attachmentDao->selectAttachmentCount();
}

QList<qint64> AttachmentCache::selectAttachmentIdsByTextMessageIds(const QList<qint64>& textMessageIds)
{
    return m_attachmentDao->selectAttachmentIdsByTextMessageIds(textMessageIds);
}

// Leaves the DAO untouched; later reads refill each part from it.
void AttachmentCache::clear()
{
    m_attachmentHash.clear();
    m_attachmentIdToLastModifiedCache.clear();
    m_attachmentSummaryChecksumCache.clear();
}

QString AttachmentCache::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("storage_cache_impl::AttachmentCache::toString")));
    builder.add(QStringLiteral("m_attachmentHash"), m_attachmentHash.toString());
    builder.add(
        QStringLiteral("m_attachmentIdToLastModifiedCache.size()"), m_attachmentIdToLastModifiedCache.size());
    builder.add(
        QStringLiteral("m_attachmentSummaryChecksumCache.size()"), m_attachmentSummaryChecksumCache.size());
    return builder.toString();
}

} // namespace storage_cache_impl
