/*
 * Resolves one layer of a permission over the state below it.
 */
#include "enums/PermissionState.h"

PermissionState PermissionState::overriddenBy(const PermissionState& other) const
{
    return other == Inherited ? *this : other;
}
