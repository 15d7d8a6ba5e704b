#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// Whether self-registration is enabled and whether it needs a verified e-mail
// address. Its body has no error item.
class UserSelfRegistrationRequirementsResponse : public Response
{
public:
    // The null response: both false.
    UserSelfRegistrationRequirementsResponse();
    // NoError.
    UserSelfRegistrationRequirementsResponse(
        qint32 requestId, bool isUserSelfRegistrationEnabled, bool isEmailVerificationRequired);

    bool isUserSelfRegistrationEnabled() const { return m_isUserSelfRegistrationEnabled; }
    bool isEmailVerificationRequired() const { return m_isEmailVerificationRequired; }

    // [Int32 request id, Bool enabled, Bool verification required]. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type.
    static UserSelfRegistrationRequirementsResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    bool m_isUserSelfRegistrationEnabled;
    bool m_isEmailVerificationRequired;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSelfRegistrationRequirementsResponse)

} // namespace client_server_protocol
