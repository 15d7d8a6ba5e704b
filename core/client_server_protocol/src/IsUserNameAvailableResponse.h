#pragma once

#include "NetworkMessageClass.h"
#include "impl/BoolResultResponse.h"

namespace client_server_protocol {

// Whether the wanted user name passes the user-name rules and is free. Its
// body has no error item.
class IsUserNameAvailableResponse
    : public client_server_protocol_impl::BoolResultResponse<IsUserNameAvailableResponse,
          NetworkMessageType::IsUserNameAvailableResponse>
{
public:
    static constexpr const char* kResultLabel = "m_isUserNameAvailable";

    using BoolResultResponse::BoolResultResponse;

    bool isUserNameAvailable() const { return result(); }
};

HALVET_NETWORK_MESSAGE_CLASS(IsUserNameAvailableResponse)

} // namespace client_server_protocol
