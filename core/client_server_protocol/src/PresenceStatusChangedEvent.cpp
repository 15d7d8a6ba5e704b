/*
 * Wraps a map from user id to PresenceStatus in a single ByteArray item, leaving packing and
 * unpacking to NetworkMessageUtil. Unlike the builder-based messages, toString composes its own
 * text from the type name, with a separate short form for the null event.
 */
#include "PresenceStatusChangedEvent.h"

#include "impl/ArgListLogText.h"
#include "impl/NetworkMessageUtil.h"
#include "serialization/ArgList.h"

#include <QDebug>
#include <QStringList>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::NetworkMessageUtil;

namespace client_server_protocol {

PresenceStatusChangedEvent::PresenceStatusChangedEvent()
    : NetworkMessage(NetworkMessageType::PresenceStatusChangedEvent, true)
{
}

PresenceStatusChangedEvent::PresenceStatusChangedEvent(const QMap<qint64, PresenceStatus>& presenceStatuses)
    : NetworkMessage(NetworkMessageType::PresenceStatusChangedEvent, false)
    , m_presenceStatuses(presenceStatuses)
{
}

PresenceStatusChangedEvent PresenceStatusChangedEvent::fromArgs(const ArgList& args)
{
    QByteArray bytes;
    QMap<qint64, PresenceStatus> presenceStatuses;
    // The bytes are decoded only when the item itself was read. A false from fromByteArray also
    // gives the null event.
    if (!args.get(0, &bytes) || !NetworkMessageUtil::fromByteArray(bytes, &presenceStatuses)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return PresenceStatusChangedEvent();
    }
    return PresenceStatusChangedEvent(presenceStatuses);
}

ArgList PresenceStatusChangedEvent::toArgs() const
{
    ArgList args;
    args.append(NetworkMessageUtil::toByteArray(m_presenceStatuses));
    return args;
}

QString PresenceStatusChangedEvent::toString() const
{
    const QString name = type().name();
    // The null event prints only its name and "[Null]", with no map at all.
    if (m_isNull) {
        return name + QStringLiteral("[Null]");
    }
    QStringList entries;
    for (auto it = m_presenceStatuses.cbegin(); it != m_presenceStatuses.cend(); ++it) {
        // Each entry is "id:name" and entries are joined by ", ". The ascending order comes from
        // QMap iteration.
        entries.append(QString::number(it.key()) + QLatin1Char(':') + it.value().name());
    }
    return name + QStringLiteral("[m_presenceStatuses={") + entries.join(QStringLiteral(", "))
        + QStringLiteral("}]");
}

} // namespace client_server_protocol
