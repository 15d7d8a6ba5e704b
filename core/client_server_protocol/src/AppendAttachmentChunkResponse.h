#pragma once

#include "AppendAttachmentChunkError.h"
#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// The outcome of appending a chunk. It travels only as an
// AppendAttachmentChunkError: the response's own error() is always NoError.
class AppendAttachmentChunkResponse : public Response
{
public:
    // The null response: attachment 0, Ok.
    AppendAttachmentChunkResponse();
    AppendAttachmentChunkResponse(qint32 requestId, qint64 attachmentId, AppendAttachmentChunkError error);

    qint64 attachmentId() const { return m_attachmentId; }
    AppendAttachmentChunkError appendAttachmentChunkError() const { return m_error; }

    // [Int32 request id, ByteArray (always written empty; its content is
    // ignored), Int64 attachment id, Int8 outcome]. Without the outcome item
    // the outcome is Ok; a number outside the list reads as UnknownError
    // after its own line. Later items are ignored. The null object after a
    // "Wrong args:" line when an item is missing or of another type.
    static AppendAttachmentChunkResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_attachmentId;
    // The outcome; hides Response::m_error, which stays NoError.
    AppendAttachmentChunkError m_error;
};

HALVET_NETWORK_MESSAGE_CLASS(AppendAttachmentChunkResponse)

} // namespace client_server_protocol
