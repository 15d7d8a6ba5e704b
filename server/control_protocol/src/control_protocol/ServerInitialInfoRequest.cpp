/*
 * Converts the control server's request for process information between its one-item body, the
 * request id, and a value.
 */
#include "control_protocol/ServerInitialInfoRequest.h"

#include "serialization/ArgList.h"

namespace halvet_server_control_protocol {

ServerInitialInfoRequest::ServerInitialInfoRequest()
    : Request(NetworkMessageType::ServerInitialInfoRequest)
{
}

ServerInitialInfoRequest::ServerInitialInfoRequest(qint32 requestId)
    : Request(NetworkMessageType::ServerInitialInfoRequest, requestId)
{
}

ServerInitialInfoRequest ServerInitialInfoRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    // A missing first item, or one of another type, gives the null request, whose id is 0.
    if (!args.get(0, &requestId)) {
        logWrongArgs(args);
        return ServerInitialInfoRequest();
    }
    return ServerInitialInfoRequest(requestId);
}

ArgList ServerInitialInfoRequest::toArgs() const
{
    ArgList args;
    args.append(m_requestId);
    return args;
}

QString ServerInitialInfoRequest::toString() const
{
    // plainText ignores this pair text for a null request.
    return plainText(QStringLiteral("m_requestId=%1").arg(m_requestId));
}

} // namespace halvet_server_control_protocol
