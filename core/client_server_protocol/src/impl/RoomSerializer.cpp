/*
 * Writes a room as a six-item list and reads it back through an ArgReader; the set overloads only
 * adapt this single-room pair to RecordListForm's list of one record per item. Reading takes every
 * item in turn and checks the reader once at the end, so a bad item anywhere fails the whole room.
 */
#include "impl/RoomSerializer.h"

#include "impl/RecordListForm.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QList>

namespace client_server_protocol_impl {

QByteArray RoomSerializer::toByteArray(const Room& room)
{
    if (room.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.append(room.roomId());
    // The type goes out as one byte, and fromByteArray reads it back with readInt8, so the two
    // widths must change together.
    args.append(qint8(room.roomType().toInt()));
    args.append(room.roomName());
    args.append(room.properties().toByteArray());
    args.append(room.createdUtcMillis());
    args.append(room.lastModifiedUtcMillis());
    return args.toByteArray();
}

QByteArray RoomSerializer::toByteArray(const RoomSet& rooms)
{
    return RecordListForm::toByteArray(rooms, [](const Room& room) { return toByteArray(room); });
}

bool RoomSerializer::fromByteArray(const QByteArray& bytes, Room* room)
{
    if (bytes.isEmpty()) {
        *room = Room();
        return true;
    }
    ArgReader reader(bytes);
    const qint64 roomId = reader.readInt64();
    const qint8 roomType = reader.readInt8();
    const QString roomName = reader.readString();
    const QByteArray properties = reader.readByteArray();
    const qint64 createdUtcMillis = reader.readInt64();
    const qint64 lastModifiedUtcMillis = reader.readInt64();
    // Checked once, after all six reads, so *room is assigned only when every item has read.
    if (!RecordListForm::checkReader(reader)) {
        return false;
    }
    *room = Room(roomId, RoomType::fromInt(roomType), roomName, RoomProperties::fromByteArray(properties),
        createdUtcMillis, lastModifiedUtcMillis);
    return true;
}

bool RoomSerializer::fromByteArray(const QByteArray& bytes, RoomSet* rooms)
{
    QList<Room> list;
    if (!RecordListForm::fromByteArray(bytes, &list,
            [](const QByteArray& roomBytes, Room* room) { return fromByteArray(roomBytes, room); })) {
        return false;
    }
    *rooms = RoomSet(list);
    return true;
}

} // namespace client_server_protocol_impl
