/*
 * Puts the text-message DAO behind seven in-memory indexes and keeps them in step with each write.
 * A single-message write is checked against the database before and after it reaches the DAO, and
 * only a write the database bears out is passed to patchIndexes; an update whose read-back
 * disagrees goes to forgetTextMessage instead. Bulk deletes by user, room or range clear every
 * index, while deletion by listed ids patches each index with the rows it read first. Read-state
 * writes drop only the messages they marked, and three of the indexes are saved to and loaded from
 * the cache snapshot.
 */
#include "impl/TextMessageCache.h"

#include "impl/StorageCacheUtil.h"
#include "prime/DataLayerException.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>
#include <QHash>

namespace storage_cache_impl {

// Members are built in the header's declaration order, which this list follows. The checksum cache
// is handed this object rather than the bare DAO, and the unread summaries and issue charts also
// get the storage cache.
TextMessageCache::TextMessageCache(TextMessageDao* textMessageDao, Storage* storageCache)
    : m_textMessageDao(textMessageDao)
    , m_textMessageHash(textMessageDao)
    , m_textMessageIdToLastModifiedCache(textMessageDao)
    , m_unreadTextMessagesSummaryCache(textMessageDao, storageCache)
    , m_textMessageSummaryChecksumCache(this)
    , m_userIdsByRoomIdCache(textMessageDao)
    , m_discussionChartCache(textMessageDao)
    , m_issueChartCache(textMessageDao, storageCache)
{
}

TextMessageCache::~TextMessageCache() = default;

template <typename Patch> void TextMessageCache::patchIndexes(Patch patch)
{
    try {
        patch(m_textMessageHash);
        patch(m_unreadTextMessagesSummaryCache);
        patch(m_textMessageIdToLastModifiedCache);
        patch(m_textMessageSummaryChecksumCache);
        patch(m_userIdsByRoomIdCache);
        patch(m_discussionChartCache);
        patch(m_issueChartCache);
    } catch (const DataLayerException&) {
        clearIndexes();
        throw;
    }
}

void TextMessageCache::forgetTextMessage(qint64 textMessageId, const QList<qint64>& roomIds)
{
    try {
        m_textMessageHash.remove(textMessageId);
        for (qint64 roomId : roomIds) {
            m_unreadTextMessagesSummaryCache.forgetRoom(roomId);
            m_textMessageIdToLastModifiedCache.forgetRoom(roomId);
            m_textMessageSummaryChecksumCache.forgetRoom(roomId);
            m_userIdsByRoomIdCache.forgetRoom(roomId);
            m_discussionChartCache.forgetRoom(roomId);
        }
        // The issue chart cache is not forgotten per room but cleared whole.
        m_issueChartCache.clear();
    } catch (const DataLayerException&) {
        clearIndexes();
        throw;
    }
}

qint64 TextMessageCache::nextTextMessageId()
{
    return m_textMessageDao->nextTextMessageId();
}

void TextMessageCache::insertTextMessage(const TextMessage& textMessage)
{
    const qint64 textMessageId = textMessage.textMessageId();
    // Checked at the DAO, not the message index: that index is bounded, and a message missing from
    // it may still be stored.
    if (!m_textMessageDao->textMessageByTextMessageId(textMessageId).isNull()) {
        qCritical() << "TextMessage already exists in database.";
        return;
    }
    m_textMessageDao->insertTextMessage(textMessage);
    // Read back so the indexes are patched only for a row the database really holds; a DAO that
    // fails without throwing leaves memory untouched.
    if (m_textMessageDao->textMessageByTextMessageId(textMessageId).isNull()) {
        qCritical() << "Could not insert TextMessage into database";
        return;
    }
    patchIndexes([&](auto& index) { index.onTextMessageInserted(textMessage); });
}

void TextMessageCache::updateTextMessage(const TextMessage& textMessage)
{
    // The stored version before the write, which each index's update patch receives next to the
    // new message.
    const TextMessage oldTextMessage
        = m_textMessageDao->textMessageByTextMessageId(textMessage.textMessageId());
    if (oldTextMessage.isNull()) {
        qCritical() << "TextMessage not found in database.";
        return;
    }
    m_textMessageDao->updateTextMessage(textMessage);
    const TextMessage stored = m_textMessageDao->textMessageByTextMessageId(textMessage.textMessageId());
    // Compared as a whole message, so any field the DAO stored differently counts as a failed
    // update.
    if (stored != textMessage) {
        qCritical() << "Could not update TextMessage in database.";
        // The row changed all the same (to something else than asked for):
        // patching with the message would describe a row that does not
        // exist, and keeping the old state would serve the row as it was.
        forgetTextMessage(textMessage.textMessageId(), { oldTextMessage.roomId(), stored.roomId() });
        return;
    }
    patchIndexes([&](auto& index) { index.onTextMessageUpdated(textMessage, oldTextMessage); });
}

void TextMessageCache::deleteTextMessageByTextMessageId(qint64 textMessageId)
{
    // Read through the message index; the message found is what each index's delete patch takes
    // out.
    const TextMessage textMessage = textMessageByTextMessageId(textMessageId);
    if (textMessage.isNull()) {
        qCritical() << "TextMessage not found in database.";
        return;
    }
    m_textMessageDao->deleteTextMessageByTextMessageId(textMessageId);
    patchIndexes([&](auto& index) { index.onTextMessageDeleted(textMessage); });
}

void TextMessageCache::deleteTextMessagesByUserId(qint64 userId)
{
    // Which rows go is known only to the database, so no index can be patched. All are cleared
    // first, so a throw from the DAO still finds nothing stale in memory.
    clearIndexes();
    m_textMessageDao->deleteTextMessagesByUserId(userId);
}

void TextMessageCache::deleteTextMessagesByRoomId(qint64 roomId)
{
    // Cleared before the delete, for the same reason as in deleteTextMessagesByUserId.
    clearIndexes();
    m_textMessageDao->deleteTextMessagesByRoomId(roomId);
}

void TextMessageCache::deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange& range)
{
    // Cleared before the delete, for the same reason as in deleteTextMessagesByUserId.
    clearIndexes();
    m_textMessageDao->deleteTextMessagesByRoomIdAndIdRange(roomId, range);
}

