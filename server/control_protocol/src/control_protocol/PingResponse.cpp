/*
 * Converts the ping answer between its two-item body, request id then client time, and a value;
 * fromArgs and toArgs use the same item order.
 */
#include "control_protocol/PingResponse.h"

#include "serialization/ArgList.h"

namespace halvet_server_control_protocol {

PingResponse::PingResponse()
    : Response(NetworkMessageType::PingResponse)
{
}

PingResponse::PingResponse(qint32 requestId, qint64 clientTimestampUtcMillis)
    : Response(NetworkMessageType::PingResponse, requestId)
    , m_clientTimestampUtcMillis(clientTimestampUtcMillis)
{
}

PingResponse PingResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 clientTimestampUtcMillis = 0;
    // The second getter runs only if the first succeeded; either failure yields the null response.
    if (!args.get(0, &requestId) || !args.get(1, &clientTimestampUtcMillis)) {
        logWrongArgs(args);
        return PingResponse();
    }
    return PingResponse(requestId, clientTimestampUtcMillis);
}

ArgList PingResponse::toArgs() const
{
    ArgList args;
    args.append(m_requestId);
    args.append(m_clientTimestampUtcMillis);
    return args;
}

QString PingResponse::toString() const
{
    // Same text shape as PingRequest's, via plainText, so a null response prints
    // "PingResponse[Null]".
    return plainText(QStringLiteral("m_requestId=%1, m_clientTimestampUtcMillis=%2")
                         .arg(m_requestId)
                         .arg(m_clientTimestampUtcMillis));
}

} // namespace halvet_server_control_protocol
