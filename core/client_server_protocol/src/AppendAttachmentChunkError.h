#pragma once

#include "enums/EnumLike.h"

// The outcome of appending a chunk to an attachment's file, as
// AppendAttachmentChunkResponse reports it. A number outside the list reads
// as UnknownError: an outcome nobody understands must never read as success.
class AppendAttachmentChunkError : public EnumLike<AppendAttachmentChunkError, qint8>
{
public:
    enum Value : qint8
    {
        Ok = 0,
        AttachmentNotFoundByAttachmentIdError = 1,
        WrongAttachmentStateError = 2,
        WrongChunkOffsetError = 3,
        ChunkDataTooLongError = 4,
        FileWriteError = 5,
        UnknownError = 6
    };

    constexpr AppendAttachmentChunkError(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(AppendAttachmentChunkError, qint8, UnknownError, "Unexpected value:", true)
    static constexpr EnumLikeEntry kEntries[]
        = { { Ok, "Ok" }, { AttachmentNotFoundByAttachmentIdError, "AttachmentNotFoundByAttachmentIdError" },
              { WrongAttachmentStateError, "WrongAttachmentStateError" },
              { WrongChunkOffsetError, "WrongChunkOffsetError" },
              { ChunkDataTooLongError, "ChunkDataTooLongError" }, { FileWriteError, "FileWriteError" },
              { UnknownError, "UnknownError" } };
};
