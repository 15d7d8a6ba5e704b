#pragma once

#include "permissions/RoomPermissions.h"

#include <QByteArray>
#include <QString>

// A member's role and preferences in one room and the member's personal
// permission layer there. Stored as an ArgMap blob with keys 1 to 5 in member
// order.
class UserToRoomRelationProperties
{
public:
    UserToRoomRelationProperties() = default;

    bool operator==(const UserToRoomRelationProperties& other) const = default;

    QByteArray toByteArray() const;
    // Absent keys: flags false, the permission layer all Inherited. A layer
    // that cannot be read is all Denied; bytes that are no ArgMap give the
    // defaults with the layer all Denied, and a critical line.
    static UserToRoomRelationProperties fromByteArray(const QByteArray& bytes);
    QString toString() const;

    bool isModerator() const { return m_isModerator; }
    void setIsModerator(bool value) { m_isModerator = value; }
    bool isArchived() const { return m_isArchived; }
    void setIsArchived(bool value) { m_isArchived = value; }
    bool isPinned() const { return m_isPinned; }
    void setIsPinned(bool value) { m_isPinned = value; }
    bool isNotificationsMuted() const { return m_isNotificationsMuted; }
    void setIsNotificationsMuted(bool value) { m_isNotificationsMuted = value; }
    const RoomPermissions& personalRoomPermissions() const { return m_personalRoomPermissions; }
    void setPersonalRoomPermissions(const RoomPermissions& permissions)
    {
        m_personalRoomPermissions = permissions;
    }

private:
    bool m_isModerator = false;
    bool m_isArchived = false;
    bool m_isPinned = false;
    bool m_isNotificationsMuted = false;
    RoomPermissions m_personalRoomPermissions;
};
