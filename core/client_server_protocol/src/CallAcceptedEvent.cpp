/*
 * Converts a call-accepted event between its object form and a one-item wire list holding the call
 * id bytes. It derives directly from NetworkMessage, so it carries no request id. The flag each
 * constructor passes to NetworkMessage marks whether the event is the null one.
 */
#include "CallAcceptedEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

CallAcceptedEvent::CallAcceptedEvent()
    : NetworkMessage(NetworkMessageType::CallAcceptedEvent, true)
{
}

// Passes false, so any event built from a call id counts as not null, whatever the bytes.
CallAcceptedEvent::CallAcceptedEvent(const QByteArray& callId)
    : NetworkMessage(NetworkMessageType::CallAcceptedEvent, false)
    , m_callId(callId)
{
}

CallAcceptedEvent CallAcceptedEvent::fromArgs(const ArgList& args)
{
    QByteArray callId;
    if (!args.get(0, &callId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return CallAcceptedEvent();
    }
    return CallAcceptedEvent(callId);
}

ArgList CallAcceptedEvent::toArgs() const
{
    ArgList args;
    args.append(m_callId);
    return args;
}

QString CallAcceptedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::CallAcceptedEvent::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    // toHex gives two hex digits per byte, so a 16-byte id prints as 32 characters; fromLatin1
    // fits because that output is ASCII.
    builder.add(QStringLiteral("m_callId"), QString::fromLatin1(m_callId.toHex()));
    return builder.toString();
}

} // namespace client_server_protocol
