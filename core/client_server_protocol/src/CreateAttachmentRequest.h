#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QString>

namespace client_server_protocol {

// Creates an attachment of a text message before its file is uploaded;
// answered by CreateAttachmentResponse.
class CreateAttachmentRequest : public Request
{
public:
    // The null request: ids and size 0, empty name.
    CreateAttachmentRequest();
    CreateAttachmentRequest(
        qint32 requestId, qint64 roomId, qint64 textMessageId, const QString& fileName, qint64 fileSize);

    qint64 roomId() const { return m_roomId; }
    // The text message that receives the attachment, or -1 for the
    // requester's latest text message in the room.
    qint64 textMessageId() const { return m_textMessageId; }
    const QString& fileName() const { return m_fileName; }
    qint64 fileSize() const { return m_fileSize; }

    // [Int32 request id, Int64 room id, Int64 text message id, String file
    // name, Int64 file size]; later items are ignored. The null object after
    // a "Wrong args:" line when one is missing or of another type.
    static CreateAttachmentRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_roomId;
    qint64 m_textMessageId;
    QString m_fileName;
    qint64 m_fileSize;
};

HALVET_NETWORK_MESSAGE_CLASS(CreateAttachmentRequest)

} // namespace client_server_protocol
