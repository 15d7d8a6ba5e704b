/*
 * Declares the request that changes a text message's priority, and its reply. All parsing, writing
 * and printing sit in the shared enum-property template. That template is given this class, its
 * message type, the TextMessagePriority enum and qint8 as the width of the value on the wire. This
 * class supplies only its null value, a log label and a named getter.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "enums/TextMessagePriority.h"
#include "impl/MessageShapes.h"
#include "impl/TextMessagePropertyRequest.h"

namespace client_server_protocol {

// Sets the priority of a text message. [Int32 request id, Int64 text message
// id, Int8 value].
class SetTextMessagePriorityRequest
    : public client_server_protocol_impl::TextMessageEnumPropertyRequest<SetTextMessagePriorityRequest,
          NetworkMessageType::SetTextMessagePriorityRequest, TextMessagePriority, qint8>
{
public:
    // Normal is the priority this class gives the template as its null value.
    static constexpr TextMessagePriority::Value kNullValue = TextMessagePriority::Normal;
    static constexpr const char* kValueLabel = "m_textMessagePriority.name()";

    using TextMessageEnumPropertyRequest::TextMessageEnumPropertyRequest;

    // Returns the template's value wrapped as a TextMessagePriority.
    TextMessagePriority textMessagePriority() const { return value(); }
};

class SetTextMessagePriorityResponse
    : public client_server_protocol_impl::PlainResponse<SetTextMessagePriorityResponse,
          NetworkMessageType::SetTextMessagePriorityResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetTextMessagePriorityRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetTextMessagePriorityResponse)

} // namespace client_server_protocol
