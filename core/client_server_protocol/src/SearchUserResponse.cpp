/*
 * Builds, reads and writes the reply that lists found users. All users travel as one ByteArray
 * item, written by UserSerializer::toByteArray and read back by UserSerializer::fromByteArray.
 * Both ends therefore depend on that serializer's format. toString extends Response::toString()
 * and logs only a count.
 */
#include "SearchUserResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/UserSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::UserSerializer;

namespace client_server_protocol {

SearchUserResponse::SearchUserResponse()
    : Response(NetworkMessageType::SearchUserResponse)
{
}

SearchUserResponse::SearchUserResponse(qint32 requestId, const QList<User>& foundUsers)
    : Response(NetworkMessageType::SearchUserResponse, requestId, ResponseError())
    , m_foundUsers(foundUsers)
{
}

SearchUserResponse SearchUserResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray usersBytes;
    QList<User> foundUsers;
    // Because of the ||, the serializer runs only after both items have read. Its failure leads to
    // the same log line and null response as a missing item.
    if (!args.get(0, &requestId) || !args.get(1, &usersBytes)
        || !UserSerializer::fromByteArray(usersBytes, &foundUsers)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SearchUserResponse();
    }
    return SearchUserResponse(requestId, foundUsers);
}

ArgList SearchUserResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // After requestIdArgs() the users are the only item, which matches index 1 in fromArgs.
    args.append(UserSerializer::toByteArray(m_foundUsers));
    return args;
}

QString SearchUserResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SearchUserResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_foundUsers.size()"), m_foundUsers.size());
    return builder.toString();
}

} // namespace client_server_protocol
