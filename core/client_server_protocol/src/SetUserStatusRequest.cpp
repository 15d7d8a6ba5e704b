/*
 * Carries a status change for one user as request id, user id and the status as one signed byte.
 * UserStatus converts both ways through toInt and fromInt, so the wire value is the enum's
 * integer. fromArgs fails only on a missing or mistyped item and leaves out-of-range values to
 * fromInt.
 */
#include "SetUserStatusRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetUserStatusRequest::SetUserStatusRequest()
    : Request(NetworkMessageType::SetUserStatusRequest)
    , m_userId(0)
    , m_userStatus(UserStatus::Active)
{
}

SetUserStatusRequest::SetUserStatusRequest(qint32 requestId, qint64 userId, UserStatus userStatus)
    : Request(NetworkMessageType::SetUserStatusRequest, requestId)
    , m_userId(userId)
    , m_userStatus(userStatus)
{
}

SetUserStatusRequest SetUserStatusRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    // Read as qint8 to match the Int8 item that toArgs writes; a wider local would not match that
    // item's type.
    qint8 userStatus = 0;
    if (!args.get(0, &requestId) || !args.get(1, &userId) || !args.get(2, &userStatus)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetUserStatusRequest();
    }
    return SetUserStatusRequest(requestId, userId, UserStatus::fromInt(userStatus));
}

ArgList SetUserStatusRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userId);
    // The narrowing cast keeps the wire item Int8. Appending the int directly would send another
    // type, which fromArgs rejects.
    args.append(qint8(m_userStatus.toInt()));
    return args;
}

QString SetUserStatusRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetUserStatusRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_userStatus.name()"), m_userStatus.name());
    return builder.toString();
}

} // namespace client_server_protocol
