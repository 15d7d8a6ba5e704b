/*
 * Converts the request that clones a public room under a new name to and from an ArgList. fromArgs
 * reads, with an ArgReader, the request id, the source room id and the new name in the order that
 * toArgs appends them. Unreadable input is logged whole and gives the null request. toString omits
 * the request id.
 */
#include "ClonePublicRoomRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The null object that fromArgs returns. It has no request id, room id 0 and an empty name.
ClonePublicRoomRequest::ClonePublicRoomRequest()
    : Request(NetworkMessageType::ClonePublicRoomRequest)
    , m_roomIdToBeCloned(0)
{
}

ClonePublicRoomRequest::ClonePublicRoomRequest(
    qint32 requestId, qint64 roomIdToBeCloned, const QString& clonedRoomName)
    : Request(NetworkMessageType::ClonePublicRoomRequest, requestId)
    , m_roomIdToBeCloned(roomIdToBeCloned)
    , m_clonedRoomName(clonedRoomName)
{
}

ClonePublicRoomRequest ClonePublicRoomRequest::fromArgs(const ArgList& args)
{
    // The reader's error state is checked once after the three reads. Any missing or mistyped item
    // discards all three values.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomIdToBeCloned = reader.readInt64();
    const QString clonedRoomName = reader.readString();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return ClonePublicRoomRequest();
    }
    return ClonePublicRoomRequest(requestId, roomIdToBeCloned, clonedRoomName);
}

ArgList ClonePublicRoomRequest::toArgs() const
{
    // Item 0 is the request id from requestIdArgs. The room id and name follow at items 1 and 2.
    ArgList args = requestIdArgs();
    args.append(m_roomIdToBeCloned);
    args.append(m_clonedRoomName);
    return args;
}

QString ClonePublicRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::ClonePublicRoomRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomIdToBeCloned"), m_roomIdToBeCloned);
    builder.add(QStringLiteral("m_clonedRoomName"), m_clonedRoomName);
    return builder.toString();
}

} // namespace client_server_protocol
