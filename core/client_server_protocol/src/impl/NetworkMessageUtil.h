#pragma once

#include "chart/UsersToRoomsChart.h"
#include "id_maps/EntityPage.h"
#include "page_list/EntityPageList.h"
#include "room/UserToRoomRelation.h"
#include "serialization/ArgList.h"
#include "session/PresenceStatus.h"

#include <QByteArray>
#include <QList>
#include <QMap>

namespace client_server_protocol_impl {

// Byte forms of the maps, lists and small records that messages carry inside
// one ByteArray item. Writers never fail and ignore null flags; readers fill
// their out-parameter as a whole on true and leave it as it was on false,
// after critical lines. Empty maps and lists are the empty byte array, which
// reads back as the empty value. Stateless; safe on any thread.
class NetworkMessageUtil
{
public:
    NetworkMessageUtil() = delete;

    // [Int64 user id, Int64 room id, ByteArray properties blob]. Reads back
    // as a non-null relation, whatever the null flag of the written one.
    static QByteArray toByteArray(const UserToRoomRelation& relation);
    static bool fromByteArray(const QByteArray& bytes, UserToRoomRelation* relation);

    // One ByteArray item per relation, each the form above; no count.
    static QByteArray toByteArray(const QList<UserToRoomRelation>& relations);
    static bool fromByteArray(const QByteArray& bytes, QList<UserToRoomRelation>* relations);

    // Int64 key then ByteArray value per entry, ascending keys. Reading
    // inserts in item order, so a key given twice keeps its later value.
    static ArgList toArgs(const QMap<qint64, QByteArray>& map);
    static bool fromArgs(const ArgList& args, QMap<qint64, QByteArray>* map);
    static QByteArray toByteArray(const QMap<qint64, QByteArray>& map);
    // Refuses an odd item count before reading any entry.
    static bool fromByteArray(const QByteArray& bytes, QMap<qint64, QByteArray>* map);

    // Packed: 16 bytes per entry, the key then the value, both little-endian
    // 64-bit, ascending keys. Rooms can hold one entry per message, hence no
    // tags. Reading goes back to front, so a key given twice keeps the value
    // of its FIRST pair; a length that is not a multiple of 16 is refused.
    static QByteArray toByteArray(const QMap<qint64, qint64>& map);
    static bool fromByteArray(const QByteArray& bytes, QMap<qint64, qint64>* map);

    // Packed: 9 bytes per entry, the user id (8 bytes, little-endian) then
    // the status byte. Reading never fails: a short remainder at the end is
    // ignored, a status byte outside the list becomes Undefined after its
    // own line, and a user given twice keeps the later status.
    static QByteArray toByteArray(const QMap<qint64, PresenceStatus>& map);
    static bool fromByteArray(const QByteArray& bytes, QMap<qint64, PresenceStatus>* map);

    // [Int64 first id, Int64 last id, ByteArray checksum of any length].
    static QByteArray toByteArray(const EntityPage& page);
    static bool fromByteArray(const QByteArray& bytes, EntityPage* page);

    // One ByteArray item per page, each the form above.
    static QByteArray toByteArray(const EntityPageList& pages);
    static bool fromByteArray(const QByteArray& bytes, EntityPageList* pages);

    // [Int64 target user id, ByteArray user id-to-last-modified map, ByteArray
    // room id-to-last-modified map, ByteArray relation list]. The relations
    // read back as a set: ordered by user id then room id, one per pair.
    static QByteArray toByteArray(const UsersToRoomsChart& chart);
    static bool fromByteArray(const QByteArray& bytes, UsersToRoomsChart* chart);
};

} // namespace client_server_protocol_impl
