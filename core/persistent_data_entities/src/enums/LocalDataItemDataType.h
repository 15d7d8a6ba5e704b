#pragma once

#include "enums/EnumLike.h"

// The kind of payload of a local data item.
class LocalDataItemDataType : public EnumLike<LocalDataItemDataType, qint8>
{
public:
    enum Value : qint8
    {
        Undefined = 0,
        TextMessagesReadTimestamps = 1,
        StorageCache = 2,
        // A deletion whose rows are still being removed, in pieces, after
        // it was announced; resumed at the next start.
        PendingDeletion = 3,
        // The places (user name and address) users signed in from, which
        // the sign-in throttle trusts across a restart.
        SignInPlaces = 4
    };

    constexpr LocalDataItemDataType(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(LocalDataItemDataType, qint8, Undefined, "Unexpected value:", false)
    static constexpr EnumLikeEntry kEntries[] = { { Undefined, "Undefined" },
        { TextMessagesReadTimestamps, "TextMessagesReadTimestamps" }, { StorageCache, "StorageCache" },
        { PendingDeletion, "PendingDeletion" }, { SignInPlaces, "SignInPlaces" } };
};