void TextMessageCache::deleteTextMessagesByTextMessageIds(const QList<qint64>& textMessageIds)
{
    if (textMessageIds.isEmpty()) {
        return;
    }
    // From the DAO, not the message hash: a piece of a large deletion would
    // push the messages readers ask for out of it.
    const TextMessageSet textMessages = m_textMessageDao->textMessagesByTextMessageIds(textMessageIds);
    // None of the ids is stored: the DAO is not called and nothing changes.
    if (textMessages.isEmpty()) {
        return;
    }
    // Grouped so the unread summaries take each room once. Ids 1 and 2 in room 5 and id 3 in room
    // 7 give {5: [1, 2], 7: [3]}: two calls rather than three.
    QHash<qint64, QList<qint64>> idsByRoomId;
    for (const TextMessage& textMessage : textMessages) {
        idsByRoomId[textMessage.roomId()].append(textMessage.textMessageId());
    }
    try {
        // In the order given, as the DAO alone would: a failure part way
        // leaves the same rows deleted. Nothing in memory can be trusted to
        // match them then, so all is dropped.
        m_textMessageDao->deleteTextMessagesByTextMessageIds(textMessageIds);
        // Listed ids that were not stored reach only the DAO, since textMessages holds just the
        // rows found.
        for (const TextMessage& textMessage : textMessages) {
            m_textMessageHash.onTextMessageDeleted(textMessage);
        }
        for (auto it = idsByRoomId.cbegin(); it != idsByRoomId.cend(); ++it) {
            m_unreadTextMessagesSummaryCache.onTextMessagesDeleted(it.key(), it.value());
        }
        for (const TextMessage& textMessage : textMessages) {
            m_textMessageIdToLastModifiedCache.onTextMessageDeleted(textMessage);
            m_textMessageSummaryChecksumCache.onTextMessageDeleted(textMessage);
            m_userIdsByRoomIdCache.onTextMessageDeleted(textMessage);
            m_discussionChartCache.onTextMessageDeleted(textMessage);
            m_issueChartCache.onTextMessageDeleted(textMessage);
        }
    } catch (const DataLayerException&) {
        clearIndexes();
        throw;
    }
}

QList<qint64> TextMessageCache::firstTextMessageIdsByRoomId(qint64 roomId, qint32 limit)
{
    return m_textMessageDao->firstTextMessageIdsByRoomId(roomId, limit);
}

QList<qint64> TextMessageCache::firstTextMessageIdsByUserId(qint64 userId, qint32 limit)
{
    return m_textMessageDao->firstTextMessageIdsByUserId(userId, limit);
}

TextMessage TextMessageCache::textMessageByTextMessageId(qint64 textMessageId)
{
    // Answered by the message index; deleteTextMessageByTextMessageId reads its message through
    // here too.
    return m_textMessageHash.get(textMessageId);
}

TextMessage TextMessageCache::latestTextMessageOfUserInRoom(qint64 userId, qint64 roomId)
{
    return m_textMessageDao->latestTextMessageOfUserInRoom(userId, roomId);
}

