#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "Response.h"

namespace client_server_protocol {

// Ends the sender's user session.
class LogoutRequest : public Request
{
public:
    LogoutRequest();
    explicit LogoutRequest(qint32 requestId);

    // [Int32 request id]; later items are ignored.
    static LogoutRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;
};

class LogoutResponse : public Response
{
public:
    LogoutResponse();
    LogoutResponse(qint32 requestId, const ResponseError& error);

    // [Int32 request id, ByteArray error]; bad error bytes give NoError after
    // their own log line and do not fail the message.
    static LogoutResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;
};

HALVET_NETWORK_MESSAGE_CLASS(LogoutRequest)
HALVET_NETWORK_MESSAGE_CLASS(LogoutResponse)

} // namespace client_server_protocol
