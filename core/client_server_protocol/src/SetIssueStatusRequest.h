/*
 * Declares the issue status request as an instance of the shared text message enum property
 * template. The template is given this class, its message type, IssueStatus, and qint8 as the wire
 * type. The file also declares the plain response and passes both classes to
 * HALVET_NETWORK_MESSAGE_CLASS.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "enums/IssueStatus.h"
#include "impl/MessageShapes.h"
#include "impl/TextMessagePropertyRequest.h"

namespace client_server_protocol {

// Moves an issue message through its workflow. [Int32 request id, Int64 text
// message id, Int8 value].
class SetIssueStatusRequest
    : public client_server_protocol_impl::TextMessageEnumPropertyRequest<SetIssueStatusRequest,
          NetworkMessageType::SetIssueStatusRequest, IssueStatus, qint8>
{
public:
    // Public constant for the base template, which receives this class as its first argument.
    static constexpr IssueStatus::Value kNullValue = IssueStatus::Backlog;
    static constexpr const char* kValueLabel = "m_issueStatus.name()";

    using TextMessageEnumPropertyRequest::TextMessageEnumPropertyRequest;

    // Gives callers the base's value() under the status name.
    IssueStatus issueStatus() const { return value(); }
};

class SetIssueStatusResponse : public client_server_protocol_impl::PlainResponse<SetIssueStatusResponse,
                                   NetworkMessageType::SetIssueStatusResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetIssueStatusRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetIssueStatusResponse)

} // namespace client_server_protocol
