/*
 * Converts the token-renewal response to and from [request id, token bytes] and builds its log
 * text. The token is a credential, so the log paths keep it out of the logs. A failed parse masks
 * byte arrays in the logged list, and toString shows only the token's size. The message has no
 * error item: the constructor always uses NoError, and the list holds no error bytes.
 */
#include "RenewWebApiAccessTokenResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

RenewWebApiAccessTokenResponse::RenewWebApiAccessTokenResponse()
    : Response(NetworkMessageType::RenewWebApiAccessTokenResponse)
{
}

// ResponseError() is NoError. No other outcome can be built, because the list has no slot to carry
// one.
RenewWebApiAccessTokenResponse::RenewWebApiAccessTokenResponse(
    qint32 requestId, const QByteArray& webApiAccessToken)
    : Response(NetworkMessageType::RenewWebApiAccessTokenResponse, requestId, ResponseError())
    , m_webApiAccessToken(webApiAccessToken)
{
}

RenewWebApiAccessTokenResponse RenewWebApiAccessTokenResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray webApiAccessToken;
    if (!args.get(0, &requestId) || !args.get(1, &webApiAccessToken)) {
        // SecretByteArrays masks every byte array in the logged list, so a well-formed token
        // inside a malformed message is not logged.
        qCritical() << "Wrong args:" << ArgListLogText::of(args, ArgListLogText::SecretByteArrays);
        return RenewWebApiAccessTokenResponse();
    }
    return RenewWebApiAccessTokenResponse(requestId, webApiAccessToken);
}

ArgList RenewWebApiAccessTokenResponse::toArgs() const
{
    // This uses only the request id, not requestIdAndErrorArgs, so the token sits at position 1,
    // where fromArgs reads it.
    ArgList args = requestIdArgs();
    args.append(m_webApiAccessToken);
    return args;
}

QString RenewWebApiAccessTokenResponse::toString() const
{
    // The builder starts from Response::toString, so the request id and the error text come before
    // the token's size.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::RenewWebApiAccessTokenResponse::toString")),
        Response::toString());
    // An empty token (user not found) shows as nothing, like any empty value.
    builder.add(QStringLiteral("m_webApiAccessToken"),
        m_webApiAccessToken.isEmpty() ? QString()
                                      : QStringLiteral("<%1 bytes>").arg(m_webApiAccessToken.size()));
    return builder.toString();
}

} // namespace client_server_protocol
