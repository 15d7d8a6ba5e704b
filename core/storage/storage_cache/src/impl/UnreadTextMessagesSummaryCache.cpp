#include "impl/UnreadTextMessagesSummaryCache.h"

#include "Storage.h"
#include "UserToRoomRelationDao.h"
#include "page_list/EntityPageList.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace storage_cache_impl {

namespace {

// Removes the id from the room's set and the room once its set is empty.
void removeFromRoom(UnreadTextMessagesSummary::RoomIdToTextMessageIds& summary, qint64 roomId, qint64 textMessageId)
{
    const auto room = summary.find(roomId);
    if (room == summary.end()) {
        return;
    }
    room->remove(textMessageId);
    if (room->isEmpty()) {
        summary.erase(room);
    }
}

} // namespace

UnreadTextMessagesSummaryCache::UnreadTextMessagesSummaryCache(TextMessageDao* textMessageDao, Storage* storageCache)
    : m_textMessageDao(textMessageDao)
    , m_storageCache(storageCache)
{
}

UnreadTextMessagesSummary UnreadTextMessagesSummaryCache::unreadTextMessagesSummary(qint64 userId)
{
    auto it = m_summariesByUserId.find(userId);
    if (it == m_summariesByUserId.end()) {
        it = m_summariesByUserId.insert(
            userId, m_textMessageDao->unreadTextMessagesSummary(userId).roomIdToUnreadTextMessageIds());
    }
    return UnreadTextMessagesSummary(userId, it.value());
}

FlatSet<qint64> UnreadTextMessagesSummaryCache::roomMemberIds(qint64 roomId)
{
    return m_storageCache->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId).userIds();
}

void UnreadTextMessagesSummaryCache::onTextMessageInserted(const TextMessage& textMessage)
{
    if (m_summariesByUserId.isEmpty()) {
        return;
    }
    const qint64 roomId = textMessage.roomId();
    const qint64 textMessageId = textMessage.textMessageId();
    const FlatSet<qint64> memberIds = roomMemberIds(roomId);
    const TextMessageReadTimestamps& readers = textMessage.properties().textMessageReadTimestamps();
    for (auto it = m_summariesByUserId.begin(); it != m_summariesByUserId.end(); ++it) {
        if (!memberIds.contains(it.key())) {
            continue;
        }
        if (readers.contains(it.key())) {
            removeFromRoom(it.value(), roomId, textMessageId);
        } else {
            it.value()[roomId].insert(textMessageId);
        }
    }
}

void UnreadTextMessagesSummaryCache::onTextMessageUpdated(
    const TextMessage& textMessage, const TextMessage& oldTextMessage)
{
    onTextMessageDeleted(oldTextMessage);
    onTextMessageInserted(textMessage);
}

void UnreadTextMessagesSummaryCache::onTextMessageDeleted(const TextMessage& textMessage)
{
    for (auto it = m_summariesByUserId.begin(); it != m_summariesByUserId.end(); ++it) {
        removeFromRoom(it.value(), textMessage.roomId(), textMessage.textMessageId());
    }
}

void UnreadTextMessagesSummaryCache::onReadTimestampsSet(qint64 userId, const QList<qint64>& textMessageIds)
{
    const auto it = m_summariesByUserId.find(userId);
    if (it == m_summariesByUserId.end()) {
        return;
    }
    RoomIdToTextMessageIds& summary = it.value();
    for (auto room = summary.begin(); room != summary.end();) {
        for (qint64 textMessageId : textMessageIds) {
            room->remove(textMessageId);
        }
        room = room->isEmpty() ? summary.erase(room) : std::next(room);
    }
}

void UnreadTextMessagesSummaryCache::forgetRoom(qint64 roomId)
{
    if (m_summariesByUserId.isEmpty()) {
        return;
    }
    const FlatSet<qint64> memberIds = roomMemberIds(roomId);
    m_summariesByUserId.removeIf([&](const auto& entry) {
        return memberIds.contains(entry.key()) || entry.value().contains(roomId);
    });
}

QByteArray UnreadTextMessagesSummaryCache::toByteArray() const
{
    ArgList args;
    for (auto it = m_summariesByUserId.cbegin(); it != m_summariesByUserId.cend(); ++it) {
        args.append(UnreadTextMessagesSummary(it.key(), it.value()).toByteArray());
    }
    return args.toByteArray();
}

bool UnreadTextMessagesSummaryCache::fromByteArray(const QByteArray& bytes)
{
    ArgReader reader(bytes);
    QHash<qint64, RoomIdToTextMessageIds> loaded;
    while (reader.hasNext()) {
        const UnreadTextMessagesSummary summary = UnreadTextMessagesSummary::fromByteArray(reader.readByteArray());
        if (reader.hasError()) {
            break;
        }
        if (summary.isNull()) {
            return false;
        }
        loaded.insert(summary.userId(), summary.roomIdToUnreadTextMessageIds());
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    m_summariesByUserId = loaded;
    return true;
}

TextMessageSummaryChecksumCache::TextMessageSummaryChecksumCache(TextMessageDao* owner)
    : m_owner(owner)
{
}

QByteArray TextMessageSummaryChecksumCache::textMessageSummaryChecksum(qint64 roomId, qint32 pageSize)
{
    const auto room = m_checksumsByRoomId.constFind(roomId);
    if (room != m_checksumsByRoomId.cend()) {
        const auto stored = room->constFind(pageSize);
        if (stored != room->cend()) {
            return stored.value();
        }
    }
    // Computed before the room's entry is made, so a failed read leaves no
    // trace.
    const QByteArray checksum
        = EntityPageList(m_owner->textMessageIdToLastModifiedMap(roomId).toEntityPages(pageSize)).checksum();
    m_checksumsByRoomId[roomId].insert(pageSize, checksum);
    return checksum;
}

} // namespace storage_cache_impl
