/*
 * Converts RoomProperties to and from an ArgMap blob and to text. Each field has a fixed key from
 * the local enum. The permission layer is nested as its own byte array under key 1 and is read
 * back through PermissionSetForm, while the three flags are stored as plain booleans.
 */
#include "room/RoomProperties.h"

#include "permissions/PermissionSetForm.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

namespace {

// These numbers are written into stored blobs, so existing keys must keep their values; a new key
// has to take an unused number.
enum RoomPropertiesKey : qint16
{
    SpecificRoomPermissionsKey = 1,
    AutoAddNewUsersToThisRoomKey,
    CanUserSelfAddToThisRoomKey,
    CanUserSelfRemoveFromThisRoomKey,
};

} // namespace

QByteArray RoomProperties::toByteArray() const
{
    ArgMap map;
    map.insert(SpecificRoomPermissionsKey, m_specificRoomPermissions.toByteArray());
    map.insert(AutoAddNewUsersToThisRoomKey, m_autoAddNewUsersToThisRoom);
    map.insert(CanUserSelfAddToThisRoomKey, m_canUserSelfAddToThisRoom);
    map.insert(CanUserSelfRemoveFromThisRoomKey, m_canUserSelfRemoveFromThisRoom);
    return map.toByteArray();
}

RoomProperties RoomProperties::fromByteArray(const QByteArray& bytes)
{
    RoomProperties p;
    ArgMap map;
    // When the outer map cannot be parsed, the flags keep their member defaults and only the
    // permission layer is replaced, with whatever PermissionSetForm supplies for unreadable
    // properties.
    if (!ArgMap::fromByteArray(bytes, &map)) {
        p.m_specificRoomPermissions = PermissionSetForm::forUnreadableProperties<RoomPermissions>();
        return p;
    }
    p.m_specificRoomPermissions
        = PermissionSetForm::fromPropertiesKey<RoomPermissions>(map, SpecificRoomPermissionsKey);
    p.m_autoAddNewUsersToThisRoom = map.value(AutoAddNewUsersToThisRoomKey, false);
    p.m_canUserSelfAddToThisRoom = map.value(CanUserSelfAddToThisRoomKey, false);
    // The self-remove flag defaults to true, so a blob without key 4 reads back as allowing
    // self-removal, the same as a default-constructed object.
    p.m_canUserSelfRemoveFromThisRoom = map.value(CanUserSelfRemoveFromThisRoomKey, true);
    return p;
}

QString RoomProperties::toString() const
{
    ToStringBuilder b(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("RoomProperties::toString")));
    b.add(QStringLiteral("m_specificRoomPermissions.toString()"), m_specificRoomPermissions.toString());
    b.add(QStringLiteral("m_autoAddNewUsersToThisRoom"), m_autoAddNewUsersToThisRoom);
    b.add(QStringLiteral("m_canUserSelfAddToThisRoom"), m_canUserSelfAddToThisRoom);
    b.add(QStringLiteral("m_canUserSelfRemoveFromThisRoom"), m_canUserSelfRemoveFromThisRoom);
    return b.toString();
}
