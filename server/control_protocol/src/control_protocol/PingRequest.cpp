/*
 * Converts the keep-alive request between its three-item body and a value; toArgs appends in the
 * order fromArgs reads, so a parsed request writes the same body back.
 */
#include "control_protocol/PingRequest.h"

#include "serialization/ArgList.h"

namespace halvet_server_control_protocol {

PingRequest::PingRequest()
    : Request(NetworkMessageType::PingRequest)
{
}

PingRequest::PingRequest(qint32 requestId, qint64 clientTimestampUtcMillis, qint64 senderProcessId)
    : Request(NetworkMessageType::PingRequest, requestId)
    , m_clientTimestampUtcMillis(clientTimestampUtcMillis)
    , m_senderProcessId(senderProcessId)
{
}

PingRequest PingRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 clientTimestampUtcMillis = 0;
    qint64 senderProcessId = 0;
    // Any missing or wrongly typed item gives the null request, with request id 0.
    if (!args.get(0, &requestId) || !args.get(1, &clientTimestampUtcMillis)
        || !args.get(2, &senderProcessId)) {
        logWrongArgs(args);
        return PingRequest();
    }
    return PingRequest(requestId, clientTimestampUtcMillis, senderProcessId);
}

ArgList PingRequest::toArgs() const
{
    ArgList args;
    args.append(m_requestId);
    args.append(m_clientTimestampUtcMillis);
    args.append(m_senderProcessId);
    return args;
}

QString PingRequest::toString() const
{
    // Prints the request id and client time only; the process id stays out of the text.
    return plainText(QStringLiteral("m_requestId=%1, m_clientTimestampUtcMillis=%2")
                         .arg(m_requestId)
                         .arg(m_clientTimestampUtcMillis));
}

} // namespace halvet_server_control_protocol
