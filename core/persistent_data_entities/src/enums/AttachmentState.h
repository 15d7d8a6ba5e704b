/*
 * Declares the attachment transfer states as an enum-like qint8, in ascending numbers: client
 * checksum, upload, server-side verification, then ready for download, each step with an
 * in-progress number and one or more failure numbers. Only the numbers in the table are known.
 */
#pragma once

#include "enums/EnumLike.h"

// The transfer state of an attachment; the numbers have gaps.
class AttachmentState : public EnumLike<AttachmentState, qint8>
{
public:
    enum Value : qint8
    {
        Initial = 1,
        ChecksumCalculationOnClientSideInProgress = 5,
        ChecksumCalculationOnClientSideFailed = 7,
        UploadFromClientToServerInProgress = 8,
        UploadFromClientToServerFailed = 9,
        ChecksumVerificationOnServerSideInProgress = 12,
        ChecksumVerificationOnServerSideMismatch = 13,
        ChecksumVerificationOnServerSideFailed = 14,
        ReadyForDownloadFromServerToClient = 15
    };

    constexpr AttachmentState(Value value)
        : EnumLike(value)
    {
    }

    // Example: fromInt(6) is not in the table, so it logs "Unexpected intValue:" with 6 and gives
    // Initial; true makes name() log an unknown number bare.
    HALVET_ENUM_LIKE_TRAITS(AttachmentState, qint8, Initial, "Unexpected intValue:", true)
    static constexpr EnumLikeEntry kEntries[] = { { Initial, "Initial" },
        { ChecksumCalculationOnClientSideInProgress, "ChecksumCalculationOnClientSideInProgress" },
        { ChecksumCalculationOnClientSideFailed, "ChecksumCalculationOnClientSideFailed" },
        { UploadFromClientToServerInProgress, "UploadFromClientToServerInProgress" },
        { UploadFromClientToServerFailed, "UploadFromClientToServerFailed" },
        { ChecksumVerificationOnServerSideInProgress, "ChecksumVerificationOnServerSideInProgress" },
        { ChecksumVerificationOnServerSideMismatch, "ChecksumVerificationOnServerSideMismatch" },
        { ChecksumVerificationOnServerSideFailed, "ChecksumVerificationOnServerSideFailed" },
        { ReadyForDownloadFromServerToClient, "ReadyForDownloadFromServerToClient" } };
};
