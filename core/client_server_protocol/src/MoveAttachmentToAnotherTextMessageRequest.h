#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Moves an attachment to another text message.
class MoveAttachmentToAnotherTextMessageRequest : public Request
{
public:
    // The null request: ids 0.
    MoveAttachmentToAnotherTextMessageRequest();
    MoveAttachmentToAnotherTextMessageRequest(
        qint32 requestId, qint64 attachmentIdToBeMoved, qint64 textMessageIdToMoveInto);

    qint64 attachmentIdToBeMoved() const { return m_attachmentIdToBeMoved; }
    qint64 textMessageIdToMoveInto() const { return m_textMessageIdToMoveInto; }

    // [Int32 request id, Int64 attachment id, Int64 text message id]; later
    // items are ignored. The null object after a "Wrong args:" line when one
    // is missing or of another type.
    static MoveAttachmentToAnotherTextMessageRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_attachmentIdToBeMoved;
    qint64 m_textMessageIdToMoveInto;
};

class MoveAttachmentToAnotherTextMessageResponse
    : public client_server_protocol_impl::PlainResponse<MoveAttachmentToAnotherTextMessageResponse,
          NetworkMessageType::MoveAttachmentToAnotherTextMessageResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(MoveAttachmentToAnotherTextMessageRequest)
HALVET_NETWORK_MESSAGE_CLASS(MoveAttachmentToAnotherTextMessageResponse)

} // namespace client_server_protocol
