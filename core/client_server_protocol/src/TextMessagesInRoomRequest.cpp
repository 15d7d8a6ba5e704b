/*
 * Asks for one page of messages in a room, or under a parent message, starting from a boundary id
 * and going in one direction, with a cap on how many to return. fromArgs reads six positional
 * items, and toArgs writes them in the same order. The default object stands in for any body that
 * does not read. Both the limit and the direction are stored as received. The limit is clamped
 * only in boundedMaxTextMessagesLimit(), and the direction is reduced to a bool only on the wire.
 */
#include "TextMessagesInRoomRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

#include <algorithm>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

TextMessagesInRoomRequest::TextMessagesInRoomRequest()
    : Request(NetworkMessageType::TextMessagesInRoomRequest)
    , m_roomId(0)
    , m_parentTextMessageId(0)
    , m_boundaryTextMessageId(0)
    , m_maxTextMessagesLimit(0)
    , m_direction(Previous)
{
}

TextMessagesInRoomRequest::TextMessagesInRoomRequest(qint32 requestId, qint64 roomId,
    qint64 parentTextMessageId, qint64 boundaryTextMessageId, qint32 maxTextMessagesLimit, qint32 direction)
    : Request(NetworkMessageType::TextMessagesInRoomRequest, requestId)
    , m_roomId(roomId)
    , m_parentTextMessageId(parentTextMessageId)
    , m_boundaryTextMessageId(boundaryTextMessageId)
    , m_maxTextMessagesLimit(maxTextMessagesLimit)
    , m_direction(direction)
{
}

qint32 TextMessagesInRoomRequest::boundedMaxTextMessagesLimit() const
{
    // The limit is clamped to the range 0 to MaxTextMessagesLimit. For example, -5 becomes 0, 5000
    // becomes 1000, and 50 stays 50. The lower bound 0 is not above the upper bound, as std::clamp
    // requires.
    return std::clamp(m_maxTextMessagesLimit, 0, MaxTextMessagesLimit);
}

TextMessagesInRoomRequest TextMessagesInRoomRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 parentTextMessageId = 0;
    qint64 boundaryTextMessageId = 0;
    qint32 maxTextMessagesLimit = 0;
    bool isNext = false;
    // The || chain stops at the first item that is missing or has another type. Nothing checks
    // past index 5, so extra trailing items are accepted.
    if (!args.get(0, &requestId) || !args.get(1, &roomId) || !args.get(2, &parentTextMessageId)
        || !args.get(3, &boundaryTextMessageId) || !args.get(4, &maxTextMessagesLimit)
        || !args.get(5, &isNext)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TextMessagesInRoomRequest();
    }
    // The wire holds the direction as a bool, so only Next and Previous survive a round trip. A
    // stored direction of 2 is sent as false and parses back as Previous.
    return TextMessagesInRoomRequest(requestId, roomId, parentTextMessageId, boundaryTextMessageId,
        maxTextMessagesLimit, isNext ? Next : Previous);
}

ArgList TextMessagesInRoomRequest::toArgs() const
{
    // requestIdArgs() supplies item 0, so the appends below must keep the index order 1 to 5 that
    // fromArgs reads.
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_parentTextMessageId);
    args.append(m_boundaryTextMessageId);
    args.append(m_maxTextMessagesLimit);
    args.append(m_direction == Next);
    return args;
}

QString TextMessagesInRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::TextMessagesInRoomRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_parentTextMessageId"), m_parentTextMessageId);
    builder.add(QStringLiteral("m_boundaryTextMessageId"), m_boundaryTextMessageId);
    builder.add(QStringLiteral("m_maxTextMessagesLimit"), m_maxTextMessagesLimit);
    // Any value other than Next prints as "Previous", which matches how toArgs sends it.
    builder.add(QStringLiteral("m_direction"), m_direction == Next ? "Next" : "Previous");
    return builder.toString();
}

} // namespace client_server_protocol
