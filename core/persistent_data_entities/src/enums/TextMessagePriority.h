/*
 * Declares message priority as an enum-like qint8 where a lower number is more urgent, so
 * operator< puts Blocker first; fromInt turns an unknown number into Normal after a critical line.
 */
#pragma once

#include "enums/EnumLike.h"

// The priority of a message, most urgent first.
class TextMessagePriority : public EnumLike<TextMessagePriority, qint8>
{
public:
    enum Value : qint8
    {
        Blocker = 0,
        Critical = 1,
        High = 2,
        Normal = 3,
        Low = 4,
        Trivial = 5
    };

    constexpr TextMessagePriority(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(TextMessagePriority, qint8, Normal, "Unexpected value:", false)
    static constexpr EnumLikeEntry kEntries[] = { { Blocker, "Blocker" }, { Critical, "Critical" },
        { High, "High" }, { Normal, "Normal" }, { Low, "Low" }, { Trivial, "Trivial" } };
};
