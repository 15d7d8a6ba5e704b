#pragma once

#include "enums/EnumLike.h"

// The tri-state of one permission; Inherited defers to the layers below.
class PermissionState : public EnumLike<PermissionState, qint8>
{
public:
    enum Value : qint8
    {
        Denied = 0,
        Granted = 1,
        Inherited = 2
    };

    constexpr PermissionState(Value value)
        : EnumLike(value)
    {
    }

    // Every value once, ascending by number.
    static const QList<PermissionState>& allValues() { return allValuesOfTable(); }

    // `other` unless that is Inherited, in which case this state: folding the
    // layers from the lowest up yields the highest one that decides.
    PermissionState overriddenBy(const PermissionState& other) const;

    HALVET_ENUM_LIKE_TRAITS(PermissionState, qint8, Inherited, "Unexpected intValue:", false)
    static constexpr EnumLikeEntry kEntries[]
        = { { Denied, "Denied" }, { Granted, "Granted" }, { Inherited, "Inherited" } };
};
