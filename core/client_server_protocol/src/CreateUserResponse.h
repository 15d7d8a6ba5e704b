#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "user/User.h"

namespace client_server_protocol {

// The created account, or the null user with the error.
class CreateUserResponse : public Response
{
public:
    // The null response: null user.
    CreateUserResponse();
    // The user's password hash is dropped: the account comes from storage
    // with it, and no client may see it.
    CreateUserResponse(qint32 requestId, const ResponseError& error, const User& createdUser);

    const User& createdUser() const { return m_createdUser; }

    // [Int32 request id, ByteArray error, ByteArray user (empty for the null
    // user)]; later items are ignored. A hash that arrives is dropped too.
    // The null object after a "Wrong args:" line when an item is missing or
    // of another type, or the user does not read (after the user reader's
    // own line).
    static CreateUserResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    User m_createdUser;
};

HALVET_NETWORK_MESSAGE_CLASS(CreateUserResponse)

} // namespace client_server_protocol
