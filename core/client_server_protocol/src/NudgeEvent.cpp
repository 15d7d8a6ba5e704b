/*
 * Carries a room id and a sender user id as two Int64 items, at indexes 0 and 1 in both fromArgs
 * and toArgs, so the two methods must stay in step. Parsing is all or nothing: if either item
 * fails, the result is the null event.
 */
#include "NudgeEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

NudgeEvent::NudgeEvent()
    : NetworkMessage(NetworkMessageType::NudgeEvent, true)
    , m_roomId(0)
    , m_senderUserId(0)
{
}

NudgeEvent::NudgeEvent(qint64 roomId, qint64 senderUserId)
    : NetworkMessage(NetworkMessageType::NudgeEvent, false)
    , m_roomId(roomId)
    , m_senderUserId(senderUserId)
{
}

NudgeEvent NudgeEvent::fromArgs(const ArgList& args)
{
    qint64 roomId = 0;
    qint64 senderUserId = 0;
    // The || stops at the first failed get, so the sender id is not read at all when the room id
    // is missing.
    if (!args.get(0, &roomId) || !args.get(1, &senderUserId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return NudgeEvent();
    }
    return NudgeEvent(roomId, senderUserId);
}

ArgList NudgeEvent::toArgs() const
{
    ArgList args;
    // Item order here must match the indexes 0 and 1 read in fromArgs.
    args.append(m_roomId);
    args.append(m_senderUserId);
    return args;
}

QString NudgeEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::NudgeEvent::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_senderUserId"), m_senderUserId);
    return builder.toString();
}

} // namespace client_server_protocol
