/*
 * Builds, parses and prints the logout request and its response. The request's body is the request
 * id alone, and the response's is the request id with an error. Each fromArgs reads the items in
 * the order toArgs writes them. On bad input it logs "Wrong args:" with the items and returns the
 * default-constructed null object.
 */
#include "LogoutRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The default form is the null request that fromArgs returns when its input is bad.
LogoutRequest::LogoutRequest() : Request(NetworkMessageType::LogoutRequest) {}

LogoutRequest::LogoutRequest(qint32 requestId) : Request(NetworkMessageType::LogoutRequest, requestId) {}

LogoutRequest LogoutRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    // A failed read returns the null request, so no request goes on with an id that was never
    // read.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return LogoutRequest();
    }
    return LogoutRequest(requestId);
}

ArgList LogoutRequest::toArgs() const
{
    // The request id is the whole body, so this is exactly what fromArgs reads back.
    return requestIdArgs();
}

QString LogoutRequest::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("client_server_protocol::LogoutRequest::toString")));
    // The null flag is listed first so a log line shows at once whether the request was parsed.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    return builder.toString();
}

LogoutResponse::LogoutResponse() : Response(NetworkMessageType::LogoutResponse) {}

LogoutResponse::LogoutResponse(qint32 requestId, const ResponseError& error)
    : Response(NetworkMessageType::LogoutResponse, requestId, error)
{
}

LogoutResponse LogoutResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    ResponseError error;
    // The helper returns false when the items do not hold a request id and an error. The pair is
    // then dropped in favour of the null response.
    if (!readRequestIdAndError(args, &requestId, &error)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return LogoutResponse();
    }
    return LogoutResponse(requestId, error);
}

ArgList LogoutResponse::toArgs() const
{
    return requestIdAndErrorArgs();
}

QString LogoutResponse::toString() const
{
    // The response adds nothing of its own, so its text is the class name wrapped around
    // Response::toString.
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("client_server_protocol::LogoutResponse::toString")),
        Response::toString());
    return builder.toString();
}

} // namespace client_server_protocol
