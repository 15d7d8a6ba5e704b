/*
 * Carries a request to rename one user across the client–server link as a flat argument list. The
 * sender builds it with the three-argument constructor and calls toArgs. The receiver rebuilds it
 * with fromArgs, which must read items in the same order that toArgs writes them. A list that
 * fails to read becomes the default-constructed request, whose null flag toString prints.
 */
#include "SetUserNameRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetUserNameRequest::SetUserNameRequest()
    : Request(NetworkMessageType::SetUserNameRequest)
    , m_userId(0)
{
}

SetUserNameRequest::SetUserNameRequest(qint32 requestId, qint64 userId, const QString& userName)
    : Request(NetworkMessageType::SetUserNameRequest, requestId)
    , m_userId(userId)
    , m_userName(userName)
{
}

SetUserNameRequest SetUserNameRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    QString userName;
    // The || chain stops at the first failing index, so a single log line covers any bad item.
    if (!args.get(0, &requestId) || !args.get(1, &userId) || !args.get(2, &userName)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetUserNameRequest();
    }
    return SetUserNameRequest(requestId, userId, userName);
}

ArgList SetUserNameRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userId);
    args.append(m_userName);
    return args;
}

QString SetUserNameRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetUserNameRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_userName"), m_userName);
    return builder.toString();
}

} // namespace client_server_protocol
