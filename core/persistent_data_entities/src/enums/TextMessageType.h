#pragma once

#include "enums/EnumLike.h"

// The kind of a message; the numbers step by 256 and need 16 bits.
class TextMessageType : public EnumLike<TextMessageType, qint16>
{
public:
    enum Value : qint16
    {
        Regular = 0,
        Issue = 256,
        Meeting = 512
    };

    constexpr TextMessageType(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(TextMessageType, qint16, Regular, "Unexpected value:", false)
    static constexpr EnumLikeEntry kEntries[]
        = { { Regular, "Regular" }, { Issue, "Issue" }, { Meeting, "Meeting" } };
};
