/*
 * Converts the TCP ping answer to and from its argument list, and builds its log text. Like the
 * request, the third item is optional on input: without it the server time reads as 0. toArgs
 * always writes three items and never an error item, so whatever error the object holds stays on
 * the server side.
 */
#include "TcpPingResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

TcpPingResponse::TcpPingResponse()
    : Response(NetworkMessageType::TcpPingResponse)
    , m_clientTimestampUtcInMillis(0)
    , m_serverTimestampUtcInMillis(0)
{
}

TcpPingResponse::TcpPingResponse(
    qint32 requestId, qint64 clientTimestampUtcInMillis, qint64 serverTimestampUtcInMillis)
    : Response(NetworkMessageType::TcpPingResponse, requestId, ResponseError())
    , m_clientTimestampUtcInMillis(clientTimestampUtcInMillis)
    , m_serverTimestampUtcInMillis(serverTimestampUtcInMillis)
{
}

// The error is kept only in the object. Neither toArgs nor fromArgs carries it, so the client
// rebuilds this answer as NoError with zero times.
TcpPingResponse::TcpPingResponse(qint32 requestId, const ResponseError& error)
    : Response(NetworkMessageType::TcpPingResponse, requestId, error)
    , m_clientTimestampUtcInMillis(0)
    , m_serverTimestampUtcInMillis(0)
{
}

TcpPingResponse TcpPingResponse::fromArgs(const ArgList& args)
{
    constexpr qsizetype kItemsWithoutServerTime = 2;
    qint32 requestId = 0;
    qint64 clientTimestamp = 0;
    qint64 serverTimestamp = 0;
    // For example, [7, 1000] gives client time 1000, server time 0 and NoError. [7, 1000, "x"]
    // gives the null response.
    if (!args.get(0, &requestId) || !args.get(1, &clientTimestamp)
        || (args.size() > kItemsWithoutServerTime && !args.get(2, &serverTimestamp))) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TcpPingResponse();
    }
    return TcpPingResponse(requestId, clientTimestamp, serverTimestamp);
}

ArgList TcpPingResponse::toArgs() const
{
    // Only the request id, then the two timestamps, matching the indexes fromArgs reads.
    ArgList args = requestIdArgs();
    args.append(m_clientTimestampUtcInMillis);
    args.append(m_serverTimestampUtcInMillis);
    return args;
}

QString TcpPingResponse::toString() const
{
    // The base text from Response::toString is handed to the builder instead of adding the null
    // flag and request id one by one, as the request classes do.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TcpPingResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_clientTimestampUtcInMillis"), m_clientTimestampUtcInMillis);
    builder.add(QStringLiteral("m_serverTimestampUtcInMillis"), m_serverTimestampUtcInMillis);
    return builder.toString();
}

} // namespace client_server_protocol
