#pragma once

#include "control_protocol/Request.h"

namespace halvet_server_control_protocol {

// The control server asks for the server's process information. Body:
// [Int32 request id].
class ServerInitialInfoRequest : public Request
{
public:
    // The null request.
    ServerInitialInfoRequest();

    // The request of the body's items; the null request, after a "Wrong
    // args:" line, when the request id is missing or of another type.
    static ServerInitialInfoRequest fromArgs(const ArgList& args);

    ArgList toArgs() const override;
    // "ServerInitialInfoRequest[m_requestId=5]" or
    // "ServerInitialInfoRequest[Null]".
    QString toString() const override;

    bool operator==(const ServerInitialInfoRequest& other) const = default;

private:
    explicit ServerInitialInfoRequest(qint32 requestId);
};

} // namespace halvet_server_control_protocol
