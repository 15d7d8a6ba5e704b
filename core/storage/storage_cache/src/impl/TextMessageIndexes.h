#pragma once

#include "TextMessageDao.h"
#include "impl/LruStore.h"

#include <QHash>

namespace storage_cache_impl {

// Up to 10240 whole messages by id, the least recently used dropped first. A
// miss reads the DAO and keeps what it found; an id without a row is never
// remembered. Does not own the DAO.
class TextMessageHash
{
public:
    static constexpr qint64 kMaxSize = 10240;

    explicit TextMessageHash(TextMessageDao* textMessageDao);

    // The message, from memory or else from the DAO; the null message when no
    // row has the id.
    TextMessage get(qint64 textMessageId);
    // `get` of each id in list order; the found messages by id, each once.
    TextMessageSet getMany(const QList<qint64>& textMessageIds);
    void remove(qint64 textMessageId) { m_store.remove(textMessageId); }
    void clear() { m_store.clear(); }
    bool contains(qint64 textMessageId) const { return m_store.contains(textMessageId); }
    qint64 size() const { return m_store.size(); }

    void onTextMessageInserted(const TextMessage& textMessage);
    void onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage);
    void onTextMessageDeleted(const TextMessage& textMessage);

private:
    TextMessageDao* m_textMessageDao;
    LruStore<TextMessage> m_store { kMaxSize };
};

// Per room asked about, the id-to-last-modified map of all its messages, read
// once and then patched. Does not own the DAO.
class TextMessageIdToLastModifiedCache
{
public:
    explicit TextMessageIdToLastModifiedCache(TextMessageDao* textMessageDao);

    EntityIdToLastModifiedMap textMessageIdToLastModifiedMap(qint64 roomId);
    // The room's whole map cut in memory; the DAO's range query is not used.
    EntityIdToLastModifiedMap textMessageIdToLastModifiedMapInRange(qint64 roomId, const EntityIdRange& range);

    void onTextMessageInserted(const TextMessage& textMessage);
    void onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage);
    void onTextMessageDeleted(const TextMessage& textMessage);
    void forgetRoom(qint64 roomId) { m_mapsByRoomId.remove(roomId); }
    void clear() { m_mapsByRoomId.clear(); }
    qint64 size() const { return m_mapsByRoomId.size(); }

private:
    const EntityIdToLastModifiedMap& roomMap(qint64 roomId);

    TextMessageDao* m_textMessageDao;
    QHash<qint64, EntityIdToLastModifiedMap> m_mapsByRoomId;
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
