/*
 * Builds, reads and prints the answer that carries the users found for a UsersByUserIdsRequest.
 * The users travel as one ByteArray item made by UserSerializer, and fromArgs decodes it the same
 * way. Any missing item or unreadable user list gives the null response. Every response built here
 * carries a default ResponseError, because the body has no error item.
 */
#include "UsersByUserIdsResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/UserSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::UserSerializer;

namespace client_server_protocol {

UsersByUserIdsResponse::UsersByUserIdsResponse()
    : Response(NetworkMessageType::UsersByUserIdsResponse)
{
}

UsersByUserIdsResponse::UsersByUserIdsResponse(qint32 requestId, const UserSet& users)
    : Response(NetworkMessageType::UsersByUserIdsResponse, requestId, ResponseError())
    , m_users(users)
{
}

UsersByUserIdsResponse UsersByUserIdsResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray userBytes;
    QList<User> users;
    // The serializer runs only after both items were read, because the || stops at the first
    // failure.
    if (!args.get(0, &requestId) || !args.get(1, &userBytes)
        || !UserSerializer::fromByteArray(userBytes, &users)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UsersByUserIdsResponse();
    }
    // The decoded list is turned back into a set with the same UserSet constructor the sender's
    // users pass through.
    return UsersByUserIdsResponse(requestId, UserSet(users));
}

ArgList UsersByUserIdsResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // Only the plain user list is written; fromArgs rebuilds the set from it.
    args.append(UserSerializer::toByteArray(m_users.users()));
    return args;
}

QString UsersByUserIdsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UsersByUserIdsResponse::toString")),
        Response::toString());
    // The base text comes first, so the request id and error show before the users.
    builder.add(QStringLiteral("m_users.toString()"), m_users.toString());
    return builder.toString();
}

} // namespace client_server_protocol
