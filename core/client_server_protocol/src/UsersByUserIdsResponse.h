#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "sets/UserSet.h"

namespace client_server_protocol {

// The users found among those asked for. Carries no error item.
class UsersByUserIdsResponse : public Response
{
public:
    // The null response: no users.
    UsersByUserIdsResponse();
    UsersByUserIdsResponse(qint32 requestId, const UserSet& users);

    const UserSet& users() const { return m_users; }

    // [Int32 request id, ByteArray user list]; later items are ignored. Users
    // read back one per id, ascending. Always NoError. The null object after
    // a "Wrong args:" line when an item is missing or of another type, or
    // the list does not read (after its own line).
    static UsersByUserIdsResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    UserSet m_users;
};

HALVET_NETWORK_MESSAGE_CLASS(UsersByUserIdsResponse)

} // namespace client_server_protocol
