/*
 * Builds, parses and prints the request that grants or removes a member's moderator role in a
 * public room. Instead of a sequential reader, fromArgs fetches items by fixed index, 0 to 3, and
 * toArgs appends them in the same order.
 */
#include "SetPublicRoomModeratorRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetPublicRoomModeratorRequest::SetPublicRoomModeratorRequest()
    : Request(NetworkMessageType::SetPublicRoomModeratorRequest)
    , m_roomId(0)
    , m_targetUserId(0)
    , m_isModerator(false)
{
}

SetPublicRoomModeratorRequest::SetPublicRoomModeratorRequest(
    qint32 requestId, qint64 roomId, qint64 targetUserId, bool isModerator)
    : Request(NetworkMessageType::SetPublicRoomModeratorRequest, requestId)
    , m_roomId(roomId)
    , m_targetUserId(targetUserId)
    , m_isModerator(isModerator)
{
}

SetPublicRoomModeratorRequest SetPublicRoomModeratorRequest::fromArgs(const ArgList& args)
{
    // Zero and false are placeholders for get to overwrite.
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 targetUserId = 0;
    bool isModerator = false;
    // The chain stops at the first index that is absent or of another type. Any values already
    // read are then dropped, because the null request is returned whatever was filled in.
    if (!args.get(0, &requestId) || !args.get(1, &roomId) || !args.get(2, &targetUserId)
        || !args.get(3, &isModerator)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetPublicRoomModeratorRequest();
    }
    return SetPublicRoomModeratorRequest(requestId, roomId, targetUserId, isModerator);
}

ArgList SetPublicRoomModeratorRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_targetUserId);
    args.append(m_isModerator);
    return args;
}

QString SetPublicRoomModeratorRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetPublicRoomModeratorRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_targetUserId"), m_targetUserId);
    builder.add(QStringLiteral("m_isModerator"), m_isModerator);
    return builder.toString();
}

} // namespace client_server_protocol
