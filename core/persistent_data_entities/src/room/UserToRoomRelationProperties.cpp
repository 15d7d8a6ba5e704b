/*
 * Converts a member's relation to a room to and from an ArgMap blob and to text. Four flags are
 * stored as booleans under keys 1 to 4, and the personal permission layer is nested as its own
 * byte array under key 5. Reading goes through PermissionSetForm for that layer.
 */
#include "room/UserToRoomRelationProperties.h"

#include "permissions/PermissionSetForm.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

namespace {

// Stored blobs carry these numbers, so they must not change. The layer sits under key 5 here,
// unlike key 1 in RoomProperties.
enum Key : qint16
{
    IsModeratorKey = 1,
    IsArchivedKey,
    IsPinnedKey,
    IsNotificationsMutedKey,
    PersonalRoomPermissionsKey,
};

} // namespace

QByteArray UserToRoomRelationProperties::toByteArray() const
{
    ArgMap map;
    map.insert(IsModeratorKey, m_isModerator);
    map.insert(IsArchivedKey, m_isArchived);
    map.insert(IsPinnedKey, m_isPinned);
    map.insert(IsNotificationsMutedKey, m_isNotificationsMuted);
    map.insert(PersonalRoomPermissionsKey, m_personalRoomPermissions.toByteArray());
    return map.toByteArray();
}

UserToRoomRelationProperties UserToRoomRelationProperties::fromByteArray(const QByteArray& bytes)
{
    UserToRoomRelationProperties p;
    ArgMap map;
    // An unparsable blob leaves all four flags false and replaces only the permission layer, with
    // the set PermissionSetForm chooses for unreadable properties.
    if (!ArgMap::fromByteArray(bytes, &map)) {
        p.m_personalRoomPermissions = PermissionSetForm::forUnreadableProperties<RoomPermissions>();
        return p;
    }
    // Each absent flag reads as false, the same as its member initializer, so a blob missing a key
    // reads back like a default-constructed object.
    p.m_isModerator = map.value(IsModeratorKey, false);
    p.m_isArchived = map.value(IsArchivedKey, false);
    p.m_isPinned = map.value(IsPinnedKey, false);
    p.m_isNotificationsMuted = map.value(IsNotificationsMutedKey, false);
    p.m_personalRoomPermissions
        = PermissionSetForm::fromPropertiesKey<RoomPermissions>(map, PersonalRoomPermissionsKey);
    return p;
}

QString UserToRoomRelationProperties::toString() const
{
    ToStringBuilder b(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("UserToRoomRelationProperties::toString")));
    b.add(QStringLiteral("m_isModerator"), m_isModerator);
    b.add(QStringLiteral("m_isArchived"), m_isArchived);
    b.add(QStringLiteral("m_isPinned"), m_isPinned);
    b.add(QStringLiteral("m_isNotificationsMuted"), m_isNotificationsMuted);
    b.add(QStringLiteral("m_personalRoomPermissions.toString()"), m_personalRoomPermissions.toString());
    return b.toString();
}
