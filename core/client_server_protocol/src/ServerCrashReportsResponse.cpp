/*
 * Builds, parses and logs the reply that carries the server's crash report texts. The filled
 * constructor always stores an empty ResponseError. Neither fromArgs nor toArgs has an item for an
 * error, so this message's body cannot report a failed request.
 */
#include "ServerCrashReportsResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

ServerCrashReportsResponse::ServerCrashReportsResponse()
    : Response(NetworkMessageType::ServerCrashReportsResponse)
{
}

ServerCrashReportsResponse::ServerCrashReportsResponse(qint32 requestId, const QStringList& crashReports)
    : Response(NetworkMessageType::ServerCrashReportsResponse, requestId, ResponseError())
    , m_crashReports(crashReports)
{
}

ServerCrashReportsResponse ServerCrashReportsResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QStringList crashReports;
    // Item 1 must read as one string list; if it does not, the request id already read is dropped
    // too and the null response is returned.
    if (!args.get(0, &requestId) || !args.get(1, &crashReports)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return ServerCrashReportsResponse();
    }
    return ServerCrashReportsResponse(requestId, crashReports);
}

ArgList ServerCrashReportsResponse::toArgs() const
{
    // The request id comes first and the list second, the indexes that fromArgs reads.
    ArgList args = requestIdArgs();
    args.append(m_crashReports);
    return args;
}

QString ServerCrashReportsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::ServerCrashReportsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("error().toString()"), error().toString());
    builder.add(QStringLiteral("m_crashReports.size()"), m_crashReports.size());
    return builder.toString();
}

} // namespace client_server_protocol
