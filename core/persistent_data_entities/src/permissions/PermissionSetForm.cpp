#include "permissions/PermissionSetForm.h"

PermissionState PermissionSetForm::storedState(const ArgMap& map, qint16 key)
{
    // The key is present, so only a stored qint8 answers both defaults alike.
    const qint8 number = map.value(key, qint8(0));
    if (number == map.value(key, qint8(1))) {
        const PermissionState state = PermissionState::fromInt(number);
        if (state.toInt() == number) {
            return state;
        }
    }
    qCritical() << "Unreadable permission key:" << key << "- taken as Denied";
    return PermissionState::Denied;
}
