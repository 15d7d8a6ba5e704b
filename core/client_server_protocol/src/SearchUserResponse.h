#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "user/User.h"

#include <QList>

namespace client_server_protocol {

// The users a search found, in the order of the search. Carries no error
// item: error() is always NoError. Password hashes are never written (see
// UserSerializer).
class SearchUserResponse : public Response
{
public:
    // The null response: no users.
    SearchUserResponse();
    SearchUserResponse(qint32 requestId, const QList<User>& foundUsers);

    const QList<User>& foundUsers() const { return m_foundUsers; }

    // [Int32 request id, ByteArray users (one ByteArray item per user; empty
    // for none)]; later items are ignored. The null object after a "Wrong
    // args:" line when an item is missing or of another type, or a user does
    // not read (after the user reader's own line).
    static SearchUserResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The number of users, never the users.
    QString toString() const override;

private:
    QList<User> m_foundUsers;
};

HALVET_NETWORK_MESSAGE_CLASS(SearchUserResponse)

} // namespace client_server_protocol
