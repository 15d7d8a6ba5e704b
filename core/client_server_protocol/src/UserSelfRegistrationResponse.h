#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "UserSelfRegistrationError.h"

namespace client_server_protocol {

// The outcome of a self-registration: NoError when the account was created.
// Its body has no error item: the outcome travels in its own member.
class UserSelfRegistrationResponse : public Response
{
public:
    // The null response: NoError.
    UserSelfRegistrationResponse();
    // NoError as the (unsent) response error.
    UserSelfRegistrationResponse(qint32 requestId, UserSelfRegistrationError userSelfRegistrationError);

    UserSelfRegistrationError userSelfRegistrationError() const { return m_userSelfRegistrationError; }

    // [Int32 request id, Int8 outcome]. An outcome outside the list reads as
    // UnspecifiedError after its own line. The null object after a "Wrong
    // args:" line when an item is missing or of another type.
    static UserSelfRegistrationResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    UserSelfRegistrationError m_userSelfRegistrationError;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSelfRegistrationResponse)

} // namespace client_server_protocol
