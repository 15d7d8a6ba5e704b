#pragma once

#include "enums/PermissionState.h"

#include <QByteArray>
#include <QString>

#include <array>

// The seven permissions that are not tied to a room: the server-wide basic
// set and one user's personal layer. A row of PermissionStates; a set decides
// nothing alone, the combiners fold it with other layers.
class GlobalPermissions
{
public:
    static constexpr int MemberCount = 7;

    // Every member Inherited.
    GlobalPermissions() = default;
    // Every member, in key order.
    GlobalPermissions(PermissionState canCreatePrivateRoom, PermissionState canCreatePublicRoom,
        PermissionState canSeeOtherUsersPropertiesPersonalDetails, PermissionState canChangePassword,
        PermissionState uiCanSeeTaskBoard, PermissionState uiCanSeeMeetingBoard,
        PermissionState canRenewWebApiAccessToken);

    // Reads the stored form into *target; the older two-flag form (a list of
    // two bools) is tried first. Bytes that are neither log a critical line,
    // leave *target as it was and give false. Otherwise the result is true and
    // *target is rebuilt: an absent key is Inherited; a key whose value is not
    // a known state (another type, or a number outside 0..2) is Denied, with a
    // critical line, so that damage never grants.
    static bool fromByteArray(const QByteArray& bytes, GlobalPermissions* target);
    // As above, returning the set: all Inherited for empty bytes, all Denied
    // for bytes that cannot be read at all.
    static GlobalPermissions fromByteArray(const QByteArray& bytes);
    // An ArgMap of every member's number as qint8 under its key (1..7).
    QByteArray toByteArray() const;
    // Labels "m_<member>.name()" with the state's name as the value.
    QString toString() const;

    static const GlobalPermissions& allDenied();
    static const GlobalPermissions& allGranted();

    bool operator==(const GlobalPermissions& other) const = default;

    // The member of key `key` (1..7); Inherited for any other key.
    PermissionState stateOfKey(int key) const;
    // Sets the member of key `key` (1..7); other keys change nothing.
    void setStateOfKey(int key, PermissionState state);

    PermissionState canCreatePrivateRoom() const { return m_canCreatePrivateRoom; }
    PermissionState canCreatePublicRoom() const { return m_canCreatePublicRoom; }
    PermissionState canSeeOtherUsersPropertiesPersonalDetails() const
    {
        return m_canSeeOtherUsersPropertiesPersonalDetails;
    }
    PermissionState canChangePassword() const { return m_canChangePassword; }
    PermissionState uiCanSeeTaskBoard() const { return m_uiCanSeeTaskBoard; }
    PermissionState uiCanSeeMeetingBoard() const { return m_uiCanSeeMeetingBoard; }
    PermissionState canRenewWebApiAccessToken() const { return m_canRenewWebApiAccessToken; }

private:
    using Member = PermissionState GlobalPermissions::*;
    static const std::array<Member, MemberCount>& members();
    static const std::array<const char*, MemberCount>& memberNames();
    friend struct PermissionSetForm;

    PermissionState m_canCreatePrivateRoom = PermissionState::Inherited;
    PermissionState m_canCreatePublicRoom = PermissionState::Inherited;
    PermissionState m_canSeeOtherUsersPropertiesPersonalDetails = PermissionState::Inherited;
    PermissionState m_canChangePassword = PermissionState::Inherited;
    PermissionState m_uiCanSeeTaskBoard = PermissionState::Inherited;
    PermissionState m_uiCanSeeMeetingBoard = PermissionState::Inherited;
    PermissionState m_canRenewWebApiAccessToken = PermissionState::Inherited;
};
