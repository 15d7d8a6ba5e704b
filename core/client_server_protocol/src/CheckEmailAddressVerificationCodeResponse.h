#pragma once

#include "NetworkMessageClass.h"
#include "impl/BoolResultResponse.h"

namespace client_server_protocol {

// Whether the typed code matches the one sent for the user name and address.
// Its body has no error item.
class CheckEmailAddressVerificationCodeResponse
    : public client_server_protocol_impl::BoolResultResponse<CheckEmailAddressVerificationCodeResponse,
          NetworkMessageType::CheckEmailAddressVerificationCodeResponse>
{
public:
    static constexpr const char* kResultLabel = "m_isVerificationCodeValid";

    using BoolResultResponse::BoolResultResponse;

    bool isVerificationCodeValid() const { return result(); }
};

HALVET_NETWORK_MESSAGE_CLASS(CheckEmailAddressVerificationCodeResponse)

} // namespace client_server_protocol
