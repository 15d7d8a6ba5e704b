#pragma once

#include "TextMessageDao.h"
#include "impl/LruStore.h"

#include <QHash>
#include <QList>

namespace storage_cache_impl {

// Up to 10240 whole decoded messages by id, and no more than about 32 MiB of
// them (texts, read times, assignees, reactions), the least recently used
// dropped first; a message that alone is larger is not kept. A miss reads the
// DAO and keeps what it found; an id without a row is never remembered. Every
// write through the cache drops the messages it changed, so what is held is
// what the database holds. Does not own the DAO.
class TextMessageHash
{
public:
    static constexpr qint64 kMaxSize = 10240;
    static constexpr qint64 kMaxBytes = 32 * 1024 * 1024;

    explicit TextMessageHash(TextMessageDao* textMessageDao, qint64 maxBytes = kMaxBytes);

    // The message, from memory or else from the DAO; the null message when no
    // row has the id.
    TextMessage get(qint64 textMessageId);
    // `get` of each id in list order; the found messages by id, each once.
    TextMessageSet getMany(const QList<qint64>& textMessageIds);
    // The same for a page of ids, with the messages not held read in one
    // query (one per id would cost a page more than the decoding it saves).
    TextMessageSet getPage(const QList<qint64>& textMessageIds);
    void remove(qint64 textMessageId) { m_store.remove(textMessageId); }
    void clear() { m_store.clear(); }
    bool contains(qint64 textMessageId) const { return m_store.contains(textMessageId); }
    qint64 size() const { return m_store.size(); }
    // What the held messages are estimated to take.
    qint64 bytes() const { return m_store.totalCost(); }
    // The estimate for one message: its variable parts plus a fixed share
    // for the record and the store's own nodes.
    static qint64 approximateBytes(const TextMessage& textMessage);

    void onTextMessageInserted(const TextMessage& textMessage);
    void onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage);
    void onTextMessageDeleted(const TextMessage& textMessage);

private:
    void keep(const TextMessage& textMessage)
    {
        m_store.put(textMessage.textMessageId(), textMessage, approximateBytes(textMessage));
    }

    TextMessageDao* m_textMessageDao;
    LruStore<TextMessage> m_store;
};

// Per room asked about, the id-to-last-modified map of all its messages, read
// once and then patched. Does not own the DAO.
//
// The maps of every room can also be rebuilt in one pass over the message
// table elsewhere (see StorageCacheImpl): between beginRebuild and
// finishRebuild every change is also written down and replayed on the
// rebuilt maps before they are taken.
class TextMessageIdToLastModifiedCache
{
public:
    using MapsByRoomId = QHash<qint64, EntityIdToLastModifiedMap>;

    explicit TextMessageIdToLastModifiedCache(TextMessageDao* textMessageDao);

    EntityIdToLastModifiedMap textMessageIdToLastModifiedMap(qint64 roomId);
    // The room's whole map cut in memory; the DAO's range query is not used.
    EntityIdToLastModifiedMap textMessageIdToLastModifiedMapInRange(
        qint64 roomId, const EntityIdRange& range);

    void onTextMessageInserted(const TextMessage& textMessage);
    void onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage);
    void onTextMessageDeleted(const TextMessage& textMessage);
    void forgetRoom(qint64 roomId);
    // Also spoils a rebuild under way (finishRebuild then refuses it).
    void clear();
    qint64 size() const { return m_mapsByRoomId.size(); }

    // Starts writing down the changes (dropping any written down before).
    void beginRebuild();
    bool isRebuilding() const { return m_isRebuilding; }
    // Whether a clear since beginRebuild makes finishRebuild refuse.
    bool isRebuildSpoilt() const { return m_wasClearedWhileRebuilding; }
    // Ends the rebuild. Unless the cache was cleared since beginRebuild, each
    // rebuilt room not loaded meanwhile is loaded with its rebuilt map, the
    // changes written down replayed on it, and true is returned; after a
    // clear nothing is taken and false is returned.
    bool finishRebuild(MapsByRoomId rebuilt);
    void abandonRebuild();

private:
    // A change as the maps need it: the message's id and room, and its
    // last-modified time when it was written (not when it was deleted).
    struct Change
    {
        enum class Kind
        {
            Written,
            Deleted,
            RoomForgotten
        };
        Kind kind;
        qint64 roomId = 0;
        qint64 textMessageId = 0;
        qint64 lastModifiedUtcMillis = 0;
    };

    const EntityIdToLastModifiedMap& roomMap(qint64 roomId);
    static void apply(const Change& change, MapsByRoomId& maps);
    void record(const Change& change);

    TextMessageDao* m_textMessageDao;
    MapsByRoomId m_mapsByRoomId;
    bool m_isRebuilding = false;
    bool m_wasClearedWhileRebuilding = false;
    QList<Change> m_changesSinceRebuildBegan;
};

// Per room asked about (or written to), the ascending ids of its authors.
// Does not own the DAO.
class UserIdsByRoomIdCache
{
public:
    explicit UserIdsByRoomIdCache(TextMessageDao* textMessageDao);

    FlatSet<qint64> userIdsByRoomId(qint64 roomId);

    // Loads the room when needed (the DAO already holds the new message).
    void onTextMessageInserted(const TextMessage& textMessage);
    void onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage);
    // Forgets the room: the author may or may not have written more there.
    void onTextMessageDeleted(const TextMessage& textMessage);
    void forgetRoom(qint64 roomId) { m_userIdsByRoomId.remove(roomId); }
    void clear() { m_userIdsByRoomId.clear(); }
    qint64 size() const { return m_userIdsByRoomId.size(); }

private:
    FlatSet<qint64>& roomUserIds(qint64 roomId);

    TextMessageDao* m_textMessageDao;
    QHash<qint64, FlatSet<qint64>> m_userIdsByRoomId;
};

} // namespace storage_cache_impl
