#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "enums/AttachmentState.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Moves an attachment to another transfer state.
class UpdateAttachmentStateRequest : public Request
{
public:
    // The null request: attachment 0, Initial.
    UpdateAttachmentStateRequest();
    UpdateAttachmentStateRequest(qint32 requestId, qint64 attachmentId, AttachmentState attachmentState);

    qint64 attachmentId() const { return m_attachmentId; }
    AttachmentState attachmentState() const { return m_attachmentState; }

    // [Int32 request id, Int64 attachment id, Int8 state]; later items are
    // ignored. A state outside the list reads as Initial after its own line,
    // without failing the request. The null object after a "Wrong args:"
    // line when an item is missing or of another type.
    static UpdateAttachmentStateRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_attachmentId;
    AttachmentState m_attachmentState;
};

class UpdateAttachmentStateResponse
    : public client_server_protocol_impl::PlainResponse<UpdateAttachmentStateResponse,
          NetworkMessageType::UpdateAttachmentStateResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(UpdateAttachmentStateRequest)
HALVET_NETWORK_MESSAGE_CLASS(UpdateAttachmentStateResponse)

} // namespace client_server_protocol
