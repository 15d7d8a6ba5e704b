/*
 * Carries the session id that attaches a further connection to an existing session. fromArgs and
 * toArgs map the request id and the session id to and from two positional items. toString and
 * toRedactedString share one private builder, which differs only in how it shows the session id.
 */
#include "InitConnectionRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

InitConnectionRequest::InitConnectionRequest()
    : Request(NetworkMessageType::InitConnectionRequest)
{
}

InitConnectionRequest::InitConnectionRequest(qint32 requestId, const QByteArray& userSessionId)
    : Request(NetworkMessageType::InitConnectionRequest, requestId)
    , m_userSessionId(userSessionId)
{
}

InitConnectionRequest InitConnectionRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray userSessionId;
    if (!args.get(0, &requestId) || !args.get(1, &userSessionId)) {
        // Byte arrays are masked because the session-id item is a credential.
        qCritical() << "Wrong args:" << ArgListLogText::of(args, ArgListLogText::SecretByteArrays);
        return InitConnectionRequest();
    }
    return InitConnectionRequest(requestId, userSessionId);
}

ArgList InitConnectionRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userSessionId);
    return args;
}

QString InitConnectionRequest::toString() const
{
    return text(false);
}

QString InitConnectionRequest::toRedactedString() const
{
    return text(true);
}

QString InitConnectionRequest::text(bool redactSessionId) const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::InitConnectionRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_userSessionId"),
        redactSessionId ? QStringLiteral("<%1 bytes>").arg(m_userSessionId.size())
                        : QString::fromLatin1(m_userSessionId.toHex()));
    return builder.toString();
}

} // namespace client_server_protocol
