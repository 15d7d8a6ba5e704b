/*
 * Declares the room kind as an enum-like qint8; fromInt turns any number but 0 or 1 into Private
 * after a critical line.
 */
#pragma once

#include "enums/EnumLike.h"

// The kind of a room.
class RoomType : public EnumLike<RoomType, qint8>
{
public:
    enum Value : qint8
    {
        Private = 0,
        Public = 1
    };

    constexpr RoomType(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(RoomType, qint8, Private, "Unexpected value:", false)
    static constexpr EnumLikeEntry kEntries[] = { { Private, "Private" }, { Public, "Public" } };
};