TextMessage TextMessageCache::latestMainThreadTextMessageInRoom(qint64 roomId)
{
    return m_textMessageDao->latestMainThreadTextMessageInRoom(roomId);
}

TextMessageSet TextMessageCache::textMessagesByRoomIdsAndType(
    const QList<qint64>& roomIds, TextMessageType textMessageType)
{
    return m_textMessageDao->textMessagesByRoomIdsAndType(roomIds, textMessageType);
}

IssueChart TextMessageCache::issueChart(const IssueChartFilter& filter)
{
    return m_issueChartCache.issueChart(filter);
}

FlatSet<qint64> TextMessageCache::allTextMessageIds()
{
    return m_textMessageDao->allTextMessageIds();
}

FlatSet<qint64> TextMessageCache::textMessageIdsByUserId(qint64 userId)
{
    return m_textMessageDao->textMessageIdsByUserId(userId);
}

FlatSet<qint64> TextMessageCache::textMessageIdsByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    return m_textMessageDao->textMessageIdsByUserIdAndRoomId(userId, roomId);
}

TextMessageSet TextMessageCache::textMessagesByTextMessageIds(const QList<qint64>& textMessageIds)
{
    // Answered by the message index for all ids at once, unlike
    // deleteTextMessagesByTextMessageIds, which reads them from the DAO.
    return m_textMessageHash.getMany(textMessageIds);
}

EntityIdToLastModifiedMap TextMessageCache::textMessageIdToLastModifiedMap(qint64 roomId)
{
    return m_textMessageIdToLastModifiedCache.textMessageIdToLastModifiedMap(roomId);
}

EntityIdToLastModifiedMap TextMessageCache::textMessageIdToLastModifiedMapInRange(
    qint64 roomId, const EntityIdRange& range)
{
    return m_textMessageIdToLastModifiedCache.textMessageIdToLastModifiedMapInRange(roomId, range);
}

QByteArray TextMessageCache::textMessageSummaryChecksum(qint64 roomId, qint32 pageSize)
{
    return m_textMessageSummaryChecksumCache.textMessageSummaryChecksum(roomId, pageSize);
}

TextMessageSet TextMessageCache::textMessagesAfterTextMessageId(
    qint64 roomId, qint64 textMessageId, qint32 limit)
{
    return m_textMessageDao->textMessagesAfterTextMessageId(roomId, textMessageId, limit);
}

