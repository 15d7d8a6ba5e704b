/*
 * Converts the self-registration outcome to and from a request id followed by one signed 8-bit
 * code, and renders it for logs. The Response error is always empty, and the outcome travels only
 * in its own member. fromArgs maps the code back through UserSelfRegistrationError::fromInt after
 * the reads succeed.
 */
#include "UserSelfRegistrationResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UserSelfRegistrationResponse::UserSelfRegistrationResponse()
    : Response(NetworkMessageType::UserSelfRegistrationResponse)
{
}

UserSelfRegistrationResponse::UserSelfRegistrationResponse(
    qint32 requestId, UserSelfRegistrationError userSelfRegistrationError)
    : Response(NetworkMessageType::UserSelfRegistrationResponse, requestId, ResponseError())
    , m_userSelfRegistrationError(userSelfRegistrationError)
{
}

UserSelfRegistrationResponse UserSelfRegistrationResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    // The outcome is read as an 8-bit value, matching the narrowing in toArgs.
    const qint8 errorValue = reader.readInt8();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserSelfRegistrationResponse();
    }
    // The code is turned into an outcome only here, after both reads passed.
    return UserSelfRegistrationResponse(requestId, UserSelfRegistrationError::fromInt(errorValue));
}

ArgList UserSelfRegistrationResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // The cast narrows the outcome's integer to 8 bits so that it matches readInt8; every outcome
    // value must fit in that range.
    args.append(qint8(m_userSelfRegistrationError.toInt()));
    return args;
}

QString UserSelfRegistrationResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserSelfRegistrationResponse::toString")),
        Response::toString());
    // The outcome is logged by name rather than by its number.
    builder.add(QStringLiteral("m_userSelfRegistrationError.name()"), m_userSelfRegistrationError.name());
    return builder.toString();
}

} // namespace client_server_protocol
