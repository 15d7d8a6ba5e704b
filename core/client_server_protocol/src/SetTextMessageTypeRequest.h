#pragma once

#include "NetworkMessageClass.h"
#include "enums/TextMessageType.h"
#include "impl/MessageShapes.h"
#include "impl/TextMessagePropertyRequest.h"

namespace client_server_protocol {

// Turns a text message into a regular message, an issue or a meeting. [Int32
// request id, Int64 text message id, Int16 value].
class SetTextMessageTypeRequest
    : public client_server_protocol_impl::TextMessageEnumPropertyRequest<SetTextMessageTypeRequest,
          NetworkMessageType::SetTextMessageTypeRequest, TextMessageType, qint16>
{
public:
    static constexpr TextMessageType::Value kNullValue = TextMessageType::Regular;
    static constexpr const char* kValueLabel = "m_textMessageType.name()";

    using TextMessageEnumPropertyRequest::TextMessageEnumPropertyRequest;

    TextMessageType textMessageType() const { return value(); }
};

class SetTextMessageTypeResponse
    : public client_server_protocol_impl::PlainResponse<SetTextMessageTypeResponse,
          NetworkMessageType::SetTextMessageTypeResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetTextMessageTypeRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetTextMessageTypeResponse)

} // namespace client_server_protocol