// Pages are asked for again and again (every client scrolling a busy room):
// the database picks the ids, the messages come decoded from memory where
// held.
TextMessageSet TextMessageCache::previousTextMessagesInThread(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
{
    return m_textMessageHash.getPage(
        m_textMessageDao->previousTextMessageIdsInThread(roomId, parentTextMessageId, textMessageId, limit));
}

TextMessageSet TextMessageCache::nextTextMessagesInThread(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
{
    // As previousTextMessagesInThread, in the other direction.
    return m_textMessageHash.getPage(
        m_textMessageDao->nextTextMessageIdsInThread(roomId, parentTextMessageId, textMessageId, limit));
}

QList<qint64> TextMessageCache::previousTextMessageIdsInThread(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
{
    // Ids alone never need the message index, so they come straight from the DAO.
    return m_textMessageDao->previousTextMessageIdsInThread(
        roomId, parentTextMessageId, textMessageId, limit);
}

QList<qint64> TextMessageCache::nextTextMessageIdsInThread(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
{
    return m_textMessageDao->nextTextMessageIdsInThread(roomId, parentTextMessageId, textMessageId, limit);
}

UnreadTextMessagesSummary TextMessageCache::unreadTextMessagesSummary(qint64 userId)
{
    return m_unreadTextMessagesSummaryCache.unreadTextMessagesSummary(userId);
}

template <typename Write> FlatSet<qint64> TextMessageCache::writeReadState(qint64 userId, Write write)
{
    FlatSet<qint64> markedTextMessageIds;
    try {
        // The write runs synchronously inside this call, which is why the lambdas of
        // setReadTimestamps and markRoomAsRead can capture their arguments by reference.
        markedTextMessageIds = write();
    } catch (const DataLayerException&) {
        // The rows written before the failure stay written (the turn's
        // transaction commits them), and which they are is unknown here.
        m_textMessageHash.clear();
        // The write was for this user only, so of the unread summaries only this user's is
        // forgotten.
        m_unreadTextMessagesSummaryCache.forgetUser(userId);
        throw;
    }
    // The DAO writes exactly the rows it returns; the other held messages
    // are still what the database holds. Dropping them all would make every
    // read mark in one room cost the decoded messages of all rooms.
    for (const qint64 textMessageId : markedTextMessageIds) {
        m_textMessageHash.remove(textMessageId);
    }
    // Only what the DAO marked is read now: a row it had to skip (a stored
    // blob it cannot parse) is still unread in the database, so it stays
    // unread in memory too.
    m_unreadTextMessagesSummaryCache.onReadTimestampsSet(userId, markedTextMessageIds.toList());
    return markedTextMessageIds;
}

FlatSet<qint64> TextMessageCache::setReadTimestamps(
    const QList<qint64>& textMessageIds, qint64 userId, qint64 readUtcMillis)
{
    return writeReadState(
        userId, [&] { return m_textMessageDao->setReadTimestamps(textMessageIds, userId, readUtcMillis); });
}

FlatSet<qint64> TextMessageCache::markRoomAsRead(qint64 roomId, qint64 userId, qint64 readUtcMillis)
{
    return writeReadState(
        userId, [&] { return m_textMessageDao->markRoomAsRead(roomId, userId, readUtcMillis); });
}

FlatSet<qint64> TextMessageCache::userIdsByRoomId(qint64 roomId)
{
    return m_userIdsByRoomIdCache.userIdsByRoomId(roomId);
}

DiscussionChart TextMessageCache::discussionChart(qint64 roomId)
{
    return m_discussionChartCache.discussionChart(roomId);
}

qint64 TextMessageCache::textMessageCount()
{
    return m_textMessageDao->textMessageCount();
}

EntityIdRange TextMessageCache::mainThreadTextMessageIdsAroundTime(qint64 roomId, const TimeRange& timeRange)
{
    return m_textMessageDao->mainThreadTextMessageIdsAroundTime(roomId, timeRange);
}

bool TextMessageCache::fromByteArray(const QByteArray& bytes)
{
    ArgReader reader(bytes);
    // Pieces are read in the order toByteArray appends them: unread summaries, discussion charts,
    // then summary checksums.
    if (!m_unreadTextMessagesSummaryCache.fromByteArray(reader.readByteArray())) {
        return false;
    }
    if (!m_discussionChartCache.fromByteArray(reader.readByteArray())) {
        return false;
    }
    // The checksums are loaded in place into the checksum cache's own hash; StorageCacheUtil
    // leaves that hash as it was when it fails.
    if (!StorageCacheUtil::fromByteArray(
            reader.readByteArray(), m_textMessageSummaryChecksumCache.checksums())) {
        return false;
    }
    // A reader error on any of the three reads surfaces here, unless a piece's own load has
    // already refused what it got.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    return true;
}

QByteArray TextMessageCache::toByteArray() const
{
    ArgList args;
    // The message index, the last-modified maps, the authors per room and the issue charts are not
    // part of the snapshot.
    args.append(m_unreadTextMessagesSummaryCache.toByteArray());
    args.append(m_discussionChartCache.toByteArray());
    args.append(StorageCacheUtil::toByteArray(m_textMessageSummaryChecksumCache.checksumsByRoomId()));
    return args.toByteArray();
}

void TextMessageCache::clearIndexes()
{
    // The recovery step of patchIndexes, forgetTextMessage and deleteTextMessagesByTextMessageIds;
    // the database is not touched.
    m_textMessageHash.clear();
    m_textMessageIdToLastModifiedCache.clear();
    m_unreadTextMessagesSummaryCache.clear();
    m_textMessageSummaryChecksumCache.clear();
    m_userIdsByRoomIdCache.clear();
    m_discussionChartCache.clear();
    m_issueChartCache.clear();
}

QString TextMessageCache::toString() const
{
    // The short class name is taken from the literal full method name.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("storage_cache_impl::TextMessageCache::toString")));
    builder.add(QStringLiteral("m_textMessageHash.size()"), m_textMessageHash.size());
    builder.add(QStringLiteral("m_textMessageIdToLastModifiedCache.size()"),
        m_textMessageIdToLastModifiedCache.size());
    builder.add(
        QStringLiteral("m_unreadTextMessagesSummaryCache.size()"), m_unreadTextMessagesSummaryCache.size());
    builder.add(
        QStringLiteral("m_textMessageSummaryChecksumCache.size()"), m_textMessageSummaryChecksumCache.size());
    builder.add(QStringLiteral("m_userIdsByRoomIdCache.size()"), m_userIdsByRoomIdCache.size());
    builder.add(QStringLiteral("m_discussionChartCache.size()"), m_discussionChartCache.size());
    builder.add(QStringLiteral("m_issueChartCache.size()"), m_issueChartCache.size());
    return builder.toString();
}

} // namespace storage_cache_impl
