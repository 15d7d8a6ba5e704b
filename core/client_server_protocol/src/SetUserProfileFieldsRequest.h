#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"
#include "user/UserProperties.h"

namespace client_server_protocol {

// Replaces a user's profile.
class SetUserProfileFieldsRequest : public Request
{
public:
    // The null request: user 0, default properties.
    SetUserProfileFieldsRequest();
    SetUserProfileFieldsRequest(qint32 requestId, qint64 userId, const UserProperties& userProfileFields);

    qint64 userId() const { return m_userId; }
    const UserProperties& userProfileFields() const { return m_userProfileFields; }

    // [Int32 request id, Int64 user id, ByteArray properties]; later items
    // are ignored. Properties bytes that do not parse give the properties
    // their reader gives for them, not a failure. The null object after a
    // "Wrong args:" line when an item is missing or of another type.
    static SetUserProfileFieldsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_userId;
    UserProperties m_userProfileFields;
};

class SetUserProfileFieldsResponse
    : public client_server_protocol_impl::PlainResponse<SetUserProfileFieldsResponse,
          NetworkMessageType::SetUserProfileFieldsResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetUserProfileFieldsRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetUserProfileFieldsResponse)

} // namespace client_server_protocol
