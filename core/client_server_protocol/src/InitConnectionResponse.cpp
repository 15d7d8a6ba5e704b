/*
 * Carries the status of an attempt to attach a connection. Unlike other responses, toArgs writes
 * only the request id and a status byte, and fromArgs reads them back, mapping the byte through
 * castToStatus. Constructing from a ResponseError sets UnknownError, so on the wire an error shows
 * up as status 3.
 */
#include "InitConnectionResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

InitConnectionResponse::InitConnectionResponse()
    : Response(NetworkMessageType::InitConnectionResponse)
    , m_status(UnknownError)
{
}

InitConnectionResponse::InitConnectionResponse(qint32 requestId, Status status)
    : Response(NetworkMessageType::InitConnectionResponse, requestId, ResponseError())
    , m_status(status)
{
}

InitConnectionResponse::InitConnectionResponse(qint32 requestId, const ResponseError& error)
    : Response(NetworkMessageType::InitConnectionResponse, requestId, error)
    , m_status(UnknownError)
{
}

InitConnectionResponse::Status InitConnectionResponse::castToStatus(signed char value)
{
    switch (value) {
    case Success:
    case UserSessionNotFoundError:
    case UnknownError:
        // The listed values pass through unchanged, since their enumerator values are the wire
        // bytes.
        return static_cast<Status>(value);
    default:
        // Example: byte 2, or 0xFF (logged as -1), ends up here and becomes UnknownError.
        qCritical() << "Unexpected statusValue:" << int(value);
        return UnknownError;
    }
}

InitConnectionResponse InitConnectionResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint8 statusValue = 0;
    if (!args.get(0, &requestId) || !args.get(1, &statusValue)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return InitConnectionResponse();
    }
    return InitConnectionResponse(requestId, castToStatus(statusValue));
}

ArgList InitConnectionResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // Uses requestIdArgs, not requestIdAndErrorArgs, so any error this object holds is left out of
    // the wire form.
    args.append(qint8(m_status));
    return args;
}

QString InitConnectionResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::InitConnectionResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_status"), int(m_status));
    return builder.toString();
}

} // namespace client_server_protocol
