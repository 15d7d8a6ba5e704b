/*
 * Converts a request for one user's sessions to and from its argument list of request id and
 * 64-bit user id, and renders it for logs. fromArgs reads the items in the order toArgs appends
 * them. A failed read yields the null request, whose user id is 0.
 */
#include "UserSessionInfosRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UserSessionInfosRequest::UserSessionInfosRequest()
    : Request(NetworkMessageType::UserSessionInfosRequest)
    , m_userId(0)
{
}

UserSessionInfosRequest::UserSessionInfosRequest(qint32 requestId, qint64 userId)
    : Request(NetworkMessageType::UserSessionInfosRequest, requestId)
    , m_userId(userId)
{
}

UserSessionInfosRequest UserSessionInfosRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    // The request id comes first and then the user id, each read with the width toArgs writes.
    const qint32 requestId = reader.readInt32();
    const qint64 userId = reader.readInt64();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserSessionInfosRequest();
    }
    return UserSessionInfosRequest(requestId, userId);
}

ArgList UserSessionInfosRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The member is a qint64, so it is appended as the 64-bit item that readInt64 expects.
    args.append(m_userId);
    return args;
}

QString UserSessionInfosRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UserSessionInfosRequest::toString")));
    builder.add(QStringLiteral("isNull()"), m_isNull);
    // The request id is read from the field directly, and the label names the accessor.
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_userId"), m_userId);
    return builder.toString();
}

} // namespace client_server_protocol
