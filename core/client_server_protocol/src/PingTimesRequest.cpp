/*
 * Carries a request id and a maximum count as two Int32 items. toArgs writes the request id from
 * the Request base and then the count, fromArgs reads both back at indexes 0 and 1, and toString
 * prints both with the null flag.
 */
#include "PingTimesRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

PingTimesRequest::PingTimesRequest()
    : Request(NetworkMessageType::PingTimesRequest)
    , m_maxPingTimesCount(0)
{
}

PingTimesRequest::PingTimesRequest(qint32 requestId, qint32 maxPingTimesCount)
    : Request(NetworkMessageType::PingTimesRequest, requestId)
    , m_maxPingTimesCount(maxPingTimesCount)
{
}

PingTimesRequest PingTimesRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint32 maxPingTimesCount = 0;
    // Both items are required, so a body that holds only the request id is rejected as a whole.
    if (!args.get(0, &requestId) || !args.get(1, &maxPingTimesCount)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return PingTimesRequest();
    }
    return PingTimesRequest(requestId, maxPingTimesCount);
}

ArgList PingTimesRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The count follows the request id items from requestIdArgs, matching index 1 in fromArgs.
    args.append(m_maxPingTimesCount);
    return args;
}

QString PingTimesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::PingTimesRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    // Labelled requestId() but reads the m_requestId field of Request directly.
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_maxPingTimesCount"), m_maxPingTimesCount);
    return builder.toString();
}

} // namespace client_server_protocol
