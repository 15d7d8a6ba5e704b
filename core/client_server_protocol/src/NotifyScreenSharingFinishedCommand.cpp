/*
 * Carries one room id over the wire: fromArgs reads it from an ArgList, toArgs writes it back as a
 * single Int64 item, and toString prints it with the null flag for logs. The two constructors
 * differ only in the null flag they pass to NetworkMessage.
 */
#include "NotifyScreenSharingFinishedCommand.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// Passes true as the null flag, which toString shows as m_isNull.
NotifyScreenSharingFinishedCommand::NotifyScreenSharingFinishedCommand()
    : NetworkMessage(NetworkMessageType::NotifyScreenSharingFinishedCommand, true)
    , m_roomId(0)
{
}

NotifyScreenSharingFinishedCommand::NotifyScreenSharingFinishedCommand(qint64 roomId)
    : NetworkMessage(NetworkMessageType::NotifyScreenSharingFinishedCommand, false)
    , m_roomId(roomId)
{
}

NotifyScreenSharingFinishedCommand NotifyScreenSharingFinishedCommand::fromArgs(const ArgList& args)
{
    qint64 roomId = 0;
    // A missing or mistyped item falls to the null object. A room id of 0 alone does not tell a
    // failed parse from a sent 0; only the null flag does.
    if (!args.get(0, &roomId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return NotifyScreenSharingFinishedCommand();
    }
    return NotifyScreenSharingFinishedCommand(roomId);
}

ArgList NotifyScreenSharingFinishedCommand::toArgs() const
{
    ArgList args;
    // The single item written here is the one fromArgs reads at index 0.
    args.append(m_roomId);
    return args;
}

QString NotifyScreenSharingFinishedCommand::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::NotifyScreenSharingFinishedCommand::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    return builder.toString();
}

} // namespace client_server_protocol
