/*
 * Builds, parses and logs the request for the server's crash reports. fromArgs reads the request
 * id and the limit by position, and any failed read gives the null request. toArgs writes the same
 * two items in the same order, so the two methods must change together.
 */
#include "ServerCrashReportsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

ServerCrashReportsRequest::ServerCrashReportsRequest()
    : Request(NetworkMessageType::ServerCrashReportsRequest)
    , m_limit(0)
{
}

ServerCrashReportsRequest::ServerCrashReportsRequest(qint32 requestId, qint32 limit)
    : Request(NetworkMessageType::ServerCrashReportsRequest, requestId)
    , m_limit(limit)
{
}

ServerCrashReportsRequest ServerCrashReportsRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint32 limit = 0;
    // The limit is read only after the request id reads, and either failure returns the null
    // request, never a partly filled one.
    if (!args.get(0, &requestId) || !args.get(1, &limit)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return ServerCrashReportsRequest();
    }
    return ServerCrashReportsRequest(requestId, limit);
}

ArgList ServerCrashReportsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_limit);
    return args;
}

QString ServerCrashReportsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::ServerCrashReportsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_limit"), m_limit);
    return builder.toString();
}

} // namespace client_server_protocol
