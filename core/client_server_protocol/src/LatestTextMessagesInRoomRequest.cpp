/*
 * Moves a request for a room's newer text messages through a four-item argument form. The items
 * are the request id, the room id, the id that returned messages must exceed, and the most
 * messages wanted. fromArgs and toArgs keep that order, and toString prints every field.
 */
#include "LatestTextMessagesInRoomRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// Everything is zero, so parsing the list [0, 0, 0, 0] gives the same values as this null request.
// Only the null flag tells the two apart.
LatestTextMessagesInRoomRequest::LatestTextMessagesInRoomRequest()
    : Request(NetworkMessageType::LatestTextMessagesInRoomRequest)
    , m_roomId(0)
    , m_greaterThanTextMessageId(0)
    , m_maxTextMessagesLimit(0)
{
}

LatestTextMessagesInRoomRequest::LatestTextMessagesInRoomRequest(
    qint32 requestId, qint64 roomId, qint64 greaterThanTextMessageId, qint32 maxTextMessagesLimit)
    : Request(NetworkMessageType::LatestTextMessagesInRoomRequest, requestId)
    , m_roomId(roomId)
    , m_greaterThanTextMessageId(greaterThanTextMessageId)
    , m_maxTextMessagesLimit(maxTextMessagesLimit)
{
}

LatestTextMessagesInRoomRequest LatestTextMessagesInRoomRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 greaterThanTextMessageId = 0;
    qint32 maxTextMessagesLimit = 0;
    // The items are read in order and reading stops at the first failure. For example, a limit
    // that is missing at index 3 fails the request after three successful reads. The zero
    // fallbacks are discarded because the null object is returned instead.
    if (!args.get(0, &requestId) || !args.get(1, &roomId) || !args.get(2, &greaterThanTextMessageId)
        || !args.get(3, &maxTextMessagesLimit)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return LatestTextMessagesInRoomRequest();
    }
    return LatestTextMessagesInRoomRequest(requestId, roomId, greaterThanTextMessageId, maxTextMessagesLimit);
}

ArgList LatestTextMessagesInRoomRequest::toArgs() const
{
    // requestIdArgs gives index 0, and the three appends fill indices 1 to 3, the ones fromArgs
    // reads. The limit stays a qint32 because index 3 is read into one.
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_greaterThanTextMessageId);
    args.append(m_maxTextMessagesLimit);
    return args;
}

QString LatestTextMessagesInRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::LatestTextMessagesInRoomRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_greaterThanTextMessageId"), m_greaterThanTextMessageId);
    builder.add(QStringLiteral("m_maxTextMessagesLimit"), m_maxTextMessagesLimit);
    return builder.toString();
}

} // namespace client_server_protocol
