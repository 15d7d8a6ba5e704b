/*
 * Returns the created account to the requester, or the null user with the error. Every constructed
 * response passes through withoutPasswordHash, so neither one built from storage nor one read off
 * the wire holds a hash. The user travels as UserSerializer bytes after the request id and error.
 */
#include "CreateUserResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/UserSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::UserSerializer;

namespace client_server_protocol {

namespace {

// Returns the user as is when there is nothing to strip; otherwise copies every other field into a
// new User with an empty hash.
User withoutPasswordHash(const User& user)
{
    if (user.isNull() || user.passwordHash().isEmpty()) {
        return user;
    }
    return User(user.userId(), user.userName(), QString(), user.status(), user.isAdmin(), user.properties(),
        user.createdUtcMillis(), user.lastModifiedUtcMillis());
}

} // namespace

CreateUserResponse::CreateUserResponse()
    : Response(NetworkMessageType::CreateUserResponse)
{
}

CreateUserResponse::CreateUserResponse(qint32 requestId, const ResponseError& error, const User& createdUser)
    : Response(NetworkMessageType::CreateUserResponse, requestId, error)
    , m_createdUser(withoutPasswordHash(createdUser))
{
}

CreateUserResponse CreateUserResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    ResponseError error;
    QByteArray userBytes;
    User createdUser;
    // Short-circuits: a failed read of id and error skips the user, and bytes that UserSerializer
    // rejects reject the whole list.
    if (!readRequestIdAndError(args, &requestId, &error) || !args.get(2, &userBytes)
        || !UserSerializer::fromByteArray(userBytes, &createdUser)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return CreateUserResponse();
    }
    return CreateUserResponse(requestId, error, createdUser);
}

ArgList CreateUserResponse::toArgs() const
{
    ArgList args = requestIdAndErrorArgs();
    args.append(UserSerializer::toByteArray(m_createdUser));
    return args;
}

QString CreateUserResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CreateUserResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_createdUser.toString()"), m_createdUser.toString());
    return builder.toString();
}

} // namespace client_server_protocol
