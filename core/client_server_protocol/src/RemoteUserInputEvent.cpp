/*
 * Relays one input event from one user to another in a room, as three Int64 ids followed by an
 * opaque ByteArray payload. fromArgs and toArgs use the same four-item order. toString logs only
 * the payload's size.
 */
#include "RemoteUserInputEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The null event uses -1 for all three ids, unlike the 0 that the locals in fromArgs start with. A
// failed parse therefore returns -1 values, not 0.
RemoteUserInputEvent::RemoteUserInputEvent()
    : NetworkMessage(NetworkMessageType::RemoteUserInputEvent, true)
    , m_roomId(-1)
    , m_masterUserId(-1)
    , m_slaveUserId(-1)
{
}

RemoteUserInputEvent::RemoteUserInputEvent(
    qint64 roomId, qint64 masterUserId, qint64 slaveUserId, const QByteArray& eventData)
    : NetworkMessage(NetworkMessageType::RemoteUserInputEvent, false)
    , m_roomId(roomId)
    , m_masterUserId(masterUserId)
    , m_slaveUserId(slaveUserId)
    , m_eventData(eventData)
{
}

RemoteUserInputEvent RemoteUserInputEvent::fromArgs(const ArgList& args)
{
    qint64 roomId = 0;
    qint64 masterUserId = 0;
    qint64 slaveUserId = 0;
    QByteArray eventData;
    // All four items are required. The chain stops at the first failed get, so a missing payload
    // alone rejects the whole event.
    if (!args.get(0, &roomId) || !args.get(1, &masterUserId) || !args.get(2, &slaveUserId)
        || !args.get(3, &eventData)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return RemoteUserInputEvent();
    }
    return RemoteUserInputEvent(roomId, masterUserId, slaveUserId, eventData);
}

ArgList RemoteUserInputEvent::toArgs() const
{
    ArgList args;
    args.append(m_roomId);
    args.append(m_masterUserId);
    args.append(m_slaveUserId);
    // The payload is appended as is; nothing here reads or checks its content.
    args.append(m_eventData);
    return args;
}

QString RemoteUserInputEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::RemoteUserInputEvent::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_masterUserId"), m_masterUserId);
    builder.add(QStringLiteral("m_slaveUserId"), m_slaveUserId);
    // Only the size is printed, as in "QByteArray[size=24]", so the log never shows the payload
    // bytes.
    builder.add(QStringLiteral("m_eventData"),
        QStringLiteral("QByteArray[size=") + QString::number(m_eventData.size()) + QLatin1Char(']'));
    return builder.toString();
}

} // namespace client_server_protocol
