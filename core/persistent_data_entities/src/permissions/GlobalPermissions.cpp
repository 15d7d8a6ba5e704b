/*
 * Seven permission states that are not tied to a room, reached by key 1..7 through a static table
 * of member pointers. The shared PermissionSetForm code uses that table for uniform sets, key
 * access, the ArgMap form and text. Reading first tries the older two-bool list and only then the
 * ArgMap. allDenied and allGranted are built once on first use.
 */
#include "permissions/GlobalPermissions.h"

#include "permissions/PermissionSetForm.h"
#include "serialization/ArgList.h"

GlobalPermissions::GlobalPermissions(PermissionState canCreatePrivateRoom,
    PermissionState canCreatePublicRoom, PermissionState canSeeOtherUsersPropertiesPersonalDetails,
    PermissionState canChangePassword, PermissionState uiCanSeeTaskBoard,
    PermissionState uiCanSeeMeetingBoard, PermissionState canRenewWebApiAccessToken)
    : m_canCreatePrivateRoom(canCreatePrivateRoom)
    , m_canCreatePublicRoom(canCreatePublicRoom)
    , m_canSeeOtherUsersPropertiesPersonalDetails(canSeeOtherUsersPropertiesPersonalDetails)
    , m_canChangePassword(canChangePassword)
    , m_uiCanSeeTaskBoard(uiCanSeeTaskBoard)
    , m_uiCanSeeMeetingBoard(uiCanSeeMeetingBoard)
    , m_canRenewWebApiAccessToken(canRenewWebApiAccessToken)
{
}

// Entry i of this table is key i + 1 in the stored form and must line up with memberNames;
// reordering it would move stored states onto other members.
const std::array<GlobalPermissions::Member, GlobalPermissions::MemberCount>& GlobalPermissions::members()
{
    static const std::array<Member, MemberCount> list
        = { &GlobalPermissions::m_canCreatePrivateRoom, &GlobalPermissions::m_canCreatePublicRoom,
              &GlobalPermissions::m_canSeeOtherUsersPropertiesPersonalDetails,
              &GlobalPermissions::m_canChangePassword, &GlobalPermissions::m_uiCanSeeTaskBoard,
              &GlobalPermissions::m_uiCanSeeMeetingBoard, &GlobalPermissions::m_canRenewWebApiAccessToken };
    return list;
}

// Same order as members(): toString pairs the two tables by index.
const std::array<const char*, GlobalPermissions::MemberCount>& GlobalPermissions::memberNames()
{
    static const std::array<const char*, MemberCount> list = { "m_canCreatePrivateRoom",
        "m_canCreatePublicRoom", "m_canSeeOtherUsersPropertiesPersonalDetails", "m_canChangePassword",
        "m_uiCanSeeTaskBoard", "m_uiCanSeeMeetingBoard", "m_canRenewWebApiAccessToken" };
    return list;
}

// A function-local static, so it is built on first call and every caller shares the same object.
const GlobalPermissions& GlobalPermissions::allDenied()
{
    static const GlobalPermissions set
        = PermissionSetForm::uniform<GlobalPermissions>(PermissionState::Denied);
    return set;
}

const GlobalPermissions& GlobalPermissions::allGranted()
{
    static const GlobalPermissions set
        = PermissionSetForm::uniform<GlobalPermissions>(PermissionState::Granted);
    return set;
}

PermissionState GlobalPermissions::stateOfKey(int key) const
{
    return PermissionSetForm::stateOfKey(*this, key);
}

void GlobalPermissions::setStateOfKey(int key, PermissionState state)
{
    PermissionSetForm::setStateOfKey(this, key, state);
}

QByteArray GlobalPermissions::toByteArray() const
{
    return PermissionSetForm::toByteArray(*this);
}

// Bytes that cannot be read give all Denied rather than a default set, so damage never opens a
// right.
GlobalPermissions GlobalPermissions::fromByteArray(const QByteArray& bytes)
{
    GlobalPermissions set;
    if (!fromByteArray(bytes, &set)) {
        return allDenied();
    }
    return set;
}

bool GlobalPermissions::fromByteArray(const QByteArray& bytes, GlobalPermissions* target)
{
    // The older form: a list of two bools for the two room-creation rights,
    // the other five granted. An ArgMap never matches: its first item is a
    // 16-bit key.
    ArgList legacy;
    bool canCreatePrivateRoom = false;
    bool canCreatePublicRoom = false;
    if (ArgList::fromByteArray(bytes, &legacy) && legacy.get(0, &canCreatePrivateRoom)
        && legacy.get(1, &canCreatePublicRoom)) {
        // Starting from all Granted keeps the five rights that the older form did not store
        // granted.
        GlobalPermissions set = PermissionSetForm::uniform<GlobalPermissions>(PermissionState::Granted);
        set.m_canCreatePrivateRoom
            = canCreatePrivateRoom ? PermissionState::Granted : PermissionState::Denied;
        set.m_canCreatePublicRoom = canCreatePublicRoom ? PermissionState::Granted : PermissionState::Denied;
        *target = set;
        return true;
    }
    // The older form failed to match, so the bytes are taken as the current ArgMap form; its rules
    // decide the result and whether *target changes.
    return PermissionSetForm::fromByteArray(bytes, target);
}

QString GlobalPermissions::toString() const
{
    // Global sets print state names, room sets numbers: log readers know both.
    return PermissionSetForm::toString(
        *this, QStringLiteral("GlobalPermissions::toString"), PermissionSetForm::NamedStates);
}
