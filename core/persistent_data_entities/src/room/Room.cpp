/*
 * Implements the full Room constructor and Room's text form.
 */
#include "room/Room.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

// Any Room built through this constructor has m_isNull false, and every field is taken from its
// argument.
Room::Room(qint64 roomId, RoomType roomType, const QString& roomName, const RoomProperties& properties,
    qint64 createdUtcMillis, qint64 lastModifiedUtcMillis)
    : m_isNull(false)
    , m_roomId(roomId)
    , m_roomType(roomType)
    , m_roomName(roomName)
    , m_properties(properties)
    , m_createdUtcMillis(createdUtcMillis)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{
}

QString Room::toString() const
{
    // The label comes from StringUtil applied to the qualified method name. Each field is then
    // listed in declaration order, the room type by its name and the properties through their own
    // toString.
    ToStringBuilder b(StringUtil::shortClassNameFromFullMethodName(QStringLiteral("Room::toString")));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_roomId"), m_roomId);
    b.add(QStringLiteral("m_roomType.name()"), m_roomType.name());
    b.add(QStringLiteral("m_roomName"), m_roomName);
    b.add(QStringLiteral("m_properties.toString()"), m_properties.toString());
    b.add(QStringLiteral("m_createdUtcMillis"), m_createdUtcMillis);
    b.add(QStringLiteral("m_lastModifiedUtcMillis"), m_lastModifiedUtcMillis);
    return b.toString();
}
