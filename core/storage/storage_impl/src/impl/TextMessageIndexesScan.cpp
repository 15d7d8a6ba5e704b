#include "impl/TextMessageIndexesScan.h"

#include "sqlite/SQLiteDatabase.h"
#include "sqlite/SQLiteStatement.h"
#include "sqlite/SQLiteStatementWrapper.h"
#include "text_message/TextMessageProperties.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace storage_impl {

namespace {

constexpr char kSelectUserIds[] = "SELECT USER_ID FROM USER";
constexpr char kSelectRoomIds[] = "SELECT ROOM_ID FROM ROOM";
constexpr char kSelectRelations[] = "SELECT USER_ID, ROOM_ID FROM USER_TO_ROOM_RELATION";
constexpr char kSelectChunk[]
    = "SELECT TEXT_MESSAGE_ID, ROOM_ID, LAST_MODIFIED_UTC_MILLIS, PROPERTIES FROM TEXT_MESSAGE WHERE "
      "TEXT_MESSAGE_ID > ? ORDER BY TEXT_MESSAGE_ID ASC LIMIT ?";

struct Row
{
    qint64 textMessageId;
    qint64 roomId;
    qint64 lastModifiedUtcMillis;
    QByteArray properties;
};

} // namespace

TextMessageIndexesScan::TextMessageIndexesScan(
    const QString& databaseFilePathName, const std::atomic_bool* stop)
    : m_stop(stop)
    , m_database(SQLiteDatabase::openReadOnly(databaseFilePathName, stop))
{
}

TextMessageIndexesScan::~TextMessageIndexesScan() = default;

TextMessageIndexesScan::Result TextMessageIndexesScan::run()
{
    SummariesByUserId summaries;
    // Rows come in ascending id: each entry goes at the end of its map.
    QHash<qint64, QMap<qint64, qint64>> lastModifiedByRoomId;
    {
        SQLiteStatementWrapper roomIds(m_database->prepareStmt(kSelectRoomIds));
        while (roomIds.nextRow()) {
            lastModifiedByRoomId.insert(roomIds.readInt64(), QMap<qint64, qint64>());
        }
    }
    {
        SQLiteStatementWrapper users(m_database->prepareStmt(kSelectUserIds));
        while (users.nextRow()) {
            summaries.insert(users.readInt64(), RoomIdToTextMessageIds());
        }
    }
    // Per room its members, ascending (to walk beside a message's readers,
    // which come ascending too), and per member the unread ids met so far,
    // ascending as the rows come: one append per unread message and member.
    struct Room
    {
        std::vector<qint64> memberIds;
        std::vector<std::vector<qint64>> unreadIdsByMember;
    };
    QHash<qint64, Room> rooms;
    {
        SQLiteStatementWrapper relations(m_database->prepareStmt(kSelectRelations));
        while (relations.nextRow()) {
            const qint64 userId = relations.readInt64();
            const qint64 roomId = relations.readInt64();
            rooms[roomId].memberIds.push_back(userId);
            if (!summaries.contains(userId)) {
                summaries.insert(userId, RoomIdToTextMessageIds());
            }
        }
    }
    for (Room& room : rooms) {
        std::sort(room.memberIds.begin(), room.memberIds.end());
        room.memberIds.erase(std::unique(room.memberIds.begin(), room.memberIds.end()), room.memberIds.end());
        room.unreadIdsByMember.resize(room.memberIds.size());
    }

    const std::unique_ptr<SQLiteStatement> selectChunk = m_database->prepareStmt(kSelectChunk);
    std::vector<Row> rows;
    rows.reserve(size_t(m_rowsPerChunk));
    std::vector<qint64> readerIds;
    qint64 lastTextMessageId = std::numeric_limits<qint64>::min();
    while (!m_stop->load()) {
        rows.clear();
        {
            // The read transaction lasts as long as this cursor.
            SQLiteStatementWrapper chunk(selectChunk.get());
            chunk.bind(lastTextMessageId).bind(qint32(m_rowsPerChunk));
            while (chunk.nextRow()) {
                const qint64 textMessageId = chunk.readInt64();
                const qint64 roomId = chunk.readInt64();
                const qint64 lastModifiedUtcMillis = chunk.readInt64();
                rows.push_back(Row { textMessageId, roomId, lastModifiedUtcMillis, chunk.readByteArray() });
            }
        }
        for (const Row& row : rows) {
            QMap<qint64, qint64>& lastModified = lastModifiedByRoomId[row.roomId];
            lastModified.insert(lastModified.cend(), row.textMessageId, row.lastModifiedUtcMillis);
            const auto room = rooms.find(row.roomId);
            if (room == rooms.end()) {
                continue;
            }
            TextMessageProperties::readerIdsFromByteArray(row.properties, &readerIds);
            auto reader = readerIds.cbegin();
            for (size_t member = 0; member < room->memberIds.size(); ++member) {
                const qint64 memberId = room->memberIds[member];
                while (reader != readerIds.cend() && *reader < memberId) {
                    ++reader;
                }
                if (reader == readerIds.cend() || *reader != memberId) {
                    room->unreadIdsByMember[member].push_back(row.textMessageId);
                }
            }
        }
        if (!rows.empty()) {
            lastTextMessageId = rows.back().textMessageId;
        }
        if (m_afterChunk) {
            m_afterChunk();
        }
        if (rows.size() < size_t(m_rowsPerChunk)) {
            break;
        }
    }

    for (auto room = rooms.cbegin(); room != rooms.cend(); ++room) {
        for (size_t member = 0; member < room->memberIds.size(); ++member) {
            const std::vector<qint64>& unreadIds = room->unreadIdsByMember[member];
            if (unreadIds.empty()) {
                continue;
            }
            FlatSet<qint64>& set = summaries[room->memberIds[member]][room.key()];
            for (qint64 textMessageId : unreadIds) {
                set.insert(textMessageId);
            }
        }
    }
    Result result;
    result.unreadSummaries = std::move(summaries);
    for (auto room = lastModifiedByRoomId.cbegin(); room != lastModifiedByRoomId.cend(); ++room) {
        result.lastModifiedMaps.insert(room.key(), EntityIdToLastModifiedMap(room.value()));
    }
    return result;
}

} // namespace storage_impl
