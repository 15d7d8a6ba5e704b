/*
 * An event with no payload: only its type and null flag matter, so reading and writing move no
 * items.
 */
#include "DataSyncRequiredEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

namespace client_server_protocol {

DataSyncRequiredEvent::DataSyncRequiredEvent(bool isNull)
    : NetworkMessage(NetworkMessageType::DataSyncRequiredEvent, isNull)
{
}

DataSyncRequiredEvent DataSyncRequiredEvent::fromArgs(const ArgList&)
{
    // Ignores the list and returns a live event, so a list with extra items still decodes.
    return DataSyncRequiredEvent(false);
}

ArgList DataSyncRequiredEvent::toArgs() const
{
    return ArgList();
}

QString DataSyncRequiredEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::DataSyncRequiredEvent::toString")));
    // The null flag is the only thing that can differ between two events.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    return builder.toString();
}

} // namespace client_server_protocol
