/*
 * Converts the session-deleted event to and from a one-item argument list holding the session id
 * hash, and renders it for logs. The event has no request id. The base NetworkMessage receives
 * true for the null event and false otherwise.
 */
#include "UserSessionDeletedEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// Passes true as the base's second argument where the other constructor passes false; this marks
// the null event.
UserSessionDeletedEvent::UserSessionDeletedEvent()
    : NetworkMessage(NetworkMessageType::UserSessionDeletedEvent, true)
{
}

UserSessionDeletedEvent::UserSessionDeletedEvent(const QByteArray& userSessionIdHash)
    : NetworkMessage(NetworkMessageType::UserSessionDeletedEvent, false)
    , m_userSessionIdHash(userSessionIdHash)
{
}

UserSessionDeletedEvent UserSessionDeletedEvent::fromArgs(const ArgList& args)
{
    QByteArray userSessionIdHash;
    // The hash is read straight from index 0 without an ArgReader; any items after it are ignored.
    if (!args.get(0, &userSessionIdHash)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserSessionDeletedEvent();
    }
    return UserSessionDeletedEvent(userSessionIdHash);
}

ArgList UserSessionDeletedEvent::toArgs() const
{
    ArgList args;
    // The list holds only the hash, at index 0, where fromArgs looks for it.
    args.append(m_userSessionIdHash);
    return args;
}

QString UserSessionDeletedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UserSessionDeletedEvent::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    // The bytes are shown as hex so that binary values print readably; a 16-byte hash shows as 32
    // characters.
    builder.add(QStringLiteral("m_userSessionIdHash"), QString::fromLatin1(m_userSessionIdHash.toHex()));
    return builder.toString();
}

} // namespace client_server_protocol
