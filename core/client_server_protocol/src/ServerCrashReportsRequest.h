#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks for at most `limit` of the crash reports the server process wrote;
// answered by ServerCrashReportsResponse.
class ServerCrashReportsRequest : public Request
{
public:
    // The null request: limit 0.
    ServerCrashReportsRequest();
    ServerCrashReportsRequest(qint32 requestId, qint32 limit);

    // As the client sent it: zero or negative asks for none.
    qint32 limit() const { return m_limit; }

    // [Int32 request id, Int32 limit]; later items are ignored. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type.
    static ServerCrashReportsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint32 m_limit;
};

HALVET_NETWORK_MESSAGE_CLASS(ServerCrashReportsRequest)

} // namespace client_server_protocol
