/*
 * Carries the id of the user whose password the server is to reset, to and from the argument-list
 * wire form. fromArgs reads items by index and falls back to the null request on any failure.
 * toArgs writes the same two items in the same order, so the two methods must change together.
 */
#include "ForceUserToChangeItsPasswordRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

ForceUserToChangeItsPasswordRequest::ForceUserToChangeItsPasswordRequest()
    : Request(NetworkMessageType::ForceUserToChangeItsPasswordRequest)
    , m_userId(0)
{
}

ForceUserToChangeItsPasswordRequest::ForceUserToChangeItsPasswordRequest(qint32 requestId, qint64 userId)
    : Request(NetworkMessageType::ForceUserToChangeItsPasswordRequest, requestId)
    , m_userId(userId)
{
}

ForceUserToChangeItsPasswordRequest ForceUserToChangeItsPasswordRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    if (!args.get(0, &requestId) || !args.get(1, &userId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        // The default constructor gives the null request, so callers can tell a failed parse by
        // its null flag.
        return ForceUserToChangeItsPasswordRequest();
    }
    return ForceUserToChangeItsPasswordRequest(requestId, userId);
}

ArgList ForceUserToChangeItsPasswordRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userId);
    return args;
}

QString ForceUserToChangeItsPasswordRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::ForceUserToChangeItsPasswordRequest::toString")));
    // The request id is not printed.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    return builder.toString();
}

} // namespace client_server_protocol
