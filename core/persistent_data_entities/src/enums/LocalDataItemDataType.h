#pragma once

#include "enums/EnumLike.h"

// The kind of payload of a local data item.
class LocalDataItemDataType : public EnumLike<LocalDataItemDataType, qint8>
{
public:
    enum Value : qint8 {
        Undefined = 0,
        TextMessagesReadTimestamps = 1,
        StorageCache = 2
    };

    constexpr LocalDataItemDataType(Value value) : EnumLike(value) {}

    HALVET_ENUM_LIKE_TRAITS(LocalDataItemDataType, qint8, Undefined, "Unexpected value:", false)
    static constexpr EnumLikeEntry kEntries[] = {
        {Undefined, "Undefined"},
        {TextMessagesReadTimestamps, "TextMessagesReadTimestamps"},
        {StorageCache, "StorageCache"}
    };
};
