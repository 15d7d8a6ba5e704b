/*
 * Builds, reads and writes the request that carries one encoded frame from a screen sharer.
 * fromArgs takes the request id, room id and frame by index with args.get, and returns the null
 * request if any of them fails. toArgs writes the request id items first, then the room and the
 * frame, matching indexes 1 and 2.
 */
#include "SendScreenVideoFrameRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SendScreenVideoFrameRequest::SendScreenVideoFrameRequest()
    : Request(NetworkMessageType::SendScreenVideoFrameRequest)
    , m_roomId(-1)
{
}

SendScreenVideoFrameRequest::SendScreenVideoFrameRequest(
    qint32 requestId, qint64 roomId, const QByteArray& screenVideoFrameData)
    : Request(NetworkMessageType::SendScreenVideoFrameRequest, requestId)
    , m_roomId(roomId)
    , m_screenVideoFrameData(screenVideoFrameData)
{
}

SendScreenVideoFrameRequest SendScreenVideoFrameRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    QByteArray screenVideoFrameData;
    // Evaluation stops at the first failing get. The zero and empty locals are then dropped for
    // the null request, whose room is -1, not 0.
    if (!args.get(0, &requestId) || !args.get(1, &roomId) || !args.get(2, &screenVideoFrameData)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SendScreenVideoFrameRequest();
    }
    return SendScreenVideoFrameRequest(requestId, roomId, screenVideoFrameData);
}

ArgList SendScreenVideoFrameRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_screenVideoFrameData);
    return args;
}

QString SendScreenVideoFrameRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SendScreenVideoFrameRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    // Only the length is logged, so a 40000-byte frame shows as 40000 and no frame bytes reach the
    // log.
    builder.add(QStringLiteral("m_screenVideoFrameData.length()"), m_screenVideoFrameData.length());
    return builder.toString();
}

} // namespace client_server_protocol
