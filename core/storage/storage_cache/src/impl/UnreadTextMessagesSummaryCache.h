#pragma once

#include "TextMessageDao.h"

#include <QHash>

class Storage;

namespace storage_cache_impl {

// Per user asked about, the unread message ids per room, seeded by the DAO and
// then kept up to date by the message and read-state writes, and dropped for a
// user whose room membership changes. Part of the cache snapshot. Does not own
// the DAO nor the storage cache, through which it reaches the relation cache.
class UnreadTextMessagesSummaryCache
{
public:
    UnreadTextMessagesSummaryCache(TextMessageDao* textMessageDao, Storage* storageCache);

    // Never null, also when nothing is unread.
    UnreadTextMessagesSummary unreadTextMessagesSummary(qint64 userId);

    void onTextMessageInserted(const TextMessage& textMessage);
    void onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage);
    void onTextMessageDeleted(const TextMessage& textMessage);
    // The user read these messages: they leave every room of the user.
    void onReadTimestampsSet(qint64 userId, const QList<qint64>& textMessageIds);
    // Forgets what is held for the user; the next read asks the DAO again.
    void forgetUser(qint64 userId) { m_summariesByUserId.remove(userId); }
    // Forgets every user who has the room or is a member of it.
    void forgetRoom(qint64 roomId);
    void clear() { m_summariesByUserId.clear(); }
    qint64 size() const { return m_summariesByUserId.size(); }
    bool isLoaded(qint64 userId) const { return m_summariesByUserId.contains(userId); }

    // An ArgList of one ByteArray per loaded user, each the byte form of that
    // user's summary; no bytes when nothing is loaded.
    QByteArray toByteArray() const;
    // Replaces the content with that form and returns true; false (content
    // kept) for an empty or unreadable item or an unreadable list.
    bool fromByteArray(const QByteArray& bytes);

private:
    using RoomIdToTextMessageIds = UnreadTextMessagesSummary::RoomIdToTextMessageIds;

    FlatSet<qint64> roomMemberIds(qint64 roomId);

    TextMessageDao* m_textMessageDao;
    QHash<qint64, RoomIdToTextMessageIds> m_summariesByUserId;
    Storage* m_storageCache;
};

// Per room and page size asked about, the room's summary checksum, computed
// from the owner's cached last-modified map and forgotten when a message of
// the room changes. Part of the cache snapshot. Does not own the owner.
class TextMessageSummaryChecksumCache
{
public:
    using ChecksumsByRoomId = QHash<qint64, QHash<qint64, QByteArray>>;

    // owner: the text-message cache, whose last-modified maps are paged.
    explicit TextMessageSummaryChecksumCache(TextMessageDao* owner);

    QByteArray textMessageSummaryChecksum(qint64 roomId, qint32 pageSize);

    void onTextMessageInserted(const TextMessage& textMessage) { forgetRoom(textMessage.roomId()); }
    void onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage)
    {
        forgetRoom(textMessage.roomId());
        forgetRoom(oldTextMessage.roomId());
    }
    void onTextMessageDeleted(const TextMessage& textMessage) { forgetRoom(textMessage.roomId()); }
    void forgetRoom(qint64 roomId) { m_checksumsByRoomId.remove(roomId); }
    void clear() { m_checksumsByRoomId.clear(); }
    qint64 size() const { return m_checksumsByRoomId.size(); }

    // The content, for the snapshot.
    const ChecksumsByRoomId& checksumsByRoomId() const { return m_checksumsByRoomId; }
    ChecksumsByRoomId* checksums() { return &m_checksumsByRoomId; }

private:
    TextMessageDao* m_owner;
    ChecksumsByRoomId m_checksumsByRoomId;
};

} // namespace storage_cache_impl
