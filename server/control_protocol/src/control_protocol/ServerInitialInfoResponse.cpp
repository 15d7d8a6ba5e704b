/*
 * Converts the answer carrying the server's process id, working directory, host and port between
 * its five-item body and a value. fromArgs reads items 0 to 4 in the order toArgs appends them, so
 * a parsed response writes back the same body. Unlike the classes that print through plainText,
 * its text form comes from ToStringBuilder and lists every field even when the response is null.
 */
#include "control_protocol/ServerInitialInfoResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

namespace halvet_server_control_protocol {

ServerInitialInfoResponse::ServerInitialInfoResponse()
    : Response(NetworkMessageType::ServerInitialInfoResponse)
{
}

ServerInitialInfoResponse::ServerInitialInfoResponse(
    qint32 requestId, qint64 processId, const QString& workingDirectory, const QString& host, quint16 port)
    : Response(NetworkMessageType::ServerInitialInfoResponse, requestId)
    , m_processId(processId)
    , m_workingDirectory(workingDirectory)
    , m_host(host)
    , m_port(port)
{
}

ServerInitialInfoResponse ServerInitialInfoResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 processId = 0;
    QString workingDirectory;
    QString host;
    quint16 port = 0;
    // The chain stops at the first item that is missing or of another type; the port is read into
    // the same quint16 type that toArgs appends.
    if (!args.get(0, &requestId) || !args.get(1, &processId) || !args.get(2, &workingDirectory)
        || !args.get(3, &host) || !args.get(4, &port)) {
        logWrongArgs(args);
        return ServerInitialInfoResponse();
    }
    return ServerInitialInfoResponse(requestId, processId, workingDirectory, host, port);
}

ArgList ServerInitialInfoResponse::toArgs() const
{
    ArgList args;
    args.append(m_requestId);
    args.append(m_processId);
    args.append(m_workingDirectory);
    args.append(m_host);
    args.append(m_port);
    return args;
}

QString ServerInitialInfoResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("halvet_server_control_protocol::ServerInitialInfoResponse::toString")));
    // Named "isNull()", not "m_isNull": a null response prints every pair.
    builder.add(QStringLiteral("isNull()"), isNull());
    // Read through the getter, the request id shows 0 on a null response.
    builder.add(QStringLiteral("requestId()"), requestId());
    builder.add(QStringLiteral("m_processId"), m_processId);
    builder.add(QStringLiteral("m_workingDirectory"), m_workingDirectory);
    builder.add(QStringLiteral("m_host"), m_host);
    builder.add(QStringLiteral("m_port"), m_port);
    return builder.toString();
}

} // namespace halvet_server_control_protocol
