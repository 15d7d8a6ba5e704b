/*
 * Answers an options request with the request id, a ResponseError and the options, each after the
 * other. Both the error and the options travel as ByteArray items and are decoded by their own
 * fromByteArray. Only a missing or mistyped item makes the whole response null.
 */
#include "UserSelfRegistrationOptionsResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UserSelfRegistrationOptionsResponse::UserSelfRegistrationOptionsResponse()
    : Response(NetworkMessageType::UserSelfRegistrationOptionsResponse)
{
}

UserSelfRegistrationOptionsResponse::UserSelfRegistrationOptionsResponse(qint32 requestId,
    const ResponseError& error, const UserSelfRegistrationOptions& userSelfRegistrationOptions)
    : Response(NetworkMessageType::UserSelfRegistrationOptionsResponse, requestId, error)
    , m_userSelfRegistrationOptions(userSelfRegistrationOptions)
{
}

UserSelfRegistrationOptionsResponse UserSelfRegistrationOptionsResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    // The error is decoded straight from the read result, even when that read failed. The hasError
    // check below still discards the outcome in that case.
    const ResponseError error = ResponseError::fromByteArray(reader.readByteArray());
    // The options are read before the check, so a missing third item also rejects the message.
    const QByteArray optionBytes = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserSelfRegistrationOptionsResponse();
    }
    // Options bytes that do not decode still give a non-null response, which carries the null
    // options.
    return UserSelfRegistrationOptionsResponse(
        requestId, error, UserSelfRegistrationOptions::fromByteArray(optionBytes));
}

ArgList UserSelfRegistrationOptionsResponse::toArgs() const
{
    // requestIdAndErrorArgs writes the first two items, so the options land third, as fromArgs
    // reads them.
    ArgList args = requestIdAndErrorArgs();
    args.append(m_userSelfRegistrationOptions.toByteArray());
    return args;
}

QString UserSelfRegistrationOptionsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserSelfRegistrationOptionsResponse::toString")),
        Response::toString());
    builder.add(
        QStringLiteral("m_userSelfRegistrationOptions.toString()"), m_userSelfRegistrationOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
