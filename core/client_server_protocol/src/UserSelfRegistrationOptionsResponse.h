#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "server_options/UserSelfRegistrationOptions.h"

namespace client_server_protocol {

// The server's self-registration options.
class UserSelfRegistrationOptionsResponse : public Response
{
public:
    // The null response: the null options.
    UserSelfRegistrationOptionsResponse();
    UserSelfRegistrationOptionsResponse(qint32 requestId, const ResponseError& error,
        const UserSelfRegistrationOptions& userSelfRegistrationOptions);

    const UserSelfRegistrationOptions& userSelfRegistrationOptions() const
    {
        return m_userSelfRegistrationOptions;
    }

    // [Int32 request id, ByteArray error, ByteArray options]. Option bytes
    // that do not read give the null options after the options' own line;
    // bad error bytes give NoError after theirs. The null object after a
    // "Wrong args:" line when an item is missing or of another type.
    static UserSelfRegistrationOptionsResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    UserSelfRegistrationOptions m_userSelfRegistrationOptions;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSelfRegistrationOptionsResponse)

} // namespace client_server_protocol
