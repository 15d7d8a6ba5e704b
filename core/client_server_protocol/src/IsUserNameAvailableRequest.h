#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks, before any login, whether a user name can be registered; answered by
// IsUserNameAvailableResponse.
class IsUserNameAvailableRequest : public Request
{
public:
    // The null request: empty name.
    IsUserNameAvailableRequest();
    IsUserNameAvailableRequest(qint32 requestId, const QString& userName);

    const QString& userName() const { return m_userName; }

    // [Int32 request id, String user name]. The null object after a "Wrong
    // args:" line when either is missing or of another type.
    static IsUserNameAvailableRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Without the request id.
    QString toString() const override;

private:
    QString m_userName;
};

HALVET_NETWORK_MESSAGE_CLASS(IsUserNameAvailableRequest)

} // namespace client_server_protocol
