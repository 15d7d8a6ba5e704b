#pragma once

#include "id_maps/EntityIdToLastModifiedMap.h"
#include "unread/UnreadTextMessagesSummary.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace storage_impl {

class SQLiteDatabase;

// In one pass over the message table, what the text-message DAO computes by
// one scan per user or per room: every user's unread summary and every
// room's id-to-last-modified map.
//
// The unread rule is the DAO's (unreadTextMessagesSummary): a message of a
// room the user has a relation to is unread unless its read timestamps hold
// the user; a PROPERTIES blob that does not parse holds no one. Each
// message's readers decide for every member of its room at once.
//
// Reads through a read-only connection of its own (SQLiteDatabase::
// openReadOnly), so it runs on a thread of its own beside the storage's main
// connection, in WAL or rollback-journal mode, also while the main connection
// has a write transaction open. Nothing is read in one long transaction: the
// users, rooms and relations first, then the messages in chunks of ascending
// id, each chunk a read transaction of its own that ends before the chunk is
// decoded. So the result is not a picture of one moment: a write committed
// meanwhile may or may not be in it, and the caller replays what was written
// since the scan began (see UnreadTextMessagesSummaryCache and
// TextMessageIdToLastModifiedCache).
//
// One object is used by one thread at a time.
class TextMessageIndexesScan
{
public:
    using RoomIdToTextMessageIds = UnreadTextMessagesSummary::RoomIdToTextMessageIds;
    using SummariesByUserId = QHash<qint64, RoomIdToTextMessageIds>;
    using MapsByRoomId = QHash<qint64, EntityIdToLastModifiedMap>;

    struct Result
    {
        // For every user of the USER table and every user with a relation
        // (an empty map when nothing is unread).
        SummariesByUserId unreadSummaries;
        // For every room of the ROOM table and every room that holds a
        // message (an empty map for a room without messages).
        MapsByRoomId lastModifiedMaps;
    };

    // Rows per read transaction: short enough that a commit of the main
    // connection waiting for the read lock waits milliseconds.
    static constexpr int kDefaultRowsPerChunk = 2048;

    // Opens the connection; throws DataLayerException when the file cannot
    // be opened read-only. `stop` (not owned) ends the scan between two
    // chunks and any wait for a lock; it must outlive the object.
    TextMessageIndexesScan(const QString& databaseFilePathName, const std::atomic_bool* stop);
    ~TextMessageIndexesScan();

    void setRowsPerChunk(int rowsPerChunk) { m_rowsPerChunk = rowsPerChunk > 0 ? rowsPerChunk : 1; }
    // Called after every chunk of messages, outside any read transaction.
    void setAfterChunk(std::function<void()> afterChunk) { m_afterChunk = std::move(afterChunk); }

    // Returns what it has when `stop` is set (the caller throws it away).
    // Throws DataLayerException.
    Result run();

private:
    std::atomic_bool const* m_stop;
    std::unique_ptr<SQLiteDatabase> m_database;
    int m_rowsPerChunk = kDefaultRowsPerChunk;
    std::function<void()> m_afterChunk;
};

} // namespace storage_impl
