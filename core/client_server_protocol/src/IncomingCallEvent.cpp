/*
 * Carries an incoming-call notice as a plain NetworkMessage with no request id: the call id, the
 * room and the caller. fromArgs fetches the three items by position and toArgs appends them at
 * those positions, so their order is the contract between the two methods.
 */
#include "IncomingCallEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The second base argument marks the object as null; the value constructor passes false.
IncomingCallEvent::IncomingCallEvent()
    : NetworkMessage(NetworkMessageType::IncomingCallEvent, true)
    , m_roomId(0)
    , m_callerUserId(0)
{
}

IncomingCallEvent::IncomingCallEvent(const QByteArray& callId, qint64 roomId, qint64 callerUserId)
    : NetworkMessage(NetworkMessageType::IncomingCallEvent, false)
    , m_callId(callId)
    , m_roomId(roomId)
    , m_callerUserId(callerUserId)
{
}

IncomingCallEvent IncomingCallEvent::fromArgs(const ArgList& args)
{
    QByteArray callId;
    qint64 roomId = 0;
    qint64 callerUserId = 0;
    // The checks short-circuit, so the first missing or mistyped item stops the parse and the null
    // event is returned.
    if (!args.get(0, &callId) || !args.get(1, &roomId) || !args.get(2, &callerUserId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return IncomingCallEvent();
    }
    return IncomingCallEvent(callId, roomId, callerUserId);
}

ArgList IncomingCallEvent::toArgs() const
{
    // Starts from an empty list, since events carry no request id.
    ArgList args;
    args.append(m_callId);
    args.append(m_roomId);
    args.append(m_callerUserId);
    return args;
}

QString IncomingCallEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::IncomingCallEvent::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_callId"), QString::fromLatin1(m_callId.toHex()));
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_callerUserId"), m_callerUserId);
    return builder.toString();
}

} // namespace client_server_protocol
