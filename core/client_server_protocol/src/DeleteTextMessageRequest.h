#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Deletes a text message. The server builds it too, for the Web API and when
// an attachment's deletion takes its message along.
class DeleteTextMessageRequest : public Request
{
public:
    // The null request: id 0.
    DeleteTextMessageRequest();
    DeleteTextMessageRequest(qint32 requestId, qint64 textMessageId);

    qint64 textMessageId() const { return m_textMessageId; }

    // [Int32 request id, Int64 message id]; the null object after a "Wrong
    // args:" line when either is missing or of another type.
    static DeleteTextMessageRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Without the request id.
    QString toString() const override;

private:
    qint64 m_textMessageId;
};

class DeleteTextMessageResponse : public client_server_protocol_impl::PlainResponse<DeleteTextMessageResponse,
                                      NetworkMessageType::DeleteTextMessageResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(DeleteTextMessageRequest)
HALVET_NETWORK_MESSAGE_CLASS(DeleteTextMessageResponse)

} // namespace client_server_protocol
