#pragma once

#include "TextMessageDao.h"

#include <QHash>
#include <QList>

class Storage;

namespace storage_cache_impl {

// Per user asked about, the unread message ids per room, seeded by the DAO and
// then kept up to date by the message and read-state writes, and dropped for a
// user whose room membership changes. Part of the cache snapshot. Does not own
// the DAO nor the storage cache, through which it reaches the relation cache.
//
// The summaries of every user can also be rebuilt in one pass over the
// message table elsewhere (a scan on another thread, see StorageCacheImpl):
// between beginRebuild and finishRebuild every change that reaches this cache
// is also written down, and replayed on the rebuilt summaries before they are
// taken, so a write made while the scan ran is in them whether the scan saw
// it or not.
class UnreadTextMessagesSummaryCache
{
public:
    using RoomIdToTextMessageIds = UnreadTextMessagesSummary::RoomIdToTextMessageIds;
    using SummariesByUserId = QHash<qint64, RoomIdToTextMessageIds>;

    UnreadTextMessagesSummaryCache(TextMessageDao* textMessageDao, Storage* storageCache);
    ~UnreadTextMessagesSummaryCache();

    // Never null, also when nothing is unread.
    UnreadTextMessagesSummary unreadTextMessagesSummary(qint64 userId);

    void onTextMessageInserted(const TextMessage& textMessage);
    void onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage);
    void onTextMessageDeleted(const TextMessage& textMessage);
    // Messages of one room deleted together (ids ascending): one pass over
    // the loaded users instead of one per message.
    void onTextMessagesDeleted(qint64 roomId, const QList<qint64>& textMessageIds);
    // The user read these messages: they leave every room of the user.
    void onReadTimestampsSet(qint64 userId, const QList<qint64>& textMessageIds);
    // Forgets what is held for the user; the next read asks the DAO again.
    void forgetUser(qint64 userId);
    // The user is no member of the room any more: none of its messages is
    // his to read, which is exactly what dropping the room from his summary
    // leaves. Cheaper than forgetting him, whose next read would scan every
    // room he is still in.
    void onRoomLeft(qint64 userId, qint64 roomId);
    // Forgets every user who has the room or is a member of it.
    void forgetRoom(qint64 roomId);
    // Also spoils a rebuild under way: what the scan read may predate the
    // writes that made the caller clear (finishRebuild then refuses it).
    void clear();
    qint64 size() const { return m_summariesByUserId.size(); }
    bool isLoaded(qint64 userId) const { return m_summariesByUserId.contains(userId); }

    // Starts writing down the changes (dropping any written down before).
    void beginRebuild();
    bool isRebuilding() const { return m_isRebuilding; }
    // Whether a clear since beginRebuild makes finishRebuild refuse.
    bool isRebuildSpoilt() const { return m_wasClearedWhileRebuilding; }
    // Ends the rebuild. Unless the cache was cleared since beginRebuild, each
    // rebuilt user not loaded meanwhile is loaded with his rebuilt summary,
    // the changes written down replayed on it, and true is returned; a user
    // loaded meanwhile keeps what he has, which the changes have patched
    // already. After a clear nothing is taken and false is returned. The
    // relation cache is read (loaded when it is not) to replay new messages.
    bool finishRebuild(SummariesByUserId rebuilt);
    // Ends the rebuild without a result.
    void abandonRebuild();

    // An ArgList of one ByteArray per loaded user, each the byte form of that
    // user's summary; no bytes when nothing is loaded.
    QByteArray toByteArray() const;
    // Replaces the content with that form and returns true; false (content
    // kept) for an empty or unreadable item or an unreadable list.
    bool fromByteArray(const QByteArray& bytes);

private:
    // A change that reached the cache, as much of it as the summaries need.
    struct Change
    {
        enum class Kind
        {
            Inserted,
            Deleted,
            ManyDeleted,
            ReadTimestampsSet,
            UserForgotten,
            RoomForgotten,
            RoomLeft
        };
        Kind kind;
        qint64 roomId = 0;
        qint64 textMessageId = 0;
        qint64 userId = 0;
        // Inserted: the message's readers, ascending; ReadTimestampsSet: the
        // messages read; ManyDeleted: the messages deleted, ascending.
        QList<qint64> ids;
    };

    FlatSet<qint64> roomMemberIds(qint64 roomId);
    // Runs a change on the given summaries; memberIds gives a room's members.
    template <typename MemberIds>
    static void apply(const Change& change, SummariesByUserId& summaries, MemberIds memberIds);
    // Runs the change on the loaded users, and writes it down while a
    // rebuild is under way.
    void record(Change&& change);

    TextMessageDao* m_textMessageDao;
    SummariesByUserId m_summariesByUserId;
    Storage* m_storageCache;
    bool m_isRebuilding = false;
    bool m_wasClearedWhileRebuilding = false;
    QList<Change> m_changesSinceRebuildBegan;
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
