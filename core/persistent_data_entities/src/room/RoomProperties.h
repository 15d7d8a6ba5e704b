#pragma once

#include "permissions/RoomPermissions.h"

#include <QByteArray>
#include <QString>

// A room's own permission layer and its three membership rules. Stored as an
// ArgMap blob with keys 1 to 4 in member order.
class RoomProperties
{
public:
    RoomProperties() = default;

    bool operator==(const RoomProperties& other) const = default;

    QByteArray toByteArray() const;
    // Absent keys: the permission layer all Inherited, the first two flags
    // false and the self-remove flag true. A layer that cannot be read is all
    // Denied; bytes that are no ArgMap give the defaults with the layer all
    // Denied, and a critical line.
    static RoomProperties fromByteArray(const QByteArray& bytes);
    QString toString() const;

    const RoomPermissions& specificRoomPermissions() const { return m_specificRoomPermissions; }
    void setSpecificRoomPermissions(const RoomPermissions& permissions)
    {
        m_specificRoomPermissions = permissions;
    }
    bool autoAddNewUsersToThisRoom() const { return m_autoAddNewUsersToThisRoom; }
    void setAutoAddNewUsersToThisRoom(bool value) { m_autoAddNewUsersToThisRoom = value; }
    bool canUserSelfAddToThisRoom() const { return m_canUserSelfAddToThisRoom; }
    void setCanUserSelfAddToThisRoom(bool value) { m_canUserSelfAddToThisRoom = value; }
    bool canUserSelfRemoveFromThisRoom() const { return m_canUserSelfRemoveFromThisRoom; }
    void setCanUserSelfRemoveFromThisRoom(bool value) { m_canUserSelfRemoveFromThisRoom = value; }

private:
    RoomPermissions m_specificRoomPermissions;
    bool m_autoAddNewUsersToThisRoom = false;
    bool m_canUserSelfAddToThisRoom = false;
    bool m_canUserSelfRemoveFromThisRoom = true;
};
