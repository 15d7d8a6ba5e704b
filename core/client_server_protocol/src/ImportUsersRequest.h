#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "UserToImport.h"

#include <QList>

namespace client_server_protocol {

// Creates a batch of users, each with its password in clear text and the
// rooms to join; answered by ImportUsersResponse.
class ImportUsersRequest : public Request
{
public:
    // The null request: no users.
    ImportUsersRequest();
    ImportUsersRequest(qint32 requestId, const QList<UserToImport>& usersToImport);

    const QList<UserToImport>& usersToImport() const { return m_usersToImport; }

    // [Int32 request id, ByteArray user list]. The null object after a "Wrong
    // args:" line, texts and byte arrays masked, when an item is missing or
    // of another type or the list does not read.
    static ImportUsersRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The number of users only: their records hold passwords.
    QString toString() const override;

private:
    QList<UserToImport> m_usersToImport;
};

HALVET_NETWORK_MESSAGE_CLASS(ImportUsersRequest)

} // namespace client_server_protocol
