/*
 * Carries a new account's name, password and properties between client and server. fromArgs
 * insists on the first three items and treats the fourth as optional, while toArgs always writes
 * all four, properties as bytes. Logging masks strings and shows only the password's length.
 */
#include "CreateUserRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

CreateUserRequest::CreateUserRequest()
    : Request(NetworkMessageType::CreateUserRequest)
{
}

CreateUserRequest::CreateUserRequest(
    qint32 requestId, const QString& userName, const QString& password, const UserProperties& userProperties)
    : Request(NetworkMessageType::CreateUserRequest, requestId)
    , m_userName(userName)
    , m_password(password)
    , m_userProperties(userProperties)
{
}

CreateUserRequest CreateUserRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QString userName;
    QString password;
    // SecretStrings keeps the password out of the log when the list is rejected.
    if (!args.get(0, &requestId) || !args.get(1, &userName) || !args.get(2, &password)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args, ArgListLogText::SecretStrings);
        return CreateUserRequest();
    }
    // get's result is ignored: with no fourth item the bytes stay empty and reach fromByteArray
    // empty, as [1, "ann", "pw"] does.
    QByteArray properties;
    args.get(3, &properties);
    return CreateUserRequest(requestId, userName, password, UserProperties::fromByteArray(properties));
}

ArgList CreateUserRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userName);
    args.append(m_password);
    args.append(m_userProperties.toByteArray());
    return args;
}

QString CreateUserRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::CreateUserRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userName"), m_userName);
    // Length only, so the password never appears in output; the request id is not shown either.
    builder.add(QStringLiteral("m_password.length()"), m_password.length());
    builder.add(QStringLiteral("m_userProperties.toString()"), m_userProperties.toString());
    return builder.toString();
}

} // namespace client_server_protocol
