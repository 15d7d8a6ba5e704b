#pragma once

#include "room/Room.h"
#include "sets/RoomSet.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of a room inside a message: the empty byte array for the null
// room, else the list [Int64 id, Int8 type, String name, ByteArray
// properties, Int64 created, Int64 last modified]. A room list is a list with
// one ByteArray item per room. Stateless; safe on any thread.
class RoomSerializer
{
public:
    RoomSerializer() = delete;

    static QByteArray toByteArray(const Room& room);
    // The rooms in the set's order (ascending id); empty for an empty set.
    static QByteArray toByteArray(const RoomSet& rooms);

    // Empty bytes give the null room. A type byte other than 0 and 1 reads
    // as Private after its own line, properties that do not parse as the
    // default ones; items after the sixth are ignored. False, after a
    // critical line with the reader's error text, for bytes that are no list
    // or whose items do not fit; *room is then unchanged.
    static bool fromByteArray(const QByteArray& bytes, Room* room);
    // A set of the rooms read (one per id, ascending; an empty item is a null
    // room with id 0). False, after the failing reader's line, when the bytes
    // are no list, an item is no ByteArray or a room does not read; *rooms is
    // then unchanged.
    static bool fromByteArray(const QByteArray& bytes, RoomSet* rooms);
};

} // namespace client_server_protocol_impl
