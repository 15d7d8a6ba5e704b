/*
 * Converts a call-ended event between its object form and a two-item wire list: the call id bytes,
 * then the end reason as one signed byte. fromArgs widens the byte back through
 * CallEndReason::fromInt, and toArgs narrows the reason with a qint8 cast. A missing or mistyped
 * item gives the null event.
 */
#include "CallEndedEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

CallEndedEvent::CallEndedEvent()
    : NetworkMessage(NetworkMessageType::CallEndedEvent, true)
    , m_reason(CallEndReason::Failed)
{
}

CallEndedEvent::CallEndedEvent(const QByteArray& callId, CallEndReason reason)
    : NetworkMessage(NetworkMessageType::CallEndedEvent, false)
    , m_callId(callId)
    , m_reason(reason)
{
}

CallEndedEvent CallEndedEvent::fromArgs(const ArgList& args)
{
    QByteArray callId;
    // The item is read as qint8 to match the cast in toArgs; a wider type would not match the Int8
    // item.
    qint8 reason = 0;
    if (!args.get(0, &callId) || !args.get(1, &reason)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return CallEndedEvent();
    }
    // For example, a reason byte of 3 gives Declined, while 9 gives Failed and the event is still
    // returned.
    return CallEndedEvent(callId, CallEndReason::fromInt(reason));
}

ArgList CallEndedEvent::toArgs() const
{
    ArgList args;
    args.append(m_callId);
    // The listed values 0 to 6 fit in one signed byte unchanged.
    args.append(static_cast<qint8>(m_reason.toInt()));
    return args;
}

QString CallEndedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::CallEndedEvent::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_callId"), QString::fromLatin1(m_callId.toHex()));
    // name() gives the entry text from kEntries, such as "Unanswered" for 6.
    builder.add(QStringLiteral("m_reason"), m_reason.name());
    return builder.toString();
}

} // namespace client_server_protocol
