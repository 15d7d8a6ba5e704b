/*
 * The codec of an encoded video frame as a named qint8 value, built on EnumLike from a value list
 * and a table of names.
 */
#pragma once

#include "enums/EnumLike.h"

// The codec of an encoded video frame.
class VideoCodingFormat : public EnumLike<VideoCodingFormat, qint8>
{
public:
    // These numbers are the integer form of each codec, so an existing number must not change.
    enum Value : qint8
    {
        Undefined = 0,
        H264 = 1,
        H265 = 2,
        VP9 = 3,
        AV1 = 4
    };

    constexpr VideoCodingFormat(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(VideoCodingFormat, qint8, Undefined, "Unexpected intValue:", true)
    static constexpr const char* kNameLogText = "Unhandled case:";
    // Lists all five values with their names as text.
    static constexpr EnumLikeEntry kEntries[]
        = { { Undefined, "Undefined" }, { H264, "H264" }, { H265, "H265" }, { VP9, "VP9" }, { AV1, "AV1" } };
};
