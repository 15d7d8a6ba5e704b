/*
 * Carries the server's answer to a forced password change: the request id and error, then the user
 * id and the new temporary password. fromArgs reads the four items in sequence through an
 * ArgReader and checks for an error once at the end, so a failure anywhere gives the null
 * response. toArgs appends the same items in the same order.
 */
#include "ForceUserToChangeItsPasswordResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

ForceUserToChangeItsPasswordResponse::ForceUserToChangeItsPasswordResponse()
    : Response(NetworkMessageType::ForceUserToChangeItsPasswordResponse)
    , m_userId(0)
{
}

ForceUserToChangeItsPasswordResponse::ForceUserToChangeItsPasswordResponse(
    qint32 requestId, const ResponseError& error, qint64 userId, const QString& newTemporaryPassword)
    : Response(NetworkMessageType::ForceUserToChangeItsPasswordResponse, requestId, error)
    , m_userId(userId)
    , m_newTemporaryPassword(newTemporaryPassword)
{
}

ForceUserToChangeItsPasswordResponse ForceUserToChangeItsPasswordResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const qint64 userId = reader.readInt64();
    const QString newTemporaryPassword = reader.readString();
    // A single check after all four reads decides the outcome. The password item is masked in the
    // log line because it is a credential.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args, ArgListLogText::SecretStrings);
        return ForceUserToChangeItsPasswordResponse();
    }
    // The error bytes are decoded only after every item has been read successfully.
    return ForceUserToChangeItsPasswordResponse(
        requestId, ResponseError::fromByteArray(errorBytes), userId, newTemporaryPassword);
}

ArgList ForceUserToChangeItsPasswordResponse::toArgs() const
{
    ArgList args = requestIdAndErrorArgs();
    args.append(m_userId);
    args.append(m_newTemporaryPassword);
    return args;
}

QString ForceUserToChangeItsPasswordResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::ForceUserToChangeItsPasswordResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_userId"), m_userId);
    // Only the length is printed, e.g. 12 for a twelve-character password, never the text.
    builder.add(QStringLiteral("m_newTemporaryPassword.length()"), m_newTemporaryPassword.length());
    return builder.toString();
}

} // namespace client_server_protocol
