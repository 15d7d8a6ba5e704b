#pragma once

#include "enums/EnumLike.h"

// The account status of a user.
class UserStatus : public EnumLike<UserStatus, qint8>
{
public:
    enum Value : qint8
    {
        Active = 0,
        Suspended = 1,
        DeletionInProgress = 2
    };

    constexpr UserStatus(Value value)
        : EnumLike(value)
    {
    }

    // Every value once, ascending by number.
    static const QList<UserStatus>& allValues() { return allValuesOfTable(); }

    // Whether an account in this status may be moved to `newValue`; never to
    // the status it already has. An unknown `newValue` logs a critical line
    // and gives false.
    bool isTransitionAllowed(Value newValue) const;

    HALVET_ENUM_LIKE_TRAITS(UserStatus, qint8, Suspended, "Unexpected intValue:", false)
    static constexpr EnumLikeEntry kEntries[]
        = { { Active, "Active" }, { Suspended, "Suspended" }, { DeletionInProgress, "DeletionInProgress" } };
};
