#pragma once

#include "NetworkMessageClass.h"
#include "enums/IssueType.h"
#include "impl/MessageShapes.h"
#include "impl/TextMessagePropertyRequest.h"

namespace client_server_protocol {

// Sets the kind of an issue message (task, bug, epic, ...). [Int32 request id,
// Int64 text message id, Int8 value].
class SetIssueTypeRequest
    : public client_server_protocol_impl::TextMessageEnumPropertyRequest<SetIssueTypeRequest,
          NetworkMessageType::SetIssueTypeRequest, IssueType, qint8>
{
public:
    static constexpr IssueType::Value kNullValue = IssueType::Task;
    static constexpr const char* kValueLabel = "m_issueType.name()";

    using TextMessageEnumPropertyRequest::TextMessageEnumPropertyRequest;

    IssueType issueType() const { return value(); }
};

class SetIssueTypeResponse : public client_server_protocol_impl::PlainResponse<SetIssueTypeResponse,
                                 NetworkMessageType::SetIssueTypeResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetIssueTypeRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetIssueTypeResponse)

} // namespace client_server_protocol
