#pragma once

#include "AppendAttachmentChunkRequest.h"
#include "AttachmentChunkRequest.h"
#include "AttachmentFileInfoRequest.h"
#include "AttachmentIdToLastModifiedRequest.h"
#include "AttachmentPagesRequest.h"
#include "AttachmentSummaryChecksumsRequest.h"
#include "AttachmentThumbnailRequest.h"
#include "AttachmentsRequest.h"
#include "CreateAttachmentRequest.h"
#include "DeleteAttachmentRequest.h"
#include "MoveAttachmentToAnotherTextMessageRequest.h"
#include "RenameAttachmentRequest.h"
#include "RequestHandlerOf.h"
#include "SetAttachmentFileChecksumRequest.h"
#include "SetAttachmentThumbnailRequest.h"
#include "UpdateAttachmentStateRequest.h"
#include "serialization/DataFrame.h"

namespace network_message_processor_impl {

// --- The records of an upload in progress.

// Whether the server holds the attachment's file and how many bytes of it,
// so that a client resumes an upload where it stopped. An unknown
// attachment, or one the requester may not download, reads as no file and
// nothing uploaded.
class AttachmentFileInfoRequestHandler
    : public RequestHandlerOf<client_server_protocol::AttachmentFileInfoRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The state of the client's own work on the attachment. Only the states a
// client reaches by itself are accepted; those after the upload are the
// server's, and ReadyForDownloadFromServerToClient is final.
class UpdateAttachmentStateRequestHandler
    : public RequestHandlerOf<client_server_protocol::UpdateAttachmentStateRequest>
{
public:
    // "AttachmentState " + the state's name + " cannot be set by a client."
    static QString stateNotSettableText(AttachmentState state);

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Declares the file's SHA-1 once, before its bytes are sent, and moves the
// attachment to UploadFromClientToServerInProgress.
class SetAttachmentFileChecksumRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetAttachmentFileChecksumRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// --- Attachment records.

// A new attachment of the given message (-1: the requester's latest in the
// room); the null attachment when there is no such message.
class CreateAttachmentRequestHandler
    : public RequestHandlerOf<client_server_protocol::CreateAttachmentRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Renames an attachment to its trimmed new name, which must not be empty.
class RenameAttachmentRequestHandler
    : public RequestHandlerOf<client_server_protocol::RenameAttachmentRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Deletes an attachment (its file follows); a message without text goes with
// its last attachment when the requester may delete it, any other message is
// marked modified.
class DeleteAttachmentRequestHandler
    : public RequestHandlerOf<client_server_protocol::DeleteAttachmentRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Moves an attachment to another message (and its room); answers without
// an error whatever the engine found.
class MoveAttachmentToAnotherTextMessageRequestHandler
    : public RequestHandlerOf<client_server_protocol::MoveAttachmentToAnotherTextMessageRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The existing attachments among the ids, ascending.
class AttachmentsRequestHandler : public RequestHandlerOf<client_server_protocol::AttachmentsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The id-to-last-modified map of a room's attachments within an id range;
// empty for a requester who may not read the room.
class AttachmentIdToLastModifiedRequestHandler
    : public RequestHandlerOf<client_server_protocol::AttachmentIdToLastModifiedRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// A room's attachment map cut into checksummed pages.
class AttachmentPagesRequestHandler : public RequestHandlerOf<client_server_protocol::AttachmentPagesRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// One attachment summary checksum per room of the requester.
class AttachmentSummaryChecksumsRequestHandler
    : public RequestHandlerOf<client_server_protocol::AttachmentSummaryChecksumsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// --- File content.

// Appends one chunk of an upload in progress; the outcome travels in the
// response's own error field.
class AppendAttachmentChunkRequestHandler
    : public RequestHandlerOf<client_server_protocol::AppendAttachmentChunkRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Reads one chunk of a file. The length is the client's: a negative offset
// or length is refused, and no more is read than the file holds after the
// offset and one frame can carry back.
class AttachmentChunkRequestHandler : public RequestHandlerOf<client_server_protocol::AttachmentChunkRequest>
{
public:
    // The most data bytes one response carries: a frame's payload less a
    // margin for the response's other items and for the growth of
    // incompressible bytes when the connection compresses.
    static constexpr qint32 MaxDataChunkLength = DataFrame::DefaultMaxDataLength - 65536;

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The attachment's thumbnail; an error when it has none.
class AttachmentThumbnailRequestHandler
    : public RequestHandlerOf<client_server_protocol::AttachmentThumbnailRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Stores the thumbnail as sent and marks the attachment as having one; a
// failed write is answered with its error.
class SetAttachmentThumbnailRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetAttachmentThumbnailRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
