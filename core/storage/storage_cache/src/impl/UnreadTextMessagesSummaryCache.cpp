#include "impl/UnreadTextMessagesSummaryCache.h"

#include "Storage.h"
#include "UserToRoomRelationDao.h"
#include "page_list/EntityPageList.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

#include <algorithm>

namespace storage_cache_impl {

namespace {

// Removes the id from the room's set and the room once its set is empty.
void removeFromRoom(
    UnreadTextMessagesSummary::RoomIdToTextMessageIds& summary, qint64 roomId, qint64 textMessageId)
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

// Removes the ids (ascending) from the room's set in one pass, and the room
// once its set is empty.
void removeManyFromRoom(UnreadTextMessagesSummary::RoomIdToTextMessageIds& summary, qint64 roomId,
    const QList<qint64>& textMessageIds)
{
    const auto room = summary.find(roomId);
    if (room == summary.end()) {
        return;
    }
    room->removeAscending(textMessageIds);
    if (room->isEmpty()) {
        summary.erase(room);
    }
}

} // namespace

UnreadTextMessagesSummaryCache::UnreadTextMessagesSummaryCache(
    TextMessageDao* textMessageDao, Storage* storageCache)
    : m_textMessageDao(textMessageDao)
    , m_storageCache(storageCache)
{
}

UnreadTextMessagesSummaryCache::~UnreadTextMessagesSummaryCache() = default;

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

template <typename MemberIds>
void UnreadTextMessagesSummaryCache::apply(
    const Change& change, SummariesByUserId& summaries, MemberIds memberIds)
{
    switch (change.kind) {
    case Change::Kind::Inserted: {
        if (summaries.isEmpty()) {
            return;
        }
        const FlatSet<qint64> members = memberIds(change.roomId);
        for (auto it = summaries.begin(); it != summaries.end(); ++it) {
            if (!members.contains(it.key())) {
                continue;
            }
            if (std::binary_search(change.ids.cbegin(), change.ids.cend(), it.key())) {
                removeFromRoom(it.value(), change.roomId, change.textMessageId);
            } else {
                it.value()[change.roomId].insert(change.textMessageId);
            }
        }
        return;
    }
    case Change::Kind::Deleted:
        for (auto it = summaries.begin(); it != summaries.end(); ++it) {
            removeFromRoom(it.value(), change.roomId, change.textMessageId);
        }
        return;
    case Change::Kind::ManyDeleted:
        for (auto it = summaries.begin(); it != summaries.end(); ++it) {
            removeManyFromRoom(it.value(), change.roomId, change.ids);
        }
        return;
    case Change::Kind::RoomLeft: {
        const auto it = summaries.find(change.userId);
        if (it != summaries.end()) {
            it->remove(change.roomId);
        }
        return;
    }
    case Change::Kind::ReadTimestampsSet: {
        const auto it = summaries.find(change.userId);
        if (it == summaries.end()) {
            return;
        }
        RoomIdToTextMessageIds& summary = it.value();
        for (auto room = summary.begin(); room != summary.end();) {
            for (qint64 textMessageId : change.ids) {
                room->remove(textMessageId);
            }
            room = room->isEmpty() ? summary.erase(room) : std::next(room);
        }
        return;
    }
    case Change::Kind::UserForgotten:
        summaries.remove(change.userId);
        return;
    case Change::Kind::RoomForgotten: {
        if (summaries.isEmpty()) {
            return;
        }
        const FlatSet<qint64> members = memberIds(change.roomId);
        summaries.removeIf([&](const auto& entry) {
            return members.contains(entry.key()) || entry.value().contains(change.roomId);
        });
        return;
    }
    }
}

void UnreadTextMessagesSummaryCache::record(Change&& change)
{
    apply(change, m_summariesByUserId, [this](qint64 roomId) { return roomMemberIds(roomId); });
    if (m_isRebuilding) {
        m_changesSinceRebuildBegan.append(std::move(change));
    }
}

void UnreadTextMessagesSummaryCache::onTextMessageInserted(const TextMessage& textMessage)
{
    if (m_summariesByUserId.isEmpty() && !m_isRebuilding) {
        return;
    }
    // The readers come ascending (the timestamps are kept by user id).
    record(Change { Change::Kind::Inserted, textMessage.roomId(), textMessage.textMessageId(), 0,
        textMessage.properties().textMessageReadTimestamps().userIds() });
}

void UnreadTextMessagesSummaryCache::onTextMessageUpdated(
    const TextMessage& textMessage, const TextMessage& oldTextMessage)
{
    onTextMessageDeleted(oldTextMessage);
    onTextMessageInserted(textMessage);
}

void UnreadTextMessagesSummaryCache::onTextMessageDeleted(const TextMessage& textMessage)
{
    record(Change { Change::Kind::Deleted, textMessage.roomId(), textMessage.textMessageId(), 0, {} });
}

void UnreadTextMessagesSummaryCache::onTextMessagesDeleted(qint64 roomId, const QList<qint64>& textMessageIds)
{
    if (textMessageIds.isEmpty()) {
        return;
    }
    QList<qint64> ids = textMessageIds;
    std::sort(ids.begin(), ids.end());
    record(Change { Change::Kind::ManyDeleted, roomId, 0, 0, ids });
}

void UnreadTextMessagesSummaryCache::onRoomLeft(qint64 userId, qint64 roomId)
{
    record(Change { Change::Kind::RoomLeft, roomId, 0, userId, {} });
}

void UnreadTextMessagesSummaryCache::onReadTimestampsSet(qint64 userId, const QList<qint64>& textMessageIds)
{
    record(Change { Change::Kind::ReadTimestampsSet, 0, 0, userId, textMessageIds });
}

void UnreadTextMessagesSummaryCache::forgetUser(qint64 userId)
{
    record(Change { Change::Kind::UserForgotten, 0, 0, userId, {} });
}

void UnreadTextMessagesSummaryCache::forgetRoom(qint64 roomId)
{
    record(Change { Change::Kind::RoomForgotten, roomId, 0, 0, {} });
}

void UnreadTextMessagesSummaryCache::clear()
{
    m_summariesByUserId.clear();
    if (m_isRebuilding) {
        m_wasClearedWhileRebuilding = true;
        m_changesSinceRebuildBegan.clear();
    }
}

void UnreadTextMessagesSummaryCache::beginRebuild()
{
    m_isRebuilding = true;
    m_wasClearedWhileRebuilding = false;
    m_changesSinceRebuildBegan.clear();
}

bool UnreadTextMessagesSummaryCache::finishRebuild(SummariesByUserId rebuilt)
{
    const bool usable = m_isRebuilding && !m_wasClearedWhileRebuilding;
    const QList<Change> changes = std::move(m_changesSinceRebuildBegan);
    abandonRebuild();
    if (!usable) {
        return false;
    }
    // A user loaded meanwhile has followed every change since his load.
    rebuilt.removeIf([this](const auto& entry) { return m_summariesByUserId.contains(entry.key()); });
    // A room's members are looked up once for the whole replay: a change
    // of membership has dropped the user concerned already.
    QHash<qint64, FlatSet<qint64>> memberIdsByRoomId;
    const auto memberIds = [&](qint64 roomId) {
        auto it = memberIdsByRoomId.find(roomId);
        if (it == memberIdsByRoomId.end()) {
            it = memberIdsByRoomId.insert(roomId, roomMemberIds(roomId));
        }
        return it.value();
    };
    for (const Change& change : changes) {
        apply(change, rebuilt, memberIds);
    }
    m_summariesByUserId.insert(rebuilt);
    return true;
}

void UnreadTextMessagesSummaryCache::abandonRebuild()
{
    m_isRebuilding = false;
    m_wasClearedWhileRebuilding = false;
    m_changesSinceRebuildBegan.clear();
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
        const UnreadTextMessagesSummary summary
            = UnreadTextMessagesSummary::fromByteArray(reader.readByteArray());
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
