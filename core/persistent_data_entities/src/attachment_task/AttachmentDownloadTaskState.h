#pragma once

#include "enums/EnumLike.h"

// Where a download to a client stands; a finished download is kept as
// Completed until the task sweep removes it.
class AttachmentDownloadTaskState : public EnumLike<AttachmentDownloadTaskState, qint8>
{
public:
    enum Value : qint8
    {
        Active = 1,
        Paused = 2,
        Completed = 3
    };

    constexpr AttachmentDownloadTaskState(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(AttachmentDownloadTaskState, qint8, Active, "Unexpected value:", true)
    static constexpr EnumLikeEntry kEntries[]
        = { { Active, "Active" }, { Paused, "Paused" }, { Completed, "Completed" } };
};
