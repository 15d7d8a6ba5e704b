/*
 * Converts the request for a private room with another user to and from an ArgList. fromArgs reads
 * the request id and user id by index in the order that toArgs appends them. Bad input gives the
 * null request after logging the list.
 */
#include "CreatePrivateRoomRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The null object, with user 0 and no request id.
CreatePrivateRoomRequest::CreatePrivateRoomRequest()
    : Request(NetworkMessageType::CreatePrivateRoomRequest)
    , m_userId(0)
{
}

CreatePrivateRoomRequest::CreatePrivateRoomRequest(qint32 requestId, qint64 userId)
    : Request(NetworkMessageType::CreatePrivateRoomRequest, requestId)
    , m_userId(userId)
{
}

CreatePrivateRoomRequest CreatePrivateRoomRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    // Short-circuit reads. A missing or mistyped item 0 or 1 leads to the null object, and later
    // items are ignored.
    if (!args.get(0, &requestId) || !args.get(1, &userId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return CreatePrivateRoomRequest();
    }
    return CreatePrivateRoomRequest(requestId, userId);
}

ArgList CreatePrivateRoomRequest::toArgs() const
{
    // requestIdArgs supplies index 0, so the user id sits at index 1.
    ArgList args = requestIdArgs();
    args.append(m_userId);
    return args;
}

QString CreatePrivateRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::CreatePrivateRoomRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    return builder.toString();
}

} // namespace client_server_protocol
