#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QByteArray>

namespace client_server_protocol {

// Deletes one of the user's sessions, named by the hash of its id as the
// session infos carry it.
class DeleteUserSessionRequest : public Request
{
public:
    // The null request: empty hash.
    DeleteUserSessionRequest();
    DeleteUserSessionRequest(qint32 requestId, const QByteArray& userSessionIdHash);

    const QByteArray& userSessionIdHash() const { return m_userSessionIdHash; }

    // [Int32 request id, ByteArray session id hash]. The null object after a
    // critical line of the reader's error text alone when an item is missing
    // or of another type.
    static DeleteUserSessionRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The hash in lower-case hex.
    QString toString() const override;

private:
    QByteArray m_userSessionIdHash;
};

class DeleteUserSessionResponse : public client_server_protocol_impl::PlainResponse<DeleteUserSessionResponse,
                                      NetworkMessageType::DeleteUserSessionResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(DeleteUserSessionRequest)
HALVET_NETWORK_MESSAGE_CLASS(DeleteUserSessionResponse)

} // namespace client_server_protocol
