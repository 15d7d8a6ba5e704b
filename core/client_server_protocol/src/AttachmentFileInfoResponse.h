#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// Whether the server holds an attachment's file and how many of its bytes,
// so that an upload goes on where it stopped. Carries no error item: error()
// is always NoError.
class AttachmentFileInfoResponse : public Response
{
public:
    // The null response: attachment 0, no file, 0 bytes.
    AttachmentFileInfoResponse();
    AttachmentFileInfoResponse(
        qint32 requestId, qint64 attachmentId, bool isFileExistOnServer, qint64 uploadedPartSize);

    qint64 attachmentId() const { return m_attachmentId; }
    bool isFileExistOnServer() const { return m_isFileExistOnServer; }
    qint64 uploadedPartSize() const { return m_uploadedPartSize; }

    // [Int32 request id, Int64 attachment id, Bool file exists, Int64 size];
    // later items are ignored. The null object after a "Wrong args:" line
    // when an item is missing or of another type.
    static AttachmentFileInfoResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_attachmentId;
    bool m_isFileExistOnServer;
    qint64 m_uploadedPartSize;
};

HALVET_NETWORK_MESSAGE_CLASS(AttachmentFileInfoResponse)

} // namespace client_server_protocol
