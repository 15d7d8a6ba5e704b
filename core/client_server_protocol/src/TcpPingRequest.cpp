/*
 * Converts a TCP ping request to and from its argument list, and builds its log text. The third
 * item, the previous round trip, is optional on input but always written on output, so a short
 * body reads as a round trip of 0 and is then sent on with all three items.
 */
#include "TcpPingRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

TcpPingRequest::TcpPingRequest()
    : Request(NetworkMessageType::TcpPingRequest)
    , m_clientTimestampUtcInMillis(0)
    , m_previousRoundTripTimeInMillis(0)
{
}

TcpPingRequest::TcpPingRequest(
    qint32 requestId, qint64 clientTimestampUtcInMillis, qint16 previousRoundTripTimeInMillis)
    : Request(NetworkMessageType::TcpPingRequest, requestId)
    , m_clientTimestampUtcInMillis(clientTimestampUtcInMillis)
    , m_previousRoundTripTimeInMillis(previousRoundTripTimeInMillis)
{
}

TcpPingRequest TcpPingRequest::fromArgs(const ArgList& args)
{
    // A body of exactly two items skips the round-trip read. A longer body must hold a readable
    // Int16 at index 2.
    constexpr qsizetype kItemsWithoutRoundTrip = 2;
    qint32 requestId = 0;
    qint64 clientTimestamp = 0;
    qint16 previousRoundTrip = 0;
    // For example, [7, 1000] gives round trip 0, [7, 1000, 35] gives 35, and a third item of
    // another type gives the null request.
    if (!args.get(0, &requestId) || !args.get(1, &clientTimestamp)
        || (args.size() > kItemsWithoutRoundTrip && !args.get(2, &previousRoundTrip))) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TcpPingRequest();
    }
    return TcpPingRequest(requestId, clientTimestamp, previousRoundTrip);
}

ArgList TcpPingRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_clientTimestampUtcInMillis);
    // The round trip is an Int16 on the wire, so it can hold at most 32767 ms. Narrowing a larger
    // value happens at the caller, before the constructor.
    args.append(m_previousRoundTripTimeInMillis);
    return args;
}

QString TcpPingRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::TcpPingRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_clientTimestampUtcInMillis"), m_clientTimestampUtcInMillis);
    builder.add(QStringLiteral("m_previousRoundTripTimeInMillis"), m_previousRoundTripTimeInMillis);
    return builder.toString();
}

} // namespace client_server_protocol
