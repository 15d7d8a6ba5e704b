/*
 * Names the two states of a client upload as an EnumLike over qint8: Active and Paused. Unlike the
 * download state, it has no Completed.
 */
#pragma once

#include "enums/EnumLike.h"

// Where an upload from a client stands.
class AttachmentUploadTaskState : public EnumLike<AttachmentUploadTaskState, qint8>
{
public:
    enum Value : qint8
    {
        Active = 1,
        Paused = 2
    };

    constexpr AttachmentUploadTaskState(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(AttachmentUploadTaskState, qint8, Active, "Unexpected value:", true)
    static constexpr EnumLikeEntry kEntries[] = { { Active, "Active" }, { Paused, "Paused" } };
};
