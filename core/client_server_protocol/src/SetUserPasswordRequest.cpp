/*
 * Carries a password change for one user as a flat argument list: request id, user id, current
 * password, new password. toArgs writes the items in the order fromArgs reads them, so the two
 * must change together. Both passwords travel in clear, so the failure log asks ArgListLogText to
 * mask strings and toString prints only lengths. Any new logging of this object has to keep both
 * texts out too.
 */
#include "SetUserPasswordRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetUserPasswordRequest::SetUserPasswordRequest()
    : Request(NetworkMessageType::SetUserPasswordRequest)
    , m_userId(0)
{
}

SetUserPasswordRequest::SetUserPasswordRequest(
    qint32 requestId, qint64 userId, const QString& currentPassword, const QString& newPassword)
    : Request(NetworkMessageType::SetUserPasswordRequest, requestId)
    , m_userId(userId)
    , m_currentPassword(currentPassword)
    , m_newPassword(newPassword)
{
}

SetUserPasswordRequest SetUserPasswordRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    QString currentPassword;
    QString newPassword;
    // Reading stops at the first failing index. For example, a list of three items fails on index
    // 3 and the null request comes back.
    if (!args.get(0, &requestId) || !args.get(1, &userId) || !args.get(2, &currentPassword)
        || !args.get(3, &newPassword)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args, ArgListLogText::SecretStrings);
        return SetUserPasswordRequest();
    }
    return SetUserPasswordRequest(requestId, userId, currentPassword, newPassword);
}

ArgList SetUserPasswordRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userId);
    args.append(m_currentPassword);
    args.append(m_newPassword);
    return args;
}

QString SetUserPasswordRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetUserPasswordRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    // A length such as 8 for an eight-character password shows whether a field arrived without
    // printing it.
    builder.add(QStringLiteral("m_currentPassword.length()"), m_currentPassword.length());
    builder.add(QStringLiteral("m_newPassword.length()"), m_newPassword.length());
    return builder.toString();
}

} // namespace client_server_protocol
